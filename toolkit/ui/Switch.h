#pragma once

#include "ui/Control.h"

namespace tk {

// An on/off switch, 51 × 31 points by default. A user's tap that lifts inside
// flips it and sends ValueChanged; setOn never sends anything. The flip's
// animation is the host's to draw (isOn is the model value).
class Switch : public Control {
public:
    static constexpr Size defaultSize{51, 31};

    Switch();
    explicit Switch(const Rect& frame);
    const char* className() const override { return "Switch"; }

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);

    std::optional<Color> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> color);

    Size sizeThatFits(Size size) const override;
    void describe(ViewDescription& description) const override;

protected:
    void didTouchUpInside() override;

private:
    bool on_ = false;
    std::optional<Color> onTint_;
};

} // namespace tk
