#pragma once

#include "ui/PanGestureRecognizer.h"

#include <functional>

namespace tk {

// A pan that only begins for the drags its owner admits. When the finger has
// moved far enough to begin (beginDistance), `admits` is asked with the
// movement since touch-down in window coordinates and the touch; false makes
// the pan fail, so the touch is left to the other recognisers. The container
// screens use it: the back swipe takes only rightward drags, the page view
// only mostly-horizontal ones.
class DirectionalPanGestureRecognizer : public PanGestureRecognizer {
public:
    using Admit = std::function<bool(Point movement, const Touch& touch)>;

    DirectionalPanGestureRecognizer() = default;
    const char* className() const override { return "DirectionalPanGestureRecognizer"; }

    void setAdmits(Admit admits) { admits_ = std::move(admits); }

protected:
    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void reset() override;

private:
    Admit admits_;
    bool haveStart_ = false;
    Point start_;
};

} // namespace tk
