#pragma once

#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

class DirectionalPanGestureRecognizer;
class PageViewController;
class PanGestureRecognizer;

enum class PageViewControllerNavigationDirection { Forward, Reverse };

// Where the neighbours of the page on show come from. Null means no page.
class PageViewControllerDataSource {
public:
    virtual ~PageViewControllerDataSource() = default;
    virtual std::shared_ptr<ViewController> viewControllerBeforeViewController(PageViewController& pageView,
                                                                               ViewController& page) = 0;
    virtual std::shared_ptr<ViewController> viewControllerAfterViewController(PageViewController& pageView,
                                                                              ViewController& page) = 0;
};

class PageViewControllerDelegate {
public:
    virtual ~PageViewControllerDelegate() = default;
    // After a user's swipe has settled (see PageViewController).
    virtual void didFinishAnimating(PageViewController& pageView, bool finished,
                                    const std::vector<std::shared_ptr<ViewController>>& previousViewControllers,
                                    bool transitionCompleted)
    {
        (void)pageView;
        (void)finished;
        (void)previousViewControllers;
        (void)transitionCompleted;
    }
};

// Horizontal pages, one on show, in the scroll style: the user drags the page
// sideways and its neighbour comes in beside it.
//
//  - The page on show is a child view controller, and so is a neighbour while
//    it is on screen during a swipe or a switch; a page that has gone off
//    screen leaves the children. A page's view loads when the page is first
//    needed: when it is set, or when a drag first moves towards it.
//  - The data source is asked only about the page on show: when a drag is
//    about to begin, about the side it moves towards, and about the other side
//    if the drag turns back past its start; once per side per drag. Nothing is
//    fetched ahead.
//  - A swipe: a pan on the page view's view that begins only for drags more
//    horizontal than vertical and towards a side that has a page. A drag
//    towards no page (rightward on the first page) does not begin, so the
//    touch is left to the recognisers around the page view (a side menu's
//    pan); deeper recognisers (a carousel inside a page) see each move first.
//    The page follows the finger; turned back towards a side with no page it
//    moves a third as far. Released more than half the width over, or flicked
//    faster than 300 points per second towards the neighbour (the rules of a
//    paging scroll view), it completes: the neighbour slides in
//    (transitionDuration, 0.3 s, ease-out, on the run loop's clock);
//    otherwise it springs back.
//  - Appearance (ViewController.h): a completed swipe sends the old page
//    will disappear and the new page will appear when the finger lifts, and
//    the did* when it has settled; a swipe that springs back sends nothing.
//    setViewControllers does the same (at once when not animated).
//  - The delegate's didFinishAnimating is told only after a user's swipe
//    that offered a neighbour page: (finished YES, [the page shown before],
//    completed YES) when it went through, (finished YES, [that page],
//    completed NO) when it sprang back. A swipe cut short by setViewControllers
//    reports finished NO. setViewControllers never tells the delegate.
//  - setViewControllers takes the first controller as the page on show; the
//    model changes at once (viewControllers reads it right after the call).
//    Animated, the new page slides in from the right (forward) or the left
//    (reverse). A transition still running is completed at once first. The
//    completion runs when the transition ends (the next run-loop turn when
//    not animated), with finished NO if a later transition cut it short.
class PageViewController : public ViewController {
public:
    PageViewController();
    ~PageViewController() override;
    const char* className() const override { return "PageViewController"; }

    using Completion = std::function<void(bool finished)>;
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            PageViewControllerNavigationDirection direction, bool animated,
                            Completion completion = nullptr);
    // The page on show (one), or empty before the first set.
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return current_; }

    PageViewControllerDataSource* dataSource() const { return dataSource_.get(); }
    void setDataSource(WeakRef<PageViewControllerDataSource> source) { dataSource_ = std::move(source); }
    PageViewControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(WeakRef<PageViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    PanGestureRecognizer* panGestureRecognizer();

    static constexpr double swipeVelocity = 300;
    static constexpr double swipeDistance = 0.5;

protected:
    void loadView() override;
    std::vector<ViewController*> childViewControllersForAppearance() const override;

private:
    struct Drag;
    struct Running;
    ViewController* page() const { return current_.empty() ? nullptr : current_.front().get(); }
    bool admitDrag(int side);
    void handlePan(PanGestureRecognizer* pan);
    void dragTo(double dx);
    void release(bool ended, double dx, double velocity);
    void abandonDrag();
    void finishRunning();
    void run(const std::shared_ptr<Running>& running, const std::function<void()>& changes);
    void complete(std::shared_ptr<Running> running, bool finished, bool deferCallbacks);
    void settle();
    void layoutPages();
    std::shared_ptr<ViewController> neighbour(int side);

    std::vector<std::shared_ptr<ViewController>> current_;
    WeakRef<PageViewControllerDataSource> dataSource_;
    WeakRef<PageViewControllerDelegate> delegate_;
    std::shared_ptr<DirectionalPanGestureRecognizer> pan_;
    std::unique_ptr<Drag> drag_;
    std::shared_ptr<Running> running_;
};

} // namespace tk
