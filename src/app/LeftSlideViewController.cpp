/*
 * Runs a side drawer behind a main screen. Opening slides the main view right until its left edge
 * is at 0.8 W, while the drawer's table grows from 0.8 to full scale and a black overlay on the
 * drawer fades out. A pan on the main view drags it at 0.7 of the finger's speed; on release the
 * drawer toggles or settles back. While it is open, a tap on the main view closes it. The drawer's
 * appearance calls follow its moves and the container's own appearance.
 */
#include "app/LeftSlideViewController.h"

#include "common/UIViewHelpers.h"

#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TapGestureRecognizer.h"

#include <cmath>

using tk::AffineTransform;
using tk::AppearanceState;
using tk::GestureState;
using tk::Point;
using tk::Rect;

namespace {

// The drawer's visible width, 0.8 W, written as the menu's offset from the right.
double panelWidth(double w) { return w + w * -0.2; }

} // namespace

// The object must be owned by a shared pointer for animateDrawer's weak_from_this to work; this
// factory ensures that. A null controller gives null.
std::shared_ptr<LeftSlideViewController>
LeftSlideViewController::initWithLeftView(std::shared_ptr<tk::ViewController> leftView,
                                          std::shared_ptr<tk::ViewController> mainView)
{
    if (!leftView || !mainView)
        return nullptr;
    auto container = std::make_shared<LeftSlideViewController>(Passkey{}, std::move(leftView), std::move(mainView));
    container->setUp();
    return container;
}

LeftSlideViewController::LeftSlideViewController(Passkey, std::shared_ptr<tk::ViewController> leftView,
                                                 std::shared_ptr<tk::ViewController> mainView)
    : leftVC_(std::move(leftView)), mainVC_(std::move(mainView))
{
}

LeftSlideViewController::~LeftSlideViewController() = default;

void LeftSlideViewController::setUp()
{
    speedf_ = 0.7;
    const tk::Size screen = tk::Screen::size();

    pan_ = std::make_shared<tk::PanGestureRecognizer>(this, &LeftSlideViewController::handlePan);
    pan_->setCancelsTouchesInView(true);
    pan_->setDelegate(tk::WeakRef<tk::GestureRecognizerDelegate>(this));
    mainView()->addGestureRecognizer(pan_);

    // Reading the drawer's view runs its own set-up, so its table exists below.
    const auto& drawerView = leftVC_->view();
    // Hidden until the container first appears.
    drawerView->setHidden(true);
    view()->addSubview(drawerView);

    // Overlay over the whole drawer: its alpha runs from 0.9 when closed to 0 when open.
    contentView_ = std::make_shared<tk::View>(drawerView->bounds());
    contentView_->setBackgroundColor(tk::Color::black());
    contentView_->setAlpha(0.5);
    drawerView->addSubview(contentView_);

    // When the drawer holds several tables, the last one found is the one that moves.
    for (const auto& subview : drawerView->subviews())
        if (auto table = std::dynamic_pointer_cast<tk::TableView>(subview))
            leftTableview_ = std::move(table);
    if (leftTableview_) {
        leftTableview_->setBackgroundColor(tk::Color::clear());
        // 0.8 W wide, the drawer's visible part when open, e.g. 300 of a 375-point screen.
        leftTableview_->setFrame(Rect{0, 0, panelWidth(screen.width), screen.height});
    }

    // Added last, so the main view lies over the drawer's view and hides it while closed.
    view()->addSubview(mainVC_->view());
    closed_ = true;
}

tk::View* LeftSlideViewController::mainView() const { return mainVC_->view().get(); }

void LeftSlideViewController::viewDidLoad() { tk::ViewController::viewDidLoad(); }

void LeftSlideViewController::viewWillAppear(bool animated)
{
    tk::ViewController::viewWillAppear(animated);
    leftVC_->view()->setHidden(false);
    // The main screen hears only the container's first appearance, at launch:
    // that starts the first channel page. A screen presented over the
    // container later is no stay on a channel page ending.
    if (!mainShown_) {
        mainShown_ = true;
        mainVC_->beginAppearanceTransition(true, animated);
    }
    // The drawer's screen hears an appearance only while it is open.
    if (!closed_)
        leftVC_->beginAppearanceTransition(true, animated);
}

void LeftSlideViewController::viewDidAppear(bool animated)
{
    tk::ViewController::viewDidAppear(animated);
    if (mainVC_->appearanceState() == AppearanceState::Appearing)
        mainVC_->endAppearanceTransition();
    if (leftVC_->appearanceState() == AppearanceState::Appearing)
        leftVC_->endAppearanceTransition();
}

void LeftSlideViewController::viewWillDisappear(bool animated)
{
    tk::ViewController::viewWillDisappear(animated);
    leftVC_->beginAppearanceTransition(false, animated);
}

void LeftSlideViewController::viewDidDisappear(bool animated)
{
    tk::ViewController::viewDidDisappear(animated);
    if (leftVC_->appearanceState() == AppearanceState::Disappearing)
        leftVC_->endAppearanceTransition();
}

bool LeftSlideViewController::isOnShow() const
{
    return appearanceState() == AppearanceState::Appearing || appearanceState() == AppearanceState::Appeared;
}

void LeftSlideViewController::drawerWillShow()
{
    // A drawer that opens while the container is off screen begins no appearance.
    if (isOnShow())
        leftVC_->beginAppearanceTransition(true, true);
}

void LeftSlideViewController::drawerWillHide() { leftVC_->beginAppearanceTransition(false, true); }

void LeftSlideViewController::animateDrawer(bool open)
{
    if (open)
        drawerWillShow();
    else
        drawerWillHide();
    // Each move takes a new number. A completion whose number is no longer the latest belongs to
    // an interrupted move, and it leaves the transition for the newer move to end.
    const unsigned transition = ++drawerTransition_;
    std::weak_ptr<tk::ViewController> weakSelf = weak_from_this();
    tk::Animation::animate(
        tk::Animation::defaultDuration,
        [this, open] {
            const tk::Size screen = tk::Screen::size();
            const double w = screen.width;
            const double h = screen.height;
            tk::View* main = mainView();
            main->setTransform(AffineTransform::scale(1.0, 1.0));
            // Open puts the main view's centre at 1.3 W, so its left edge is at 0.8 W: 300 on a
            // 375-point screen.
            main->setCenter(open ? Point{w + w / 2 - w * 0.2, h / 2} : Point{w / 2, h / 2});
            // closed_ changes only here, so during a pan it still holds the state from before the
            // drag.
            closed_ = !open;
            if (leftTableview_) {
                // Open centres the table at 0.4 W, so at full scale it spans 0 to 0.8 W; closed
                // puts its centre at x 30, shrunk to 0.8.
                leftTableview_->setCenter(open ? Point{(w - w * 0.2) / 2, h / 2} : Point{30, h / 2});
                leftTableview_->setTransform(open ? AffineTransform::scale(1.0, 1.0) : AffineTransform::scale(0.8, 0.8));
            }
            contentView_->setAlpha(open ? 0 : 0.9);
        },
        [this, weakSelf, transition, open](bool) {
            if (weakSelf.expired() || transition != drawerTransition_)
                return;
            const auto pending = open ? AppearanceState::Appearing : AppearanceState::Disappearing;
            if (leftVC_->appearanceState() == pending)
                leftVC_->endAppearanceTransition();
        });
    // While the drawer is open, the main screen's content takes no touches; only the closing tap
    // does.
    if (open)
        disableTapButton();
}

void LeftSlideViewController::openLeftView() { animateDrawer(true); }

void LeftSlideViewController::closeLeftView()
{
    animateDrawer(false);
    removeSingleTap();
}

void LeftSlideViewController::setPanEnabled(bool enabled)
{
    if (pan_)
        pan_->setEnabled(enabled);
}

void LeftSlideViewController::disableTapButton()
{
    tk::View* main = mainView();
    for (const auto& subview : main->subviews())
        subview->setUserInteractionEnabled(false);
    // Made only once, so repeated opens add no second recognizer.
    if (!sideslipTapGes_) {
        sideslipTapGes_ = std::make_shared<tk::TapGestureRecognizer>(this, &LeftSlideViewController::handeTap);
        sideslipTapGes_->setNumberOfTapsRequired(1);
        sideslipTapGes_->setCancelsTouchesInView(true);
        main->addGestureRecognizer(sideslipTapGes_);
    }
}

void LeftSlideViewController::removeSingleTap()
{
    tk::View* main = mainView();
    for (const auto& subview : main->subviews())
        subview->setUserInteractionEnabled(true);
    if (sideslipTapGes_) {
        main->removeGestureRecognizer(sideslipTapGes_.get());
        sideslipTapGes_.reset();
    }
}

void LeftSlideViewController::handeTap(tk::TapGestureRecognizer* recognizer)
{
    if (closed_ || !recognizer || recognizer->state() != GestureState::Ended)
        return;
    animateDrawer(false);
    _scalef = 0;
    removeSingleTap();
}

void LeftSlideViewController::decide(bool toggle)
{
    // toggle true flips the state. toggle false re-runs the move to the current state, which snaps
    // a dragged view back.
    const bool open = toggle ? closed_ : !closed_;
    if (open)
        openLeftView();
    else
        closeLeftView();
    _scalef = 0;
}

void LeftSlideViewController::handlePan(tk::PanGestureRecognizer* recognizer)
{
    if (!recognizer)
        return;
    const GestureState state = recognizer->state();
    // _scalef sums this pan's scaled drag; e.g. 160 points to the right gives 112.
    if (state == GestureState::Began)
        _scalef = 0;
    if (state == GestureState::Cancelled) {
        // No decision can be taken from a lost touch: go back to where the pan started.
        decide(false);
        return;
    }

    const tk::Size screen = tk::Screen::size();
    const double w = screen.width;
    const double h = screen.height;
    const double panel = w - w * 0.2;
    tk::View* main = mainView();
    // Left edge of the main view: 0 when closed, 0.8 W when open.
    const double x = UIView::x(*main);

    const double t = recognizer->translationInView(view().get()).x;
    _scalef += t * speedf_;

    bool moved = false;
    // At the closed edge pulling left, or at the open edge pushing right, the drag is dropped and
    // the total is cleared.
    if (x <= 0 && _scalef <= 0) {
        _scalef = 0;
    } else if (x >= panel && _scalef >= 0) {
        _scalef = 0;
    } else if (x < 0 || x > panel) {
        // Out of range: the bounds check below brings it back.
    } else {
        double centerX = main->center().x + t * speedf_;
        // A centre left of W/2 would put the left edge below 0, so it is held at W/2.
        if (centerX < w / 2 - 2)
            centerX = w / 2;
        main->setCenter(Point{centerX, main->center().y});
        main->setTransform(AffineTransform::scale(1.0, 1.0));
        // Zeroing the translation makes the next event's t the movement since this one.
        recognizer->setTranslation(Point{0, 0}, view().get());

        // p is how far open, from 0 to 1. E.g. a left edge of 150 with a 300 panel gives p 0.5,
        // table scale 0.9 and overlay alpha 0.45.
        const double p = UIView::x(*main) / panel;
        if (leftTableview_) {
            leftTableview_->setCenter(Point{(panel * 0.5 - 30) * p + 30, h / 2});
            const double scale = 0.8 + (1 - 0.8) * p;
            leftTableview_->setTransform(AffineTransform::scale(scale, scale));
        }
        contentView_->setAlpha(0.9 - 0.9 * p);
        if (UIView::x(*main) > 0)
            drawerWillShow();
        moved = true;
    }

    // An edge left out of range snaps fully closed (below 0) or fully open (beyond 0.8 W).
    if (!moved) {
        if (x < 0) {
            closeLeftView();
            _scalef = 0;
        } else if (x > panel) {
            openLeftView();
            _scalef = 0;
        }
    }

    // On release, a total drag above 0.4 W minus 40 toggles in either direction. With W 375 the
    // limit is 110, so the 112 above opens a closed drawer; a shorter drag settles back.
    if (state == GestureState::Ended)
        decide(std::fabs(_scalef) > panel * 0.5 - 40);
}

// The pan's delegate accepts every touch, so a drag may start anywhere on the main view.
bool LeftSlideViewController::gestureRecognizer(tk::GestureRecognizer&, const tk::Touch&) { return true; }
