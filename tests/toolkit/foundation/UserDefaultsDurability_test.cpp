// What the user-defaults store keeps through a kill, a power cut (what the
// database file alone holds) and a damaged file, and what that costs the
// thread that writes.
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "foundation/UserDefaultsCheckpointer.h"

#include "support/FileSizeLimit.h"
#include "support/SyncCountingVfs.h"
#include "support/TestEnvironment.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using tk::Json;
using tk::UserDefaults;
using namespace std::chrono_literals;

namespace {

std::string storePath() { return test::dataFolder() + "/defaults-test.sqlite"; }

std::uintmax_t sizeOf(const std::string& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

std::string contents(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// The values that the database file alone holds (text as it is, anything
// else as JSON), as a power cut would leave it (it keeps what is synced into
// the file and may take back the log): the rows of a copy of the file, read
// without the log. Empty when the copy cannot be read (taken while a
// checkpoint was writing the file).
std::map<std::string, std::string> fileAlone(const std::string& path)
{
    const std::string copy = test::dataFolder() + "/file-alone.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(copy + suffix);
    std::filesystem::copy_file(path, copy);
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_open(copy.c_str(), &db) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT key, value FROM defaults", -1, &select, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 1));
            const Json value = Json::from_cbor(bytes, bytes + sqlite3_column_bytes(select, 1), true, false);
            rows[reinterpret_cast<const char*>(sqlite3_column_text(select, 0))] =
                value.is_string() ? value.get<std::string>() : value.dump();
        }
        if (rc != SQLITE_DONE)
            rows.clear();
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

// A stored list of about the size the channel pages write, told apart by `mark`.
Json listValue(const std::string& mark)
{
    Json columns = Json::array();
    for (int c = 0; c < 6; ++c) {
        Json column = Json::array();
        for (int r = 0; r < 20; ++r)
            column.push_back(mark + " 第" + std::to_string(r) + "条新闻的标题，长短与真实标题相仿");
        columns.push_back(column);
    }
    return columns;
}

// Another connection in a read transaction: it keeps the frames written after
// it began in the log.
class Reader {
public:
    explicit Reader(const std::string& path)
    {
        sqlite3_open(path.c_str(), &db_);
        sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM defaults;", nullptr, nullptr, nullptr);
    }
    ~Reader() { end(); }
    void end()
    {
        if (db_)
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

} // namespace

// Groups of writes, each followed by a checkpoint, as the app writes its
// lists: the file alone then holds every value, the log stays small although
// ten times its bound is written, and the thread that writes never syncs.
TEST(UserDefaultsDurability, CheckpointsPutEveryWriteInTheFileAndKeepTheLogSmall)
{
    const std::string path = storePath();
    std::map<std::string, std::string> latest;
    std::uintmax_t written = 0;
    std::uintmax_t largestLog = 0;
    {
        test::SyncCountingVfs vfs;
        UserDefaults store(path);
        // Creating the file, and the first write to an empty log, sync the
        // log's new header on this thread, as SQLite starts a log. No write
        // after that does.
        ASSERT_TRUE(store.setObject("first", "name"));
        latest["name"] = "first";
        ASSERT_TRUE(store.flush());
        const int syncsBefore = vfs.syncsOnThisThread();
        for (int group = 0; group < 150; ++group) {
            for (int i = 0; i < 16; ++i) {
                const std::string key = "text_" + std::to_string((group * 16 + i) % 40);
                const std::string value = "group " + std::to_string(group) + " write " + std::to_string(i)
                                          + std::string(static_cast<std::size_t>(3000 + 200 * i), 'x');
                ASSERT_TRUE(store.setObject(value, key));
                latest[key] = value;
                written += value.size();
            }
            store.synchronize();
            ASSERT_TRUE(store.flush()) << "group " << group;
            largestLog = std::max(largestLog, sizeOf(path + "-wal"));
            if (group % 10 == 9) {
                ASSERT_EQ(fileAlone(path), latest) << "group " << group;
            }
        }
        EXPECT_EQ(vfs.syncsOnThisThread(), syncsBefore);
        EXPECT_GT(vfs.syncsOnOtherThreads(), 0);
    }
    EXPECT_GT(written, 10u << 20);
    EXPECT_LE(largestLog, 1u << 20);
}

// Writes back to back, each with its synchronize, while the checkpointer
// copies: the log grows while the writes outrun it, and the first checkpoint
// after them puts everything in the file and cuts the log back.
TEST(UserDefaultsDurability, AfterABurstTheFileHoldsItAllAndTheLogIsCutBack)
{
    const std::string path = storePath();
    std::map<std::string, std::string> latest;
    UserDefaults store(path);
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "list_" + std::to_string(i % 24);
        const Json value = listValue(std::to_string(i));
        ASSERT_TRUE(store.setObject(value, key));
        latest[key] = value.dump();
        store.synchronize();
    }
    const std::uintmax_t burstLog = sizeOf(path + "-wal");
    ASSERT_TRUE(store.flush());
    EXPECT_LE(sizeOf(path + "-wal"), (1u << 20) + 8192) << "after a burst of " << burstLog << " bytes";
    for (const auto& [key, value] : latest)
        EXPECT_EQ(store.objectForKey(key).value_or(nullptr).dump(), value) << key;
    EXPECT_EQ(fileAlone(path), latest);
}

// Closing checkpoints what the checkpointer was not asked to: the file holds
// it all and no log is left.
TEST(UserDefaultsDurability, ClosingPutsTheLastWritesInTheFile)
{
    const std::string path = storePath();
    {
        UserDefaults store(path);
        ASSERT_TRUE(store.setObject("kept", "name"));
        ASSERT_TRUE(store.setObject("also kept", "icon"));
    }
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_EQ(fileAlone(path), (std::map<std::string, std::string>{{"icon", "also kept"}, {"name", "kept"}}));
}

// Another connection's reader holds the last frames in the log: the round is
// held back, not failed, and tried again later by itself once the reader is
// gone.
TEST(UserDefaultsDurability, ACheckpointHeldBackByAReaderIsTriedAgainLater)
{
    const std::string path = storePath();
    UserDefaults store(path);
    ASSERT_TRUE(store.setObject("before", "name"));
    tk::UserDefaultsCheckpointer checkpointer(path);
    ASSERT_TRUE(checkpointer.wait(10s));

    Reader reader(path);
    ASSERT_TRUE(store.setObject("after", "name"));
    EXPECT_FALSE(checkpointer.wait(300ms));
    EXPECT_TRUE(checkpointer.request());
    EXPECT_FALSE(checkpointer.failure());
    EXPECT_EQ(fileAlone(path)["name"], "before");

    reader.end();
    // No request from here on: the retry comes by itself.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (fileAlone(path)["name"] != "after" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(fileAlone(path)["name"], "after");
}

// A file that cannot grow stops the checkpoints: the writes still stand (in
// the log), synchronize says the store is not safe from a power cut and the
// log says why, once; when the file can grow again a checkpoint catches up.
TEST(UserDefaultsDurability, AFailingCheckpointIsReportedAndCaughtUpOn)
{
    const std::string path = storePath();
    UserDefaults store(path);
    std::map<std::string, std::string> latest;
    tk::LogSink::clear();
    {
        test::FileSizeLimit limit(256 << 10);
        bool failed = false;
        for (int group = 0; group < 20 && !failed; ++group) {
            for (int i = 0; i < 8; ++i) {
                const std::string key = "web_" + std::to_string(group * 8 + i);
                const std::string value = std::string(4000, static_cast<char>('a' + group));
                ASSERT_TRUE(store.setObject(value, key)) << key;
                latest[key] = value;
            }
            failed = !store.flush();
        }
        ASSERT_TRUE(failed) << "the database file never reached the limit";
        ASSERT_TRUE(store.setObject("still stored", "name"));
        latest["name"] = "still stored";
        EXPECT_FALSE(store.synchronize());
        EXPECT_FALSE(store.flush());
        const auto lines = tk::LogSink::lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.starts_with("defaults: cannot checkpoint " + path + ": ");
                                }),
                  1);
    }
    for (const auto& [key, value] : latest)
        EXPECT_EQ(store.stringForKey(key), value) << key;
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(fileAlone(path), latest);
}

// A damaged database is moved aside with its log and the log's index, byte
// for byte, never over an earlier one, and a new store starts in its place.
TEST(UserDefaultsDurability, ADamagedFileIsMovedAsideWithItsLog)
{
    struct Case {
        const char* name;
        bool withLog;
        const char* aside;
    };
    const Case cases[] = {
        {"a damaged file alone", false, ".damaged"},
        {"a damaged file with its log", true, ".damaged-2"},
        {"damaged again", true, ".damaged-3"},
    };
    const std::string path = storePath();
    for (const auto& c : cases) {
        const std::string database = std::string(4096, 'x') + c.name;
        const std::string log = std::string("log of ") + c.name + std::string(8192, '\1');
        writeFile(path, database);
        if (c.withLog) {
            writeFile(path + "-wal", log);
            writeFile(path + "-shm", std::string(32768, '\2'));
        }
        tk::LogSink::clear();
        {
            UserDefaults store(path);
            EXPECT_TRUE(store.setObject(c.name, "name")) << c.name;
            EXPECT_EQ(store.stringForKey("name"), c.name);
        }
        const std::string aside = path + c.aside;
        EXPECT_TRUE(tk::LogSink::contains("defaults: the store was damaged; kept it as " + aside + " and started afresh"))
            << c.name;
        EXPECT_TRUE(contents(aside) == database) << c.name;
        EXPECT_EQ(std::filesystem::exists(aside + "-wal"), c.withLog) << c.name;
        EXPECT_EQ(std::filesystem::exists(aside + "-shm"), c.withLog) << c.name;
        // The index is SQLite's to rebuild from the log, which it did as it
        // found the database damaged; the log is as it was.
        if (c.withLog) {
            EXPECT_TRUE(contents(aside + "-wal") == log) << c.name;
        }
        EXPECT_EQ(UserDefaults(path).stringForKey("name"), c.name); // the new store
    }
    // Every earlier one is still there.
    EXPECT_TRUE(contents(path + ".damaged") == std::string(4096, 'x') + cases[0].name);
    EXPECT_TRUE(contents(path + ".damaged-2-wal") == std::string("log of ") + cases[1].name + std::string(8192, '\1'));
}

namespace {

// The child: writes until it is killed, telling the parent of every write the
// store acknowledged, with a synchronize now and then, so that checkpoints
// run while it writes.
[[noreturn]] void writeUntilKilled(int ackFd, const std::string& path, long long start)
{
    UserDefaults store(path);
    for (long long i = start;; ++i) {
        if (store.setObject(listValue(std::to_string(i)), "list_" + std::to_string(i % 16))
            && store.setInteger(i, "counter")) {
            if (::write(ackFd, &i, sizeof i) != sizeof i)
                _exit(3);
        }
        if (i % 50 == 0)
            store.synchronize();
    }
}

} // namespace

// Killed at points further and further into its writes, a writer loses none
// of the writes it was told were stored, and the file opens undamaged.
TEST(UserDefaultsDurability, AKilledWriterLosesNoAcknowledgedWrite)
{
    const std::string path = storePath();
    long long last = 0;
    for (const long long acks : {1, 300, 2000}) {
        ASSERT_EQ(test::threadCount(), 1); // forking is only safe without other threads
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            writeUntilKilled(fds[1], path, last + 1);
        }
        ::close(fds[1]);
        long long acked = 0;
        for (long long n = 0, value = 0; n < acks && ::read(fds[0], &value, sizeof value) == sizeof value; ++n)
            acked = value;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        for (long long value = 0; ::read(fds[0], &value, sizeof value) == sizeof value;)
            acked = value;
        ::close(fds[0]);
        ASSERT_GT(acked, last);

        UserDefaults store(path);
        const long long counter = store.integerForKey("counter");
        EXPECT_GE(counter, acked) << "after " << acks << " acknowledgements";
        for (long long i = std::max(last + 1, acked - 15); i <= acked; ++i) {
            // The list of `i`, or of a later write to the same key.
            const auto list = store.objectForKey("list_" + std::to_string(i % 16));
            ASSERT_TRUE(list) << i;
            const std::string first = (*list)[0][0].get<std::string>();
            const long long mark = std::stoll(first.substr(0, first.find(' ')));
            EXPECT_GE(mark, i);
            EXPECT_EQ(mark % 16, i % 16);
        }
        last = counter;
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
}
