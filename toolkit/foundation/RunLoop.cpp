#include "foundation/RunLoop.h"

#include <glib.h>

#include <chrono>
#include <cmath>

namespace tk {

Seconds SystemClock::now() const
{
    return static_cast<Seconds>(g_get_monotonic_time()) / 1e6;
}

double SystemClock::unixTime() const
{
    return static_cast<double>(g_get_real_time()) / 1e6;
}

void Timer::invalidate()
{
    valid_ = false;
    // Drop the closure at once so that what it captured is released now, not
    // when the loop next looks at this timer. Safe while the timer runs: the
    // loop moves the closure out before calling it.
    action_ = nullptr;
}

RunLoop& RunLoop::main()
{
    static RunLoop* loop = new RunLoop(); // lives until exit; never destroyed under GLib's feet
    return *loop;
}

RunLoop::RunLoop()
    : clock_(std::make_unique<SystemClock>())
{
}

RunLoop::~RunLoop()
{
    if (wakeup_) {
        g_source_destroy(wakeup_);
        g_source_unref(wakeup_);
    }
}

GMainContext* RunLoop::context() const
{
    return g_main_context_default();
}

void RunLoop::useManualClock(double unixStart)
{
    timers_.clear();
    clock_ = std::make_unique<ManualClock>(unixStart);
    rearmWakeup();
}

void RunLoop::useSystemClock()
{
    timers_.clear();
    clock_ = std::make_unique<SystemClock>();
    rearmWakeup();
}

ManualClock* RunLoop::manualClock()
{
    return clock_->isManual() ? static_cast<ManualClock*>(clock_.get()) : nullptr;
}

TimerRef RunLoop::scheduleTimer(Seconds delay, bool repeats, std::function<void(Timer&)> action)
{
    auto timer = std::make_shared<Timer>();
    if (!(delay >= 0))
        delay = 0;
    timer->deadline_ = now() + delay;
    timer->interval_ = delay;
    timer->repeats_ = repeats && delay > 0;
    timer->action_ = std::move(action);
    insert(timer);
    return timer;
}

TimerRef RunLoop::after(Seconds delay, std::function<void()> action)
{
    return scheduleTimer(delay, false, [action = std::move(action)](Timer&) { action(); });
}

void RunLoop::insert(const TimerRef& timer)
{
    timer->sequence_ = nextSequence_++;
    timers_.emplace(std::make_pair(timer->deadline_, timer->sequence_), timer);
    rearmWakeup();
}

bool RunLoop::fireOne(Seconds upTo)
{
    while (!timers_.empty()) {
        auto it = timers_.begin();
        TimerRef timer = it->second;
        if (!timer->valid_) {
            timers_.erase(it);
            continue;
        }
        if (timer->deadline_ > upTo)
            return false;
        timers_.erase(it);
        if (auto* manual = manualClock())
            manual->advanceTo(timer->deadline_);
        auto action = std::move(timer->action_);
        if (timer->repeats_) {
            timer->deadline_ += timer->interval_;
            // A repeating timer that fell far behind (a sleeping machine) skips
            // the missed beats instead of firing them in a burst.
            if (timer->deadline_ <= now())
                timer->deadline_ = now() + timer->interval_;
            insert(timer);
        } else {
            timer->valid_ = false;
        }
        if (action) {
            action(*timer);
            // Give the closure back unless the timer was invalidated inside it.
            if (timer->valid_ && timer->repeats_ && !timer->action_)
                timer->action_ = std::move(action);
        }
        return true;
    }
    return false;
}

void RunLoop::fireDue(Seconds upTo)
{
    while (fireOne(upTo)) {
    }
    rearmWakeup();
}

std::size_t RunLoop::pendingTimerCount() const
{
    std::size_t n = 0;
    for (const auto& [key, timer] : timers_)
        if (timer->valid_)
            ++n;
    return n;
}

std::optional<Seconds> RunLoop::nextDeadline() const
{
    for (const auto& [key, timer] : timers_)
        if (timer->valid_)
            return timer->deadline_;
    return std::nullopt;
}

void RunLoop::rearmWakeup()
{
    if (wakeup_) {
        g_source_destroy(wakeup_);
        g_source_unref(wakeup_);
        wakeup_ = nullptr;
    }
    if (clock_->isManual())
        return;
    auto next = nextDeadline();
    if (!next)
        return;
    double delay = std::max(0.0, *next - now());
    auto ms = static_cast<guint>(std::min(std::ceil(delay * 1000.0), 24.0 * 3600 * 1000));
    wakeup_ = g_timeout_source_new(ms);
    g_source_set_callback(wakeup_, &RunLoop::onWakeup, this, nullptr);
    g_source_attach(wakeup_, context());
}

int RunLoop::onWakeup(void* self)
{
    auto* loop = static_cast<RunLoop*>(self);
    // The source is one-shot: forget it before firing, since firing re-arms.
    if (loop->wakeup_) {
        g_source_unref(loop->wakeup_);
        loop->wakeup_ = nullptr;
    }
    loop->fireDue(loop->now());
    return G_SOURCE_REMOVE;
}

void RunLoop::post(std::function<void()> task)
{
    bool schedule = false;
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(task));
        if (!postedScheduled_) {
            postedScheduled_ = true;
            schedule = true;
        }
    }
    if (schedule) {
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, &RunLoop::onPosted, this, nullptr);
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }
}

bool RunLoop::hasPostedTasks() const
{
    std::lock_guard lock(postedMutex_);
    return !posted_.empty();
}

int RunLoop::onPosted(void* self)
{
    static_cast<RunLoop*>(self)->drainPosted();
    return G_SOURCE_REMOVE;
}

void RunLoop::drainPosted()
{
    // Run only what was queued before this turn; closures posted meanwhile
    // get the next turn, so a task that re-posts itself cannot starve I/O.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(postedMutex_);
        batch.swap(posted_);
        postedScheduled_ = false;
    }
    bool reschedule = false;
    while (!batch.empty()) {
        auto task = std::move(batch.front());
        batch.pop_front();
        if (task)
            task();
    }
    {
        std::lock_guard lock(postedMutex_);
        reschedule = !posted_.empty() && !postedScheduled_;
    }
    if (reschedule) {
        {
            std::lock_guard lock(postedMutex_);
            postedScheduled_ = true;
        }
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, &RunLoop::onPosted, this, nullptr);
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, Seconds realTimeout)
{
    GMainContext* ctx = context();
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(realTimeout * 1e6);
    // A guard source so that a blocking iteration wakes up at the time-out.
    GSource* guard = g_timeout_source_new(static_cast<guint>(std::max(1.0, realTimeout * 1000.0)));
    g_source_set_callback(guard, [](void*) -> int { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(guard, ctx);
    ++depth_;
    while (!done() && g_get_monotonic_time() < deadline) {
        // Poll at least every 50 ms so a predicate that changes without a GLib
        // event (another thread) is still seen.
        GSource* tick = g_timeout_source_new(50);
        g_source_set_callback(tick, [](void*) -> int { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, ctx);
        g_main_context_iteration(ctx, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    --depth_;
    g_source_destroy(guard);
    g_source_unref(guard);
    return done();
}

void RunLoop::runUntilIdle()
{
    GMainContext* ctx = context();
    // Bounded, so a source that is always ready cannot hang a test.
    for (int i = 0; i < 10000 && g_main_context_iteration(ctx, FALSE); ++i) {
    }
}

void RunLoop::advance(Seconds delta)
{
    auto* manual = manualClock();
    if (!manual) {
        g_warning("RunLoop::advance needs the manual clock");
        return;
    }
    const Seconds target = manual->now() + std::max(0.0, delta);
    runUntilIdle();
    while (fireOne(target))
        runUntilIdle();
    manual->advanceTo(target);
    runUntilIdle();
}

void RunLoop::run()
{
    running_ = true;
    GMainContext* ctx = context();
    while (running_)
        g_main_context_iteration(ctx, TRUE);
}

void RunLoop::quit()
{
    running_ = false;
    g_main_context_wakeup(context());
}

} // namespace tk
