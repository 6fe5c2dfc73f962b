#pragma once

#include "ui/NavigationBar.h"
#include "ui/ViewController.h"

#include <map>
#include <memory>
#include <vector>

namespace tk {

class DirectionalPanGestureRecognizer;
class PanGestureRecognizer;

// A stack of screens, made with its root. Its view holds one persistent
// direct subview, containerView(), that fills it; the top screen's view fills
// that container. So switching off the touches of the navigation view's direct
// subviews also covers every screen pushed or popped later.
//
// Push and pop (appearance: ViewController.h):
//  - Animated: a horizontal slide of transitionDuration (0.3 s) on the run
//    loop's clock: a push slides the new screen in from the right over the
//    covered one, which drifts a third of the width to the left; a pop slides
//    the top screen out to the right and the uncovered one back in.
//  - The stack changes at once (viewControllers, topViewController and the
//    popped screen's navigationController read the new values right after
//    the call). A push or pop asked for while a transition runs applies at
//    once to the stack and animates from what is on show; a screen's view
//    leaves the container when no running transition moves it any more and
//    it is not the top.
//  - A pop at the root does nothing (returns null); pushing a screen that is
//    already in a stack or inside another container does nothing (logged).
//
// The back swipe (interactivePopGestureRecognizer): a pan on the navigation
// view that takes only rightward drags (more rightward than vertical at the
// moment the pan begins), starting anywhere on a pushed screen, never at the
// root. While the finger moves the top screen follows it and the screen below
// shows beside it; released more than half the width to the right, or flicked
// right faster than 500 points per second, it pops animated (as
// popViewControllerAnimated(true), from where the finger left the screens;
// appearance is sent then); otherwise the screens spring back and no
// appearance is sent. No back action of the screen runs. Its delegate is
// only recorded by the toolkit (the default answers apply).
//
// Which gesture wins: the back swipe sits on the navigation view, above every
// screen's own recognisers, so deeper recognisers see each move first. A
// leftward drag never begins the back swipe, so a table row's swipe-to-delete
// and a screen's own left swipe keep their leftward drags; a rightward drag
// is the back swipe's unless a deeper recogniser takes rightward drags too.
class NavigationController : public ViewController {
public:
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;
    const char* className() const override { return "NavigationController"; }

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The popped screen, or null at the root.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The popped screens, bottom first; empty at the root.
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }

    // Recorded only: the toolkit draws no navigation bar.
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false)
    {
        (void)animated;
        barHidden_ = hidden;
    }
    NavigationBar& navigationBar() { return bar_; }

    PanGestureRecognizer* interactivePopGestureRecognizer();
    // The persistent direct subview that holds the screens (loads the view).
    View* containerView();

    // Velocity (points per second) and share of the width past which a
    // released back swipe pops.
    static constexpr double backSwipeVelocity = 500;
    static constexpr double backSwipeDistance = 0.5;

protected:
    void loadView() override;
    std::vector<ViewController*> childViewControllersForAppearance() const override;

private:
    enum class Kind { Push, Pop };
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, Kind kind,
                    bool animated, std::vector<std::shared_ptr<ViewController>> released);
    void settle();
    void layoutContent();
    void handleBackSwipe(PanGestureRecognizer* pan);
    void followFinger(PanGestureRecognizer& pan);
    void cancelBackSwipe();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<View> container_;
    std::shared_ptr<DirectionalPanGestureRecognizer> backSwipe_;
    // Views that running transitions still move, with how many of them do.
    std::map<const View*, int> moving_;
    // The screens under the finger during a back swipe.
    std::shared_ptr<ViewController> swipeTop_;
    std::shared_ptr<ViewController> swipeBelow_;
    bool barHidden_ = false;
    NavigationBar bar_;
};

} // namespace tk
