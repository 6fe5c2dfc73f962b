// A process killed (SIGKILL) while it writes user defaults and favourites
// loses none of the writes it had been told were stored.
#include "foundation/Json.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "store/CacheManager.h"

#include "support/TestEnvironment.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using tk::Json;

namespace {

// One acknowledgement, sent over the pipe as 9 bytes: the kind byte, then the value's bytes in
// host order.
struct Ack {
    char kind; // 'd': the user-defaults counter, 'f': a favourite
    std::uint64_t value;
};

// The child: writes until it is killed, telling the parent of each write
// that the store acknowledged.
[[noreturn]] void writeUntilKilled(int ackFd, const std::string& defaultsPath, std::uint64_t start)
{
    // A short write ends the child with status 3, which the parent reports as the writer ending by
    // itself.
    auto tell = [ackFd](char kind, std::uint64_t value) {
        char message[9];
        message[0] = kind;
        std::memcpy(message + 1, &value, sizeof value);
        if (::write(ackFd, message, sizeof message) != sizeof message)
            _exit(3);
    };
    tk::UserDefaults defaults(defaultsPath);
    CacheManager& favourites = CacheManager::sharedManager();
    // Values continue from the parent's last counter plus one, so each round writes values above
    // every earlier round's.
    for (std::uint64_t i = start;; ++i) {
        const Json list = Json::array({Json::array({std::to_string(i), "标题"}), Json::array({i, i * 2})});
        // The counter is acknowledged only when both the list and the counter report success.
        if (defaults.setObject(list, "list_" + std::to_string(i % 4)) && defaults.setInteger(static_cast<long long>(i), "counter"))
            tell('d', i);
        // Every fourth value also saves a favourite whose sixth field is the value as text; it is
        // acknowledged only from the save callback.
        if (i % 4 == 0)
            favourites.saveCollectData(Json::array({"标题", "描述", 1, "rollpic_default", "", std::to_string(i)}),
                                       [&tell, i](bool saved) {
                                           if (saved)
                                               tell('f', i);
                                       });
        // Runs the main loop each pass, so callbacks posted there get a chance to run before the
        // next write.
        tk::RunLoop::main().runUntilIdle();
    }
}

} // namespace

TEST(KilledWriter, LosesNoAcknowledgedWrite)
{
    // Forking is only safe while this process has no other thread.
    ASSERT_EQ(test::threadCount(), 1);
    const std::string defaultsPath = test::dataFolder() + "/killed.sqlite";
    // A fixed seed gives the same kill delays on every run.
    std::mt19937 random(12345);
    std::uint64_t lastCounter = 0;
    std::set<std::string> favourites;
    for (int round = 0; round < 25; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Only the child takes this branch; writeUntilKilled never returns.
        if (child == 0) {
            ::close(fds[0]);
            writeUntilKilled(fds[1], defaultsPath, lastCounter + 1);
        }
        ::close(fds[1]);
        std::uint64_t acked = 0;
        // Reads one 9-byte message. It returns false on end of file, an error or a short read,
        // which ends the drain after the kill.
        auto readAck = [&] {
            char message[9];
            if (::read(fds[0], message, sizeof message) != sizeof message)
                return false;
            Ack ack{message[0], 0};
            std::memcpy(&ack.value, message + 1, sizeof ack.value);
            if (ack.kind == 'd')
                acked = std::max(acked, ack.value);
            else
                favourites.insert(std::to_string(ack.value));
            return true;
        };
        // The kill lands at a random moment after both stores have acknowledged
        // a write in this round, however slowly this machine runs the writer.
        const std::size_t favouritesBefore = favourites.size();
        const std::uint64_t ackedBefore = acked;
        while (acked == ackedBefore || favourites.size() == favouritesBefore)
            ASSERT_TRUE(readAck()) << "the writer stopped acknowledging, round " << round;
        // A delay of 0 to 29,999 microseconds, so the kill lands at a different point in the
        // writes.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        // Messages sent before the kill are still in the pipe and count as acknowledged.
        while (readAck()) {
        }
        ::close(fds[0]);

        tk::UserDefaults defaults(defaultsPath);
        // The counter may exceed `acked`: a write can be stored and the child killed before it
        // tells.
        const auto counter = static_cast<std::uint64_t>(defaults.integerForKey("counter"));
        EXPECT_GE(counter, acked) << "round " << round;
        if (acked > 0) {
            const auto list = defaults.objectForKey("list_" + std::to_string(acked % 4));
            ASSERT_TRUE(list) << "round " << round;
        }
        // The highest counter seen so far sets the next round's start.
        lastCounter = std::max(counter, lastCounter);

        const auto file = tk::PropertyList::readDictionary(tk::Paths::documents() + "/Cache.plist");
        std::set<std::string> stored;
        if (file)
            for (const auto& entry : (*file)["collect"])
                stored.insert(entry[5].get<std::string>());
        for (const auto& id : favourites)
            EXPECT_TRUE(stored.count(id)) << "favourite " << id << " acknowledged but lost, round " << round;
    }
    // Each round must see a fresh counter and a fresh favourite, above earlier rounds, so 25
    // rounds give at least 25 of each.
    EXPECT_GE(lastCounter, 25u);
    EXPECT_GE(favourites.size(), 25u);
}
