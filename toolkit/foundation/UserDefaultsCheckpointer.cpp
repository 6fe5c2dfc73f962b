#include "foundation/UserDefaultsCheckpointer.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace tk {

namespace {

constexpr std::chrono::milliseconds kFirstRetry{50};
constexpr std::chrono::milliseconds kLastRetry{2000};
constexpr std::chrono::milliseconds kRest{250};

} // namespace

void UserDefaultsCheckpointer::CloseDatabase::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

UserDefaultsCheckpointer::UserDefaultsCheckpointer(std::string path)
    : path_(std::move(path)), backoff_(kFirstRetry)
{
}

UserDefaultsCheckpointer::~UserDefaultsCheckpointer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void UserDefaultsCheckpointer::start()
{
    if (thread_.joinable())
        return;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        // Tried again at the next request; until then nothing is synced.
        if (!failing_) {
            failing_ = true;
            failure_ = std::string("cannot start its thread: ") + e.what();
        }
    }
}

bool UserDefaultsCheckpointer::request()
{
    std::lock_guard lock(mutex_);
    ++requested_;
    start();
    wake_.notify_one();
    return !failing_;
}

bool UserDefaultsCheckpointer::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t number = ++requested_;
    start();
    if (!thread_.joinable())
        return false;
    ++waiters_;
    wake_.notify_one();
    ended_.wait_for(lock, timeout, [&] { return done_ >= number || failed_ >= number; });
    --waiters_;
    return done_ >= number;
}

std::optional<std::string> UserDefaultsCheckpointer::failure()
{
    std::lock_guard lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}

void UserDefaultsCheckpointer::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!stopping_) {
            const auto now = Clock::now();
            const bool asked = requested_ > begun_;
            if ((asked && (waiters_ > 0 || now >= restUntil_)) || (retrying_ && now >= retryAt_))
                break;
            if (asked && retrying_)
                wake_.wait_until(lock, std::min(restUntil_, retryAt_));
            else if (asked)
                wake_.wait_until(lock, restUntil_);
            else if (retrying_)
                wake_.wait_until(lock, retryAt_);
            else
                wake_.wait(lock);
        }
        if (stopping_)
            break;
        const std::uint64_t number = requested_;
        begun_ = number;
        lock.unlock();
        std::string error;
        const Outcome outcome = round(error);
        lock.lock();
        switch (outcome) {
        case Outcome::Done:
            done_ = number;
            failing_ = false;
            retrying_ = false;
            backoff_ = kFirstRetry;
            break;
        case Outcome::HeldBack:
            retrying_ = true;
            retryAt_ = Clock::now() + backoff_;
            backoff_ = std::min(backoff_ * 2, kLastRetry);
            break;
        case Outcome::Failed:
            failed_ = number;
            retrying_ = false; // the next request tries again
            if (!failing_) {
                failing_ = true;
                failure_ = error;
            }
            break;
        }
        restUntil_ = Clock::now() + kRest;
        ended_.notify_all();
    }
    lock.unlock();
    db_.reset();
}

bool UserDefaultsCheckpointer::exec(const char* sql)
{
    return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<long long> UserDefaultsCheckpointer::readInteger(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
        return std::nullopt;
    std::optional<long long> value;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

bool UserDefaultsCheckpointer::connect(std::string& error)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db_.get(), 2000);
        // A checkpoint syncs the log before it copies it and the database
        // file after, when its connection syncs at all.
        if (exec("PRAGMA synchronous=NORMAL") && exec("PRAGMA journal_size_limit=1048576"))
            return true;
    }
    error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    db_.reset();
    return false;
}

UserDefaultsCheckpointer::Outcome UserDefaultsCheckpointer::round(std::string& error)
{
    if (!db_ && !connect(error))
        return Outcome::Failed;
    const Outcome outcome = checkpoint(error);
    if (outcome == Outcome::Failed) {
        // The next round starts over with a new connection.
        db_.reset();
        quietAt_.reset();
    }
    return outcome;
}

UserDefaultsCheckpointer::Outcome UserDefaultsCheckpointer::checkpoint(std::string& error)
{
    // Reading also opens the log for this connection: one that has never
    // read the database has no log, and its checkpoint reports success
    // having done nothing.
    const auto version = readInteger("PRAGMA data_version");
    if (!version) {
        if (sqlite3_errcode(db_.get()) == SQLITE_BUSY)
            return Outcome::HeldBack;
        error = sqlite3_errmsg(db_.get());
        return Outcome::Failed;
    }
    if (quietAt_ == version)
        return Outcome::Done; // nothing written since the file held it all
    int logged = -1;
    int copied = -1;
    const int rc = sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    if (rc == SQLITE_BUSY)
        return Outcome::HeldBack;
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(db_.get());
        return Outcome::Failed;
    }
    if (logged < 0) {
        error = "the database keeps no log";
        return Outcome::Failed;
    }
    if (copied < logged)
        return Outcome::HeldBack; // a reader still needs the frames past `copied` in the log
    quietAt_ = version;
    if (logged > 0)
        restartLog(*version);
    return Outcome::Done;
}

void UserDefaultsCheckpointer::restartLog(long long versionBefore)
{
    // Only while every frame of the log is in the file does this write start
    // it afresh; after another write it would be one more frame to copy.
    // Looked at before the write lock is taken too, as a store's write that
    // finds it taken waits a millisecond or more.
    if (readInteger("PRAGMA data_version") != versionBefore || !exec("BEGIN IMMEDIATE"))
        return;
    const auto version = readInteger("PRAGMA data_version");
    const auto userVersion = readInteger("PRAGMA user_version");
    if (version == versionBefore && userVersion) {
        const std::string rewrite = "PRAGMA user_version = " + std::to_string(*userVersion);
        if (exec(rewrite.c_str()) && exec("COMMIT"))
            return;
    }
    exec("ROLLBACK");
}

} // namespace tk
