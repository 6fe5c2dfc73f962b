/*
 * Implements block animations. Animation's static calls open a block on the shared Animator's
 * stack, run the changes and close it. While a block is open, views report property changes
 * through willChange, which creates a PropertyAnimation from the presented value to the new one
 * and counts a loss against any older block it replaces. Closing a block either drops it, posts
 * its completion for the next run-loop turn, or sets a timer for delay plus duration; finish then
 * removes the block's still-current animations from their views and runs the completion once.
 * Presented values come from valueAt, which eases time progress along a cubic curve and blends the
 * two values.
 */
#include "ui/Animation.h"

#include "foundation/RunLoop.h"
#include "ui/Animator.h"
#include "ui/ImageView.h"

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

// A cubic Bézier timing curve from (0,0) to (1,1) with control points
// (x1,y1) and (x2,y2), solved for x by Newton's method then bisection.
double bezier(double x1, double y1, double x2, double y2, double x)
{
    // x or y of the curve at parameter t with endpoints fixed at 0 and 1; slope is its derivative
    // in t.
    auto coord = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    auto slope = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    };
    // Newton's method from t = x for at most 8 steps, returning once x(t) is within 1e-9; a
    // near-flat slope stops it before dividing by almost zero.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double err = coord(x1, x2, t) - x;
        if (std::abs(err) < 1e-9)
            return coord(y1, y2, t);
        double d = slope(x1, x2, t);
        if (std::abs(d) < 1e-9)
            break;
        t -= err / d;
    }
    // Fallback bisection on [0, 1], whose first probe is t = x rather than the midpoint; it
    // assumes x(t) rises with t, and 60 halvings shrink the interval far below the tolerance.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 60; ++i) {
        double v = coord(x1, x2, t);
        if (std::abs(v - x) < 1e-12)
            break;
        (v < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return coord(y1, y2, t);
}

} // namespace

double Animation::ease(AnimationCurve curve, double t)
{
    // Times outside 0..1 are clamped, and the exact ends return as they are, skipping the solver;
    // Linear returns t unchanged.
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0 || t == 1)
        return t;
    switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut: return bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut: return bezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

double PropertyAnimation::timeProgress(Seconds now) const
{
    if (duration <= 0)
        return 1;
    return std::clamp((now - start) / duration, 0.0, 1.0);
}

// Values of different kinds cannot be blended, so the target is returned at once; otherwise each
// component is blended linearly, and anything not a number, point or rect is read as a transform.
AnimatedValue interpolate(const AnimatedValue& from, const AnimatedValue& to, double t)
{
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    if (from.index() != to.index())
        return to;
    if (auto* a = std::get_if<double>(&from))
        return lerp(*a, std::get<double>(to));
    if (auto* p = std::get_if<Point>(&from)) {
        const auto& q = std::get<Point>(to);
        return Point{lerp(p->x, q.x), lerp(p->y, q.y)};
    }
    if (auto* r = std::get_if<Rect>(&from)) {
        const auto& s = std::get<Rect>(to);
        return Rect(lerp(r->x(), s.x()), lerp(r->y(), s.y()), lerp(r->width(), s.width()),
                    lerp(r->height(), s.height()));
    }
    const auto& m = std::get<AffineTransform>(from);
    const auto& n = std::get<AffineTransform>(to);
    return AffineTransform{lerp(m.a, n.a), lerp(m.b, n.b), lerp(m.c, n.c), lerp(m.d, n.d), lerp(m.tx, n.tx),
                           lerp(m.ty, n.ty)};
}

AnimatedValue PropertyAnimation::valueAt(Seconds now) const
{
    // The eased fraction, not the raw time fraction, drives the blend.
    return interpolate(from, to, Animation::ease(curve, timeProgress(now)));
}

Animator& Animator::shared()
{
    static Animator animator;
    return animator;
}

std::shared_ptr<AnimationBlock> Animator::current() const
{
    return stack_.empty() ? nullptr : stack_.back();
}

std::vector<std::shared_ptr<AnimationBlock>> Animator::pending() const
{
    return blocks_;
}

// Pushed here and popped by end, so nested blocks give each change to the innermost; animates is
// false for zero durations and for performWithoutAnimation scopes.
void Animator::begin(const Animation::Options& options, Animation::Completion completion, bool animates)
{
    auto block = std::make_shared<AnimationBlock>();
    block->options = options;
    block->completion = std::move(completion);
    block->animates = animates;
    stack_.push_back(block);
}

// An unmatched end is ignored. A non-animating block with no completion needs no tracking; every
// other block stays in blocks_ until finish, which is what pendingBlockCount counts.
void Animator::end()
{
    if (stack_.empty())
        return;
    auto block = stack_.back();
    stack_.pop_back();
    block->open = false;
    if (!block->completion && !block->animates)
        return;
    blocks_.push_back(block);
    // Posted calls and timers hold only weak references; blocks_ keeps the block alive until
    // finish erases it.
    std::weak_ptr<AnimationBlock> weak = block;
    // A non-animating block with a completion completes on the next turn with finished = true,
    // never inside animate().
    if (!block->animates) {
        RunLoop::main().post([this, weak] {
            if (auto b = weak.lock())
                finish(b, true);
        });
        return;
    }
    // If nested blocks took over every animation it started while it was open, loseOne returned
    // early then, so it runs now to post the unfinished completion.
    if (block->started > 0 && block->lost == block->started) {
        // Everything it animated was taken over while it was being built.
        loseOne(block);
        return;
    }
    // finished is false when any of its animations was taken over, even if others ran to their
    // end.
    block->timer = RunLoop::main().after(block->options.delay + block->options.duration, [this, weak] {
        if (auto b = weak.lock())
            finish(b, !b->interrupted);
    });
}

void Animator::finish(const std::shared_ptr<AnimationBlock>& block, bool finished)
{
    // done makes finish run once whether the timer or a posted call comes first; the timer is
    // invalidated so it cannot fire later.
    if (block->done)
        return;
    block->done = true;
    if (block->timer)
        block->timer->invalidate();
    // What is left of its animations has reached its end: the presented values
    // are the model values again.
    for (auto& weak : block->animations) {
        if (auto anim = weak.lock()) {
            // Only an animation its view still holds is dropped, so one a later block took over
            // stays on the view.
            if (anim->view && anim->view->animationFor(anim->property) == anim.get())
                anim->view->dropAnimation(anim->property);
        }
    }
    std::erase(blocks_, block);
    if (block->completion) {
        // Moved out before the call, so it runs once and may start new animations.
        auto completion = std::move(block->completion);
        completion(finished);
    }
}

// Always marks the block interrupted, but schedules completion only once the block is closed, not
// done, and has lost every animation it started.
void Animator::loseOne(const std::shared_ptr<AnimationBlock>& block)
{
    block->interrupted = true;
    if (block->open || block->done || block->lost < block->started)
        return;
    // Nothing of it is left to run: complete on the next turn, unfinished.
    if (block->timer)
        block->timer->invalidate();
    std::weak_ptr<AnimationBlock> weak = block;
    RunLoop::main().post([this, weak] {
        if (auto b = weak.lock())
            finish(b, false);
    });
}

void Animator::willChange(View& view, AnimatedProperty property, const AnimatedValue& presented,
                          const AnimatedValue& next, bool differs)
{
    auto block = current();
    const PropertyAnimation* existing = view.animationFor(property);
    std::shared_ptr<AnimationBlock> previousBlock = existing ? existing->block.lock() : nullptr;

    // Inside an animating block the property always gets a new animation, even to an unchanged
    // value. When the same block animates a property twice, the loss is counted but the block is
    // not marked interrupted.
    if (block && block->animates) {
        auto anim = std::make_shared<PropertyAnimation>();
        anim->view = &view;
        anim->property = property;
        anim->from = presented;
        anim->to = next;
        anim->start = RunLoop::main().now() + block->options.delay;
        anim->duration = block->options.duration;
        anim->curve = block->options.curve;
        anim->block = block;
        block->animations.push_back(anim);
        ++block->started;
        view.setAnimation(property, anim);
        if (previousBlock && !previousBlock->done) {
            ++previousBlock->lost;
            if (previousBlock != block)
                loseOne(previousBlock);
        }
        return;
    }
    // Outside an animating block, setting the value already in place leaves a running animation
    // alone; a different value stops it and counts a loss against its block.
    if (!existing || !differs)
        return;
    view.dropAnimation(property);
    if (previousBlock && !previousBlock->done) {
        ++previousBlock->lost;
        loseOne(previousBlock);
    }
}

void Animation::animate(Seconds duration, const std::function<void()>& changes, Completion completion)
{
    Options options;
    options.duration = duration;
    animate(options, changes, std::move(completion));
}

void Animation::animate(const Options& options, const std::function<void()>& changes, Completion completion)
{
    auto& animator = Animator::shared();
    // animates is true only for a positive duration; a zero duration still registers the
    // completion.
    animator.begin(options, std::move(completion), options.duration > 0);
    if (changes)
        changes();
    animator.end();
}

void Animation::performWithoutAnimation(const std::function<void()>& changes)
{
    auto& animator = Animator::shared();
    // A non-animating block on top of the stack makes willChange skip the animating branch, even
    // inside an outer animate().
    animator.begin(Options{0, 0, AnimationCurve::Linear}, nullptr, false);
    if (changes)
        changes();
    animator.end();
}

std::optional<Animation::Options> Animation::currentOptions()
{
    auto block = Animator::shared().current();
    if (!block || !block->animates)
        return std::nullopt;
    return block->options;
}

// Lists only animations still installed on their view and not yet over, in block order; replaced
// ones are skipped.
std::vector<Animation::Running> Animation::running()
{
    std::vector<Running> list;
    Seconds now = RunLoop::main().now();
    for (const auto& block : Animator::shared().pending()) {
        for (const auto& weak : block->animations) {
            auto anim = weak.lock();
            if (!anim || !anim->view || anim->view->animationFor(anim->property) != anim.get())
                continue;
            if (anim->isOver(now))
                continue;
            list.push_back({anim->view, anim->property, anim->start, anim->duration, anim->curve,
                            anim->timeProgress(now)});
        }
    }
    return list;
}

std::size_t Animation::runningCount()
{
    return running().size();
}

std::size_t Animation::pendingBlockCount()
{
    return Animator::shared().pending().size();
}

bool Animation::isAnimatingAnything()
{
    return runningCount() > 0 || ImageView::anyAnimatingInWindow();
}

} // namespace tk
