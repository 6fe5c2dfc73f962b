#pragma once

namespace tk {

class ScrollView;

// What a scroll view tells its delegate. Every method is optional: the
// defaults do nothing, so a delegate overrides only what it needs.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;

    // After every change of contentOffset, whatever moved it (a drag, a
    // deceleration or bounce step, an animated or plain setContentOffset).
    virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
    // A drag begins (the pan gesture has begun).
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { (void)scrollView; }
    // The finger lifted. willDecelerate: the content keeps moving on its own
    // (a glide, a bounce back inside the edges or a page snap), and
    // scrollViewDidEndDecelerating follows when it stops.
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate)
    {
        (void)scrollView;
        (void)willDecelerate;
    }
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { (void)scrollView; }
    // An animated setContentOffset reached its target.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { (void)scrollView; }
};

} // namespace tk
