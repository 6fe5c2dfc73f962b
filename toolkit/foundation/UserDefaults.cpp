#include "foundation/UserDefaults.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaultsCheckpointer.h"

#include <glib.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace tk {

namespace {

struct DatabaseClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Database = std::unique_ptr<sqlite3, DatabaseClose>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// One use of a cached statement: reset and unbound when the use ends, so the
// next use starts clean and no read transaction stays open.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse()
    {
        if (statement_) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    sqlite3_stmt* get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* statement_;
};

// Far deeper than anything the app stores, and shallow enough to read back.
constexpr int kMaxStoredDepth = 200;

// Why a value cannot be stored, or nullptr.
const char* refusal(const Json& value, int depth = 0)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return "a null value";
    case Json::value_t::array:
    case Json::value_t::object:
        if (depth >= kMaxStoredDepth)
            return "a value nested too deeply";
        for (const auto& element : value)
            if (const char* why = refusal(element, depth + 1))
                return why;
        return nullptr;
    default:
        return nullptr;
    }
}

// CBOR gives back non-negative integers as unsigned; an integer is an integer.
void normalizeIntegers(Json& value)
{
    if (value.is_number_unsigned()) {
        auto u = value.get<unsigned long long>();
        if (u <= static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            value = static_cast<long long>(u);
    } else if (value.is_array() || value.is_object()) {
        for (auto& element : value)
            normalizeIntegers(element);
    }
}

// Deeper than any value the app stores; the CBOR reader recurses per level.
constexpr int kMaxDepth = 256;

// Checks that CBOR bytes are well formed before the reader sees them: every
// length a header claims fits in the bytes that follow (the reader would
// otherwise try to reserve it and throw), and nesting stays shallow enough
// for the recursive reader. What passes may still be refused by the reader.
class CborCheck {
public:
    CborCheck(const std::uint8_t* begin, const std::uint8_t* end) : p_(begin), end_(end) {}

    bool whole() { return item(0) && p_ == end_; }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;

    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }

    // The argument of a head; false when its bytes are missing or reserved.
    bool argument(std::uint8_t info, std::uint64_t& value)
    {
        if (info < 24) {
            value = info;
            return true;
        }
        if (info > 27)
            return false;
        const std::size_t width = std::size_t{1} << (info - 24);
        if (left() < width)
            return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | *p_++;
        return true;
    }

    bool skip(std::uint64_t count)
    {
        if (count > left())
            return false;
        p_ += count;
        return true;
    }

    bool item(int depth)
    {
        if (depth > kMaxDepth || p_ == end_)
            return false;
        const std::uint8_t head = *p_++;
        const std::uint8_t major = head >> 5;
        const std::uint8_t info = head & 0x1f;
        std::uint64_t n = 0;
        if (info == 31) { // indefinite length
            switch (major) {
            case 2:
            case 3: // chunks of the same kind up to a break
                while (p_ != end_ && *p_ != 0xff) {
                    if ((*p_ >> 5) != major || (*p_ & 0x1f) == 31)
                        return false;
                    if (!item(depth + 1))
                        return false;
                }
                return skip(1);
            case 4:
            case 5:
                while (p_ != end_ && *p_ != 0xff)
                    if (!item(depth + 1) || (major == 5 && !item(depth + 1)))
                        return false;
                return skip(1);
            default:
                return false;
            }
        }
        if (!argument(info, n))
            return false;
        switch (major) {
        case 0:
        case 1:
        case 7:
            return true;
        case 2:
        case 3:
            return skip(n);
        case 4: // every element takes at least one byte
            if (n > left())
                return false;
            for (std::uint64_t i = 0; i < n; ++i)
                if (!item(depth + 1))
                    return false;
            return true;
        case 5:
            if (n > left() / 2)
                return false;
            for (std::uint64_t i = 0; i < 2 * n; ++i)
                if (!item(depth + 1))
                    return false;
            return true;
        case 6: // a tag and its value
            return item(depth + 1);
        }
        return false;
    }
};

std::optional<Json> decode(const void* bytes, int size)
{
    if (!bytes || size <= 0)
        return std::nullopt;
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    if (!CborCheck(begin, begin + size).whole())
        return std::nullopt;
    Json value;
    try {
        value = Json::from_cbor(begin, begin + size, /*strict=*/true, /*allow_exceptions=*/false,
                                Json::cbor_tag_handler_t::store);
    } catch (const Json::exception&) {
        return std::nullopt; // the reader throws on some errors even when asked not to
    }
    if (value.is_discarded())
        return std::nullopt;
    normalizeIntegers(value);
    return value;
}

// NSString's boolValue: leading white space skipped; "Y", "y", "T", "t" are
// YES; otherwise a sign and leading zeros are skipped and a digit 1-9 is YES.
bool textBool(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && g_ascii_isspace(text[i]))
        ++i;
    if (i == text.size())
        return false;
    const char first = text[i];
    if (first == 'Y' || first == 'y' || first == 'T' || first == 't')
        return true;
    if (first == '+' || first == '-')
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    return i < text.size() && text[i] >= '1' && text[i] <= '9';
}

double textDouble(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    double d = g_ascii_strtod(start, &end); // the C locale's decimal point
    return end != start ? d : 0.0;
}

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL) WITHOUT ROWID";

// Writes between two checkpoints; the log stays small without a checkpoint
// ever running inside a write.
constexpr int kWritesPerCheckpoint = 64;

// How long flush() waits for a checkpoint held back by another connection.
constexpr std::chrono::seconds kFlushTimeout{10};

// The names a damaged database and its log files are kept under: the first of
// "<file>.damaged", "<file>.damaged-2", ... of which none exists yet.
std::optional<std::string> asideName(const std::string& file)
{
    std::string aside = file + ".damaged";
    for (int n = 2;; ++n) {
        std::error_code ec;
        bool taken = false;
        for (const char* suffix : {"", "-wal", "-shm"})
            taken = taken || std::filesystem::exists(aside + suffix, ec) || ec;
        if (!taken)
            return aside;
        if (n > 1000)
            return std::nullopt;
        aside = file + ".damaged-" + std::to_string(n);
    }
}

// Moves a damaged database aside with its log and the log's index, so that
// they stay a set SQLite can open together and the log (the last writes) is
// kept. The log files go first: a database must never meet another's log.
// All or nothing: false with everything back where it was.
bool setAside(const std::string& file, const std::string& aside)
{
    std::vector<std::pair<std::string, std::string>> moved;
    auto undo = [&] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            std::rename(it->second.c_str(), it->first.c_str());
        return false;
    };
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = file + suffix;
        std::error_code ec;
        if (!std::filesystem::exists(from, ec) && !ec)
            continue;
        if (std::rename(from.c_str(), (aside + suffix).c_str()) != 0)
            return undo();
        moved.emplace_back(from, aside + suffix);
    }
    if (std::rename(file.c_str(), aside.c_str()) != 0)
        return undo();
    return true;
}

} // namespace

struct UserDefaults::Impl {
    std::string path;
    bool followsDataFolder = false;
    std::string dataFolder;
    Database db;
    Statement select, upsert, erase, all;
    // False while the store lives in memory: writes then last only for the run.
    bool durable = true;
    int writesSinceCheckpoint = 0;
    // Only while a database file is open.
    std::unique_ptr<UserDefaultsCheckpointer> checkpointer;
    // Keys whose stored value could not be decoded, each logged once.
    std::set<std::string> undecodable;

    ~Impl() { close(); }

    void written()
    {
        if (++writesSinceCheckpoint >= kWritesPerCheckpoint)
            requestCheckpoint();
    }

    // False while checkpoints fail.
    bool requestCheckpoint()
    {
        writesSinceCheckpoint = 0;
        if (!checkpointer)
            return false;
        const bool healthy = checkpointer->request();
        logCheckpointFailure();
        return healthy;
    }

    void logCheckpointFailure()
    {
        if (auto error = checkpointer->failure())
            log("defaults: cannot checkpoint " + path + ": " + *error
                + "; the writes since the last checkpoint are safe from a crash of the app, not from a power cut");
    }

    std::optional<Json> decodeValue(const std::string& key, const void* bytes, int size)
    {
        auto value = decode(bytes, size);
        if (!value && undecodable.insert(key).second)
            log("defaults: the stored value of key " + key + " cannot be read; it reads as absent");
        return value;
    }

    void openFollowing()
    {
        dataFolder = Paths::dataFolder();
        open(Paths::preferences() + "/defaults.sqlite");
    }

    // The standard store re-opens when the data folder has moved.
    Impl& current()
    {
        if (followsDataFolder && Paths::dataFolder() != dataFolder)
            openFollowing();
        return *this;
    }

    void open(const std::string& file)
    {
        close();
        path = file;
        durable = true;
        undecodable.clear();
        writesSinceCheckpoint = 0;
        if (tryOpen(file)) {
            checkpointer = std::make_unique<UserDefaultsCheckpointer>(file);
            return;
        }
        const int code = db ? sqlite3_errcode(db.get()) : SQLITE_CANTOPEN;
        close();
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
            const auto aside = asideName(file);
            if (aside && setAside(file, *aside)) {
                log("defaults: the store was damaged; kept it as " + *aside + " and started afresh");
                if (tryOpen(file)) {
                    checkpointer = std::make_unique<UserDefaultsCheckpointer>(file);
                    return;
                }
            } else {
                log("defaults: the store is damaged and cannot be moved aside");
            }
        }
        log("defaults: cannot open " + file + "; keeping values in memory for this run");
        durable = false;
        close();
        if (!tryOpen(":memory:"))
            close();
    }

    // The file's last checkpoint runs here, on the calling thread, with the
    // checkpointer stopped. Nothing is logged: the standard store closes as
    // the program ends, maybe after the log itself. A log that could not be
    // copied stays for the next open.
    void close()
    {
        if (checkpointer) {
            checkpointer.reset();
            sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        }
        select.reset();
        upsert.reset();
        erase.reset();
        all.reset();
        db.reset();
    }

    bool exec(const char* sql)
    {
        return sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    bool prepare(const char* sql, Statement& into)
    {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        into.reset(raw);
        return rc == SQLITE_OK;
    }

    bool tryOpen(const std::string& file)
    {
        close();
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db.reset(raw); // a handle comes back even on failure and must be closed
        if (rc != SQLITE_OK)
            return false;
        // Until the store is set up, closing must leave the files as they
        // were found: no checkpoint into a file that may be damaged, and no
        // log deleted after one.
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(db.get(), 2000);
        // In WAL mode a commit is in the log, in the system's hands, before it
        // returns: a killed process loses nothing. NORMAL leaves the syncs to
        // the checkpoints. The size limit applies when this connection starts
        // the log afresh, which the checkpointer does in the usual case.
        const bool ready = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL")
                           && exec("PRAGMA wal_autocheckpoint=0") && exec("PRAGMA journal_size_limit=1048576")
                           && exec(kSchema) && prepare("SELECT value FROM defaults WHERE key = ?1", select)
                           && prepare("INSERT INTO defaults(key, value) VALUES(?1, ?2) "
                                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                      upsert)
                           && prepare("DELETE FROM defaults WHERE key = ?1", erase)
                           && prepare("SELECT key, value FROM defaults ORDER BY key", all);
        if (ready)
            sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        return ready;
    }

    std::optional<Json> read(const std::string& key)
    {
        StatementUse use(select.get());
        if (!use)
            return std::nullopt;
        sqlite3_bind_text(use.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(use.get()) != SQLITE_ROW)
            return std::nullopt;
        return decodeValue(key, sqlite3_column_blob(use.get(), 0), sqlite3_column_bytes(use.get(), 0));
    }
};

UserDefaults& UserDefaults::standard()
{
    // One object for the whole run, so screens may keep a reference to it.
    static UserDefaults store;
    store.impl_->current();
    return store;
}

UserDefaults::UserDefaults()
    : impl_(std::make_unique<Impl>())
{
    impl_->followsDataFolder = true;
    impl_->openFollowing();
}

UserDefaults::UserDefaults(const std::string& path)
    : impl_(std::make_unique<Impl>())
{
    impl_->open(path);
}

UserDefaults::~UserDefaults() = default;

std::optional<Json> UserDefaults::objectForKey(const std::string& key) const
{
    return impl_->current().read(key);
}

bool UserDefaults::setObject(const Json& value, const std::string& key)
{
    if (const char* why = refusal(value)) {
        log(std::string("defaults: refused ") + why + " for key " + key);
        return false;
    }
    auto& impl = impl_->current();
    StatementUse use(impl.upsert.get());
    if (!use)
        return false;
    const std::vector<std::uint8_t> bytes = Json::to_cbor(value);
    sqlite3_bind_text(use.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(use.get(), 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(use.get()) != SQLITE_DONE) {
        log("defaults: cannot store key " + key + ": " + sqlite3_errmsg(impl.db.get()));
        return false;
    }
    impl.undecodable.erase(key);
    if (!impl.durable) {
        log("defaults: key " + key + " is kept in memory only and is lost when the app ends");
        return false;
    }
    impl.written();
    return true;
}

bool UserDefaults::removeObjectForKey(const std::string& key)
{
    auto& impl = impl_->current();
    StatementUse use(impl.erase.get());
    if (!use)
        return false;
    sqlite3_bind_text(use.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(use.get()) != SQLITE_DONE) {
        log("defaults: cannot remove key " + key + ": " + sqlite3_errmsg(impl.db.get()));
        return false;
    }
    impl.undecodable.erase(key);
    if (!impl.durable) {
        log("defaults: the removal of key " + key + " lasts only until the app ends");
        return false;
    }
    impl.written();
    return true;
}

std::string UserDefaults::stringForKey(const std::string& key) const
{
    auto value = objectForKey(key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    auto value = objectForKey(key);
    if (!value)
        return false;
    switch (value->type()) {
    case Json::value_t::boolean:
        return value->get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return value->get<long long>() != 0;
    case Json::value_t::number_float:
        return value->get<double>() != 0.0;
    case Json::value_t::string:
        return textBool(value->get_ref<const std::string&>());
    default:
        return false;
    }
}

long long UserDefaults::integerForKey(const std::string& key) const
{
    auto value = objectForKey(key);
    return value ? toInteger(*value, 0) : 0;
}

double UserDefaults::doubleForKey(const std::string& key) const
{
    auto value = objectForKey(key);
    if (!value)
        return 0;
    switch (value->type()) {
    case Json::value_t::boolean:
        return value->get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return value->get<double>();
    case Json::value_t::string:
        return textDouble(value->get_ref<const std::string&>());
    default:
        return 0;
    }
}

bool UserDefaults::setBool(bool value, const std::string& key) { return setObject(value, key); }
bool UserDefaults::setInteger(long long value, const std::string& key) { return setObject(value, key); }
bool UserDefaults::setDouble(double value, const std::string& key) { return setObject(value, key); }

Json UserDefaults::dictionaryRepresentation() const
{
    auto& impl = impl_->current();
    Json result = Json::object();
    StatementUse use(impl.all.get());
    if (!use)
        return result;
    while (sqlite3_step(use.get()) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(use.get(), 0));
        std::string key(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(use.get(), 0)));
        if (auto value = impl.decodeValue(key, sqlite3_column_blob(use.get(), 1), sqlite3_column_bytes(use.get(), 1)))
            result[key] = std::move(*value);
    }
    return result;
}

bool UserDefaults::synchronize()
{
    auto& impl = impl_->current();
    return impl.durable && impl.requestCheckpoint();
}

bool UserDefaults::flush()
{
    auto& impl = impl_->current();
    if (!impl.durable || !impl.checkpointer)
        return false;
    impl.writesSinceCheckpoint = 0;
    const bool flushed = impl.checkpointer->wait(kFlushTimeout);
    impl.logCheckpointFailure();
    return flushed;
}

const std::string& UserDefaults::path() const
{
    return impl_->current().path;
}

} // namespace tk
