#pragma once

#include "foundation/Clock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace tk {

class RunLoop;

// A scheduled call on the run loop's clock. The loop keeps the timer (and the
// closure, with whatever it captured) alive until it has fired for the last
// time or is invalidated; holders of a TimerRef may invalidate it at any time.
class Timer {
public:
    void invalidate();
    bool isValid() const { return valid_; }
    bool repeats() const { return interval_ > 0 && repeats_; }
    Seconds fireTime() const { return deadline_; }

private:
    friend class RunLoop;
    Seconds deadline_ = 0;
    Seconds interval_ = 0;
    bool repeats_ = false;
    bool valid_ = true;
    std::uint64_t sequence_ = 0;
    std::function<void(Timer&)> action_;
};
using TimerRef = std::shared_ptr<Timer>;

// The main loop. Everything of ours runs on the thread that owns the GLib
// default main context; libsoup and WebKit call back there too.
//
// Event sources, and the order guarantees:
//  - post(): closures from any thread, run on the main thread in FIFO order,
//    never inside the call that posted them.
//  - timers: fire in deadline order (ties in scheduling order) on the clock.
//    With the system clock a GLib timeout wakes the loop at the next deadline.
//    With a manual clock nothing fires until advance() moves time.
//  - GLib sources of others (sockets of libsoup, WebKit's IPC): dispatched
//    whenever the GLib context is iterated (run(), runUntil(), runUntilIdle(),
//    advance()).
class RunLoop {
public:
    static RunLoop& main();

    // Switches to a fresh manual clock (tests). Pending timers are dropped.
    void useManualClock(double unixStart = 1'765'000'000.0);
    void useSystemClock();
    Clock& clock() { return *clock_; }
    ManualClock* manualClock();
    Seconds now() const { return clock_->now(); }
    double unixTime() const { return clock_->unixTime(); }

    // Schedules `action` after `delay` seconds; with `repeats` it fires every
    // `delay` seconds until invalidated (a repeating delay must be > 0).
    TimerRef scheduleTimer(Seconds delay, bool repeats, std::function<void(Timer&)> action);
    TimerRef after(Seconds delay, std::function<void()> action);

    // Thread-safe. The closure runs later on the main thread.
    void post(std::function<void()> task);

    // Iterates the GLib context (blocking for I/O) until `done` is true or
    // `realTimeout` seconds of real time have passed; returns `done()`. With the
    // system clock, timers fire as they fall due meanwhile.
    bool runUntil(const std::function<bool()>& done, Seconds realTimeout);
    // Dispatches everything that is ready now (posted closures, ready I/O)
    // without waiting and without moving the clock.
    void runUntilIdle();
    // Manual clock only: moves time forward by `delta`, firing every timer
    // that falls due, in deadline order, with the clock set to each timer's
    // deadline while it runs; ready work is dispatched between timers.
    void advance(Seconds delta);

    // The app's loop: runs until quit().
    void run();
    void quit();

    std::size_t pendingTimerCount() const;
    std::optional<Seconds> nextDeadline() const;
    bool hasPostedTasks() const;

    GMainContext* context() const;

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    RunLoop();
    ~RunLoop();
    void insert(const TimerRef& timer);
    void fireDue(Seconds upTo);
    bool fireOne(Seconds upTo);
    void rearmWakeup();
    void drainPosted();
    static int onWakeup(void* self);
    static int onPosted(void* self);

    std::unique_ptr<Clock> clock_;
    std::multimap<std::pair<Seconds, std::uint64_t>, TimerRef> timers_;
    std::uint64_t nextSequence_ = 0;
    GSource* wakeup_ = nullptr;
    bool running_ = false;
    int depth_ = 0;

    mutable std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    bool postedScheduled_ = false;
};

} // namespace tk
