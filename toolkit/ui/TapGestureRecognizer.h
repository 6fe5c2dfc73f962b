#pragma once

#include "ui/GestureRecognizer.h"

namespace tk {

class Timer;

// Recognises a tap: the required number of fingers down and up again, each
// staying within `allowableMovement` (10 points) of where it touched down.
// It recognises (state Ended, actions sent) when the last finger lifts. A
// touch that moves farther fails it, so a drag is never a tap. With
// numberOfTapsRequired > 1 the next tap must touch down within 0.35 s of the
// previous lift and within the same slop of the first touch-down; otherwise the
// recogniser fails when that time runs out (on the run loop's clock).
// A tap yields to controls: see Window.h.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    const char* className() const override { return "TapGestureRecognizer"; }

    static constexpr double allowableMovement = 10;
    static constexpr double multiTapInterval = 0.35;

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps < 1 ? 1 : taps; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

protected:
    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void touchCancelled(const Touch& touch) override;
    void reset() override;
    bool yieldsToControls() const override { return true; }

private:
    void armTimeout();
    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int tapsDone_ = 0;
    std::size_t maxTouches_ = 0;
    bool haveStart_ = false;
    Point start_;
    std::shared_ptr<Timer> timeout_;
};

} // namespace tk
