#pragma once

#include "foundation/Clock.h"
#include "ui/GestureRecognizer.h"

namespace tk {

// Recognises a quick stroke in one of the allowed directions: the finger must
// travel at least `minimumDistance` (50 points) along the direction, with the
// sideways drift at most half of that travel, within `maximumDuration` (0.5 s)
// of touching down. It recognises (Ended) at the move that reaches the
// distance; a stroke that is too slow, or that lifts short, fails.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    enum Direction : unsigned { Right = 1, Left = 2, Up = 4, Down = 8 };

    using GestureRecognizer::GestureRecognizer;
    const char* className() const override { return "SwipeGestureRecognizer"; }

    static constexpr double minimumDistance = 50;
    static constexpr Seconds maximumDuration = 0.5;

    // A mask of Direction values; Right by default.
    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

protected:
    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void touchCancelled(const Touch& touch) override;
    void reset() override;

private:
    void evaluate(Point location, Seconds time);
    unsigned direction_ = Right;
    int touchesRequired_ = 1;
    bool started_ = false;
    Point start_;
    Seconds startTime_ = 0;
};

} // namespace tk
