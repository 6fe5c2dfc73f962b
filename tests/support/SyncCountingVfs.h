#pragma once

#include <atomic>
#include <thread>

namespace test {

// While it lives, SQLite files opened anew go through this wrapper of the
// default file system, which counts their syncs, telling apart those made by
// the thread that installed it from those of other threads. Files opened
// under it must be closed before it goes.
class SyncCountingVfs {
public:
    SyncCountingVfs();
    ~SyncCountingVfs();

    int syncsOnThisThread() const { return own_.load(); }
    int syncsOnOtherThreads() const { return others_.load(); }

    SyncCountingVfs(const SyncCountingVfs&) = delete;
    SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

    // For the wrapper's functions.
    void counted();

private:
    std::thread::id owner_;
    std::atomic<int> own_{0};
    std::atomic<int> others_{0};
};

} // namespace test
