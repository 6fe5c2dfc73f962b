#pragma once

// Time as the toolkit sees it. Every timer, delayed call and animation is
// scheduled on the run loop's clock: the system clock in the app, a manual
// clock in tests, where time moves only when the test advances it.

namespace tk {

// Durations and monotonic instants, in seconds.
using Seconds = double;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time, for deadlines and animation progress.
    virtual Seconds now() const = 0;
    // Wall-clock time as Unix seconds (with fraction), for "now" as a date.
    virtual double unixTime() const = 0;
    virtual bool isManual() const { return false; }
};

class SystemClock final : public Clock {
public:
    Seconds now() const override;
    double unixTime() const override;
};

// Starts at monotonic 0 and at the given Unix time; both move together, and
// only through advanceTo().
class ManualClock final : public Clock {
public:
    explicit ManualClock(double unixStart = 1'765'000'000.0) : unixStart_(unixStart) {}
    Seconds now() const override { return now_; }
    double unixTime() const override { return unixStart_ + now_; }
    bool isManual() const override { return true; }
    void advanceTo(Seconds t) { if (t > now_) now_ = t; }
    void setUnixTime(double unix) { unixStart_ = unix - now_; }

private:
    Seconds now_ = 0;
    double unixStart_;
};

} // namespace tk
