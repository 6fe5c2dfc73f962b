#pragma once

#include "foundation/Clock.h"
#include "ui/GestureRecognizer.h"

#include <deque>

namespace tk {

// Recognises a drag. It begins once the finger has moved more than
// `beginDistance` (10 points, the tap slop, so a touch is either a tap or a
// pan) from where it touched down; every later move reports Changed, the lift
// Ended, a cancelled touch Cancelled. A touch that lifts before moving that
// far fails it.
//
// Translation counts from the touch-down point (so the 10 points before the
// pan began are included), or from the last setTranslation. It is kept in
// window coordinates and read in a view's coordinates through that view's
// current scale: a view that moves while being dragged reads consistent values.
// Outside a gesture (Possible, Failed) translation and velocity read zero.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    const char* className() const override { return "PanGestureRecognizer"; }

    static constexpr double beginDistance = 10;

    // In `view`'s coordinates (nullptr: the window's).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second in `view`'s coordinates, over the last 0.1 s of moves.
    Point velocityInView(const View* view) const;

    int minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(int n) { minTouches_ = n < 1 ? 1 : n; }
    int maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(int n) { maxTouches_ = n < 1 ? 1 : n; }

protected:
    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void touchCancelled(const Touch& touch) override;
    void reset() override;

private:
    bool active() const;
    Point linearFromWindow(Point windowVector, const View* view) const;
    int minTouches_ = 1;
    int maxTouches_ = 1000;
    Point downPoint_;    // window coordinates
    Point anchor_;       // window point that counts as zero translation
    Point current_;      // window coordinates
    struct Sample {
        Seconds time;
        Point location;
    };
    std::deque<Sample> samples_;
};

} // namespace tk
