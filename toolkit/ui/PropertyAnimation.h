#pragma once

// Internal to the toolkit: one property of one view moving between two values.

#include "foundation/Clock.h"
#include "ui/Animation.h"
#include "ui/Geometry.h"

#include <memory>
#include <variant>

namespace tk {

class AnimationBlock;

using AnimatedValue = std::variant<double, Point, Rect, AffineTransform>;

class PropertyAnimation {
public:
    View* view = nullptr;
    AnimatedProperty property = AnimatedProperty::Center;
    AnimatedValue from;
    AnimatedValue to;
    Seconds start = 0; // after the delay
    Seconds duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::weak_ptr<AnimationBlock> block;

    double timeProgress(Seconds now) const;
    AnimatedValue valueAt(Seconds now) const;
    bool isOver(Seconds now) const { return now >= start + duration; }
};

AnimatedValue interpolate(const AnimatedValue& from, const AnimatedValue& to, double t);

} // namespace tk
