#pragma once

#include "ui/GestureRecognizer.h"
#include "ui/ViewController.h"

#include <memory>

namespace tk {
class PanGestureRecognizer;
class TableView;
class TapGestureRecognizer;
class View;
} // namespace tk

// The window's root screen: the settings drawer at the left, under the main
// screen (the main navigation stack). Dragging the main screen sideways opens
// and closes the drawer; open, the main screen's left edge stands at 0.8 W and
// only the strip at its right stays visible, where a tap closes it. The drawer's
// table ("menu table") and a dimming cover over the drawer follow the main
// screen's movement. W and H are read from tk::Screen at every use.
//
// Hosting: the two screens' views are added to the container's view without
// registering them as child screens, so the container forwards appearance to
// them itself (tk::ViewController rule 5):
//  - the main screen hears only the container's first appearance, so at launch
//    the home screen and the channel page on show get their first will-appear
//    (which starts the first page's pull-down). Later appearance events of the
//    container, as a screen is presented over it and dismissed, are not passed
//    on: they would count as leaving and revisiting the channel page;
//  - the drawer appears when it starts to show: at an open from closed, and
//    when a drag from closed first moves the main screen aside (its login label
//    is then current); it disappears when a close starts, and its did* follow
//    when the animation ends. While the container is off screen the drawer
//    hears nothing of its own movements.
//
// A pan that is cancelled (the touch is lost, or the pan is switched off while
// it runs) makes the same decision as a short drag: it springs back to the
// state it started from and clears the drag distance. Every pan starts from a
// drag distance of 0.
class LeftSlideViewController : public tk::ViewController, public tk::GestureRecognizerDelegate {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Made closed, holding `leftView` (the drawer) and `mainView` (the main
    // navigation stack). Null when either is missing.
    static std::shared_ptr<LeftSlideViewController> initWithLeftView(std::shared_ptr<tk::ViewController> leftView,
                                                                     std::shared_ptr<tk::ViewController> mainView);
    LeftSlideViewController(Passkey, std::shared_ptr<tk::ViewController> leftView,
                            std::shared_ptr<tk::ViewController> mainView);
    ~LeftSlideViewController() override;
    const char* className() const override { return "LeftSlideViewController"; }

    // Animated (0.2 s) open and close.
    void openLeftView();
    void closeLeftView();
    void setPanEnabled(bool enabled);
    bool closed() const { return closed_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Gesture actions.
    void handlePan(tk::PanGestureRecognizer* recognizer);
    void handeTap(tk::TapGestureRecognizer* recognizer);
    // The open-state and closed-state touch set-up of the main view.
    void disableTapButton();
    void removeSingleTap();

    // The pan's delegate admits every touch.
    bool gestureRecognizer(tk::GestureRecognizer& recognizer, const tk::Touch& touch) override;

    tk::ViewController* leftVC() const { return leftVC_.get(); }
    tk::ViewController* mainVC() const { return mainVC_.get(); }
    tk::PanGestureRecognizer* pan() const { return pan_.get(); }
    // Present only while the drawer is open.
    tk::TapGestureRecognizer* sideslipTapGes() const { return sideslipTapGes_.get(); }
    // Null when the drawer has no table.
    tk::TableView* leftTableview() const { return leftTableview_.get(); }
    tk::View* contentView() const { return contentView_.get(); }
    double speedf() const { return speedf_; }
    // The scaled drag distance since it was last cleared.
    double scalef() const { return _scalef; }

private:
    void setUp();
    tk::View* mainView() const;
    // The animated move to the open or the closed place, with the touch set-up.
    void animateDrawer(bool open);
    // Drawer appearance (see above).
    bool isOnShow() const;
    void drawerWillShow();
    void drawerWillHide();
    // The end decision of a pan: toggle when the drag went far enough.
    void decide(bool toggle);

    std::shared_ptr<tk::ViewController> leftVC_;
    std::shared_ptr<tk::ViewController> mainVC_;
    std::shared_ptr<tk::PanGestureRecognizer> pan_;
    std::shared_ptr<tk::TapGestureRecognizer> sideslipTapGes_;
    std::shared_ptr<tk::TableView> leftTableview_;
    std::shared_ptr<tk::View> contentView_;
    double speedf_ = 0.7;
    bool closed_ = true;
    double _scalef = 0;
    // Counts the open and close animations, so that only the latest one ends
    // the drawer's appearance transition.
    unsigned drawerTransition_ = 0;
    // The main screen has had its one forwarded appearance.
    bool mainShown_ = false;
};
