#pragma once

#include <cstddef>
#include <deque>
#include <functional>

// The image loader's serial disk-work queue, on the main thread.
//
// Everything of ours runs on one thread, so "serial queue" means: tasks run
// one at a time, in the order they were queued, on later turns of the main
// loop (never inside the call that queued them).
//
// sync() is the queue's synchronous dispatch: it first runs every task still
// waiting, in order, then runs the block inline, and returns when both are
// done. So a block sees the disk as the work queued before it left it, just as
// a block dispatched synchronously onto a serial queue would. Calling sync()
// from inside a task of the same queue would deadlock on a real queue; here it
// runs the block inline after the waiting tasks, and logs the mistake.
class DiskQueue {
public:
    DiskQueue() = default;
    DiskQueue(const DiskQueue&) = delete;
    DiskQueue& operator=(const DiskQueue&) = delete;

    void async(std::function<void()> task);
    void sync(const std::function<void()>& block);

    std::size_t pendingCount() const { return tasks_.size(); }

private:
    void drain();

    std::deque<std::function<void()>> tasks_;
    bool scheduled_ = false;
    bool running_ = false;
};
