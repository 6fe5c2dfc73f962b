#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

namespace tk {

// Copies the user-defaults store's log (SQLite's WAL) into its database file
// and syncs both, on a thread of its own through a connection of its own, so
// that no write of the store waits for the disk.
//
// A round, run for requests (all those waiting make one):
//  1. A passive checkpoint. It must report every frame of the log copied and
//     synced; when another connection's reader holds frames back, the round
//     is tried again after 50 ms, then twice as long each time up to 2 s, or
//     at the next request, never at once.
//  2. When nothing else was written since the round began, a write that
//     changes nothing (the user version, rewritten as it is). SQLite starts
//     the log afresh in it, cuts the file back to 1 MB and syncs the log's new
//     header, here; the store's next write would do that otherwise, syncing
//     on the main thread. The log so holds the writes since the last such
//     round.
// A round begins 250 ms after the last one ended at the earliest, unless a
// caller waits for it: the syncs of a round hold up the store's own writes
// for a moment (they wait on the file system's journal), and a run of writes
// is better synced once, after it. A failed round is tried again, with a new
// connection, at the next request.
//
// Threads: made, asked and destroyed by the store, on the main thread. Its
// thread starts at the first request; the destructor stops and joins it (a
// round under way finishes, one not begun is dropped: the store checkpoints
// once more itself as it closes).
// Shared between the two threads, under mutex_: the counts of rounds asked
// for, begun, done and failed, of callers waiting, the stop flag, and the
// error of a failed round, which the store's thread logs (this thread never
// logs). The connection and the times of the next round and retry are this
// thread's alone. The database's files are shared with the store's
// connection through SQLite's own locks.
class UserDefaultsCheckpointer {
public:
    explicit UserDefaultsCheckpointer(std::string path);
    ~UserDefaultsCheckpointer();

    // Asks for a round and returns at once; false while the last round failed.
    bool request();
    // Asks for a round and waits until one begun after the call has ended:
    // true when the database file then holds, synced, every write made before
    // the call. False when the round failed or `timeout` passed first (held
    // back by another connection's reader all along).
    bool wait(std::chrono::milliseconds timeout);
    // The error of a round that failed since the last call, once.
    std::optional<std::string> failure();

    UserDefaultsCheckpointer(const UserDefaultsCheckpointer&) = delete;
    UserDefaultsCheckpointer& operator=(const UserDefaultsCheckpointer&) = delete;

private:
    enum class Outcome { Done, HeldBack, Failed };
    struct CloseDatabase {
        void operator()(sqlite3* db) const;
    };

    const std::string path_;

    std::mutex mutex_;
    std::condition_variable wake_;  // the thread: a request or the stop
    std::condition_variable ended_; // waiters: a round ended
    std::uint64_t requested_ = 0;
    std::uint64_t begun_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t failed_ = 0;
    int waiters_ = 0;
    bool failing_ = false;
    std::optional<std::string> failure_;
    bool stopping_ = false;
    std::thread thread_; // the store's thread starts and joins it

    // The thread's own.
    std::unique_ptr<sqlite3, CloseDatabase> db_;
    std::chrono::steady_clock::time_point restUntil_;
    bool retrying_ = false;
    std::chrono::steady_clock::time_point retryAt_;
    std::chrono::milliseconds backoff_;
    // The connection's data version at which the file last held every
    // write, if known.
    std::optional<long long> quietAt_;

    void start();
    void run();
    Outcome round(std::string& error);
    Outcome checkpoint(std::string& error);
    bool connect(std::string& error);
    void restartLog(long long versionBefore);
    bool exec(const char* sql);
    std::optional<long long> readInteger(const char* sql);
};

} // namespace tk
