#include "platform/DiskQueue.h"

#include "foundation/Log.h"
#include "foundation/RunLoop.h"

void DiskQueue::async(std::function<void()> task)
{
    tasks_.push_back(std::move(task));
    if (scheduled_)
        return;
    scheduled_ = true;
    // The queue lives as long as the process-wide loader that owns it.
    tk::RunLoop::main().post([this] {
        scheduled_ = false;
        drain();
    });
}

void DiskQueue::sync(const std::function<void()>& block)
{
    if (running_)
        tk::log("DiskQueue: sync() called from a task of the same queue");
    drain();
    if (block)
        block();
}

void DiskQueue::drain()
{
    // A task may queue more work; it runs in this same drain, after the rest.
    const bool outer = !running_;
    running_ = true;
    while (!tasks_.empty()) {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        if (task)
            task();
    }
    if (outer)
        running_ = false;
}
