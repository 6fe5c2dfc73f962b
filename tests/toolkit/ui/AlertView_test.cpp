/*
 * Drives an alert view through a window with a simulated finger, checking what the alert puts in
 * the view tree, how taps on it reach its delegate, and when it leaves. The fixture puts a
 * full-screen button behind everything, so any tap that gets past an alert shows up in behindTaps.
 * An Answers object records each delegate callback as a line of text. Clicks are reported at once,
 * but a dismissal line only appears after the main run loop has advanced by
 * AlertView::dismissDuration, so tests that expect it advance the loop first.
 */
#include "toolkit/ui/ScreenLog.h"

#include "foundation/RunLoop.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace tk;
using test::Lines;

namespace {

// Records delegate callbacks as text in call order; the click line carries the alert's tag so
// tests with several alerts can tell which one answered.
class Answers : public Object, public AlertViewDelegate {
public:
    Lines calls;
    void clickedButtonAtIndex(AlertView& alert, int index) override
    {
        calls.push_back(fmt::format("clicked {} tag {}", index, alert.tag()));
    }
    void didDismissWithButtonIndex(AlertView&, int index) override
    {
        calls.push_back(fmt::format("dismissed {}", index));
    }
};

class AlertTest : public ::testing::Test {
protected:
    std::shared_ptr<Window> window = std::make_shared<Window>();
    // Covers the whole 375 by 667 area, so its tap count shows whether a touch passed through an
    // alert.
    std::shared_ptr<Button> behind = std::make_shared<Button>(Rect{0, 0, 375, 667});
    int behindTaps = 0;
    Answers answers;
    // Declared after window so it is built from a window that already exists, since members
    // initialise in declaration order.
    TouchDriver finger{*window};

    void SetUp() override
    {
        window->makeKeyAndVisible();
        // Counts only completed taps on the backdrop button.
        behind->addAction([this](Control&) { ++behindTaps; }, Control::TouchUpInside);
        window->addSubview(behind);
    }

    // Builds an alert with a title, a message, a cancel title and one other button, with answers
    // as delegate; it is not shown yet.
    std::shared_ptr<AlertView> pushAlert()
    {
        return std::make_shared<AlertView>("推送消息", "您有一条新的推送消息!", &answers, "忽略",
                                           std::vector<std::string>{"查看"});
    }
};

} // namespace

TEST_F(AlertTest, AnAlertIsReadFromTheTreeAndAnsweredByTouch)
{
    auto alert = pushAlert();
    alert->setTag(7);
    alert->show();
    alert.reset(); // the window keeps it

    // After the reset, visibleAlerts is the only handle the test still has, so the rest of the
    // test works through it.
    auto shown = AlertView::visibleAlerts();
    ASSERT_EQ(shown.size(), 1u);
    AlertView& a = *shown.front();
    // Showing puts the alert last among the window's subviews, above the backdrop button, with a
    // frame equal to the window bounds.
    EXPECT_EQ(window->subviews().back().get(), &a);
    EXPECT_EQ(a.frame(), window->bounds());
    EXPECT_EQ(a.titleLabel()->text(), "推送消息");
    EXPECT_TRUE(a.titleLabel()->font().isBold());
    EXPECT_EQ(a.messageLabel()->text(), "您有一条新的推送消息!");
    EXPECT_EQ(a.numberOfButtons(), 2);
    // The cancel title takes index 0 and the other titles follow, so "查看" is index 1.
    EXPECT_EQ(a.cancelButtonIndex(), 0);
    EXPECT_EQ(a.buttonAtIndex(0)->currentTitle(), "忽略");
    EXPECT_EQ(a.buttonAtIndex(1)->currentTitle(), "查看");
    // Two buttons side by side, cancel on the left, inside a centred panel.
    Rect panel = a.panel()->frameInWindow();
    EXPECT_NEAR(panel.midX(), window->bounds().midX(), 0.5);
    EXPECT_NEAR(panel.midY(), window->bounds().midY(), 0.5);
    EXPECT_LT(a.buttonAtIndex(0)->frameInWindow().x(), a.buttonAtIndex(1)->frameInWindow().x());
    EXPECT_EQ(a.buttonAtIndex(0)->frameInWindow().y(), a.buttonAtIndex(1)->frameInWindow().y());

    // A tap outside the panel reaches nothing behind the alert.
    finger.tap(Point{10, 10});
    EXPECT_EQ(behindTaps, 0);
    EXPECT_TRUE(answers.calls.empty());

    // tap returns the view that received the touch; the click is reported at once, and the alert
    // is already gone from visibleAlerts before the fade ends.
    EXPECT_EQ(finger.tap(*a.buttonAtIndex(1)), a.buttonAtIndex(1));
    EXPECT_EQ(answers.calls, (Lines{"clicked 1 tag 7"}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    // Only after the dismiss duration does the delegate hear the dismissal with the same index,
    // and the alert leaves the window so the backdrop can be hit again.
    RunLoop::main().advance(AlertView::dismissDuration);
    EXPECT_EQ(answers.calls, (Lines{"clicked 1 tag 7", "dismissed 1"}));
    EXPECT_EQ(window->subviews().back(), behind);
    finger.tap(Point{10, 10});
    EXPECT_EQ(behindTaps, 1);
}

TEST_F(AlertTest, StackedAlertsAreAnsweredNewestFirst)
{
    auto first = pushAlert();
    first->setTag(1);
    auto second = pushAlert();
    second->setTag(2);
    first->show();
    second->show();
    // visibleAlerts lists alerts oldest first, in show order, while the newest sits on top of the
    // window.
    EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<std::shared_ptr<AlertView>>{first, second}));
    EXPECT_EQ(window->subviews().back(), second);

    // The same spot hits the newest alert's button.
    Point ignore = first->buttonAtIndex(0)->frameInWindow().mid();
    // Both alerts share one layout, so the centre of the first alert's cancel button lies under
    // the second alert's cancel button.
    EXPECT_EQ(finger.tap(ignore), second->buttonAtIndex(0));
    // Once clicked, the second alert no longer takes touches, so the same spot now reaches the
    // first.
    finger.tap(ignore);
    EXPECT_EQ(answers.calls, (Lines{"clicked 0 tag 2", "clicked 0 tag 1"}));
    RunLoop::main().advance(AlertView::dismissDuration);
    // One dismiss duration brings both dismissals, giving two click lines and two dismiss lines.
    EXPECT_EQ(answers.calls.size(), 4u);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(AlertTest, AButtonlessMessageBoxClosesOnlyFromCode)
{
    // An empty title and an empty cancel title give no title label and no buttons; with a null
    // delegate no callback is heard.
    auto box = std::make_shared<AlertView>("", "请检查网络", nullptr, "");
    box->show();
    EXPECT_EQ(box->titleLabel(), nullptr);
    EXPECT_EQ(box->numberOfButtons(), 0);
    // -1 marks that there is no cancel button.
    EXPECT_EQ(box->cancelButtonIndex(), -1);
    finger.tap(*box->panel());
    EXPECT_TRUE(box->isVisible());

    // With animated false the removal happens without advancing the loop: the box is hidden and
    // detached at once.
    box->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->superview(), nullptr);
    box->dismissWithClickedButtonIndex(0, false); // already gone

    // From code the delegate hears the dismissal but no click.
    auto alert = pushAlert();
    alert->show();
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(answers.calls, (Lines{"dismissed 0"}));
}

TEST_F(AlertTest, ButtonsAddedLaterAreStackedWithCancelAtTheBottom)
{
    // The empty message gives no message label; the cancel title "确定" takes index 0 and "a" index
    // 1.
    auto alert = std::make_shared<AlertView>("登出", "", &answers, "确定", std::vector<std::string>{"a"});
    // addButtonWithTitle returns the new button's index, appended after the existing ones.
    EXPECT_EQ(alert->addButtonWithTitle("b"), 2);
    // An alpha set before show lets the test check that the show and dismiss fades keep this
    // value.
    alert->setAlpha(0.6);
    alert->show();
    EXPECT_EQ(alert->messageLabel(), nullptr);
    EXPECT_EQ(alert->alpha(), 0.6);
    double y0 = alert->buttonAtIndex(0)->frameInWindow().y();
    double y1 = alert->buttonAtIndex(1)->frameInWindow().y();
    double y2 = alert->buttonAtIndex(2)->frameInWindow().y();
    // With three buttons they stack vertically in index order, except that the cancel button sits
    // below all the others.
    EXPECT_LT(y1, y2);
    EXPECT_LT(y2, y0);
    finger.tap(*alert->buttonAtIndex(2));
    EXPECT_EQ(answers.calls, (Lines{"clicked 2 tag 0"}));
    RunLoop::main().advance(AlertView::dismissDuration);
    EXPECT_EQ(alert->alpha(), 0.6); // its own value survives the fade
}

TEST_F(AlertTest, AlertsStayOverScreensPresentedLater)
{
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    auto alert = pushAlert();
    alert->show();
    auto modal = std::make_shared<ViewController>();
    root->presentViewController(modal, false);
    // A modal presented after the alert still leaves the alert as the last subview, and the
    // modal's view joins the same window.
    EXPECT_EQ(window->subviews().back(), alert);
    EXPECT_EQ(modal->view()->window(), window.get());
}
