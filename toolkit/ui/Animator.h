#pragma once

// Internal to the toolkit: the bookkeeping behind Animation's blocks.

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/PropertyAnimation.h"

#include <memory>
#include <vector>

namespace tk {

class AnimationBlock {
public:
    Animation::Options options;
    Animation::Completion completion;
    bool animates = false;   // duration > 0 and not a performWithoutAnimation scope
    bool open = true;        // its changes block is still running
    bool interrupted = false;
    bool done = false;
    std::size_t started = 0; // property animations it started
    std::size_t lost = 0;    // of which another took over
    TimerRef timer;
    std::vector<std::weak_ptr<PropertyAnimation>> animations;
};

class Animator {
public:
    static Animator& shared();

    void begin(const Animation::Options& options, Animation::Completion completion, bool animates);
    void end();
    // Called by a view before it changes an animatable property's model value.
    void willChange(View& view, AnimatedProperty property, const AnimatedValue& presented, const AnimatedValue& next,
                    bool differs);
    std::shared_ptr<AnimationBlock> current() const;
    std::vector<std::shared_ptr<AnimationBlock>> pending() const;

private:
    void finish(const std::shared_ptr<AnimationBlock>& block, bool finished);
    void loseOne(const std::shared_ptr<AnimationBlock>& block);

    std::vector<std::shared_ptr<AnimationBlock>> stack_;
    std::vector<std::shared_ptr<AnimationBlock>> blocks_;
};

} // namespace tk
