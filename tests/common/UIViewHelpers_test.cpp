/*
 * Tests for the UIView helper functions. They cover frame getters and setters on tk::View, picking
 * the subview that lies furthest along an axis, and detaching every subview. They also cover
 * showAlertView, which puts its alert up later on the main run loop rather than inside the call.
 * The alert tests make a window key so the alerts have somewhere to appear, and they read them
 * back through AlertView::visibleAlerts.
 */
#include "common/UIViewHelpers.h"

#include "foundation/RunLoop.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/TouchDriver.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::shared_ptr<tk::View> viewAt(const tk::Rect& frame) { return std::make_shared<tk::View>(frame); }

// From frame {10, 20, 30, 40}: right = 10 + 30 = 40, bottom = 20 + 40 = 60, centerX = 10 + 30 / 2
// = 25 and centerY = 20 + 40 / 2 = 40.
TEST(UIViewFrameTest, GettersReadTheFrameAndTheCentre)
{
    auto view = viewAt({10, 20, 30, 40});
    EXPECT_EQ(UIView::x(*view), 10);
    EXPECT_EQ(UIView::y(*view), 20);
    EXPECT_EQ(UIView::width(*view), 30);
    EXPECT_EQ(UIView::height(*view), 40);
    EXPECT_EQ(UIView::origin(*view), (tk::Point{10, 20}));
    EXPECT_EQ(UIView::size(*view), (tk::Size{30, 40}));
    EXPECT_EQ(UIView::right(*view), 40);
    EXPECT_EQ(UIView::bottom(*view), 60);
    EXPECT_EQ(UIView::centerX(*view), 25);
    EXPECT_EQ(UIView::centerY(*view), 40);
}

// Each case starts from a fresh view so setters never build on each other. The edge and centre
// setters move the origin and keep the size: setRight(300) gives x = 300 − 30 = 270,
// setBottom(100) gives y = 100 − 40 = 60, and setCenterX(0) gives x = 0 − 30 / 2 = −15.
TEST(UIViewFrameTest, EachSetterChangesOnlyItsPart)
{
    struct Case {
        const char* name;
        std::function<void(tk::View&)> set;
        tk::Rect expected;
    };
    const Case cases[] = {
        {"setX", [](tk::View& v) { UIView::setX(v, 5); }, {5, 20, 30, 40}},
        {"setY", [](tk::View& v) { UIView::setY(v, 7); }, {10, 7, 30, 40}},
        {"setWidth", [](tk::View& v) { UIView::setWidth(v, 100); }, {10, 20, 100, 40}},
        {"setHeight", [](tk::View& v) { UIView::setHeight(v, 1); }, {10, 20, 30, 1}},
        {"setOrigin", [](tk::View& v) { UIView::setOrigin(v, {-3, 4}); }, {-3, 4, 30, 40}},
        {"setSize", [](tk::View& v) { UIView::setSize(v, {8, 9}); }, {10, 20, 8, 9}},
        {"setRight", [](tk::View& v) { UIView::setRight(v, 300); }, {270, 20, 30, 40}},
        {"setBottom", [](tk::View& v) { UIView::setBottom(v, 100); }, {10, 60, 30, 40}},
        {"setCenterX", [](tk::View& v) { UIView::setCenterX(v, 0); }, {-15, 20, 30, 40}},
        {"setCenterY", [](tk::View& v) { UIView::setCenterY(v, 0); }, {10, -20, 30, 40}},
    };
    for (const auto& c : cases) {
        auto view = viewAt({10, 20, 30, 40});
        c.set(*view);
        EXPECT_EQ(view->frame(), c.expected) << c.name;
    }
}

// The comparison is on the origin coordinate, not the far edge: b and c both sit at x = 120 and y
// = 80 even though b is wider. The pick is therefore b, which was added first. With no subviews
// the result is nullptr.
TEST(UIViewSubviewsTest, LastSubviewOnAnAxisPicksTheGreatestAndTheEarliestOnTies)
{
    auto parent = viewAt({0, 0, 300, 300});
    EXPECT_EQ(UIView::lastSubviewOnX(*parent), nullptr);
    EXPECT_EQ(UIView::lastSubviewOnY(*parent), nullptr);

    auto a = viewAt({50, 10, 10, 10});
    auto b = viewAt({120, 80, 10, 10});
    auto c = viewAt({120, 80, 5, 5}); // ties with b on both axes
    auto d = viewAt({-40, 30, 10, 10});
    for (const auto& v : {a, b, c, d})
        parent->addSubview(v);
    EXPECT_EQ(UIView::lastSubviewOnX(*parent), b.get());
    EXPECT_EQ(UIView::lastSubviewOnY(*parent), b.get());

    // A single subview at negative coordinates is still returned, so the pick is not measured
    // against zero.
    auto lone = viewAt({0, 0, 10, 10});
    lone->addSubview(viewAt({-5, -5, 1, 1}));
    EXPECT_EQ(UIView::lastSubviewOnX(*lone), lone->subviews().front().get());
}

TEST(UIViewSubviewsTest, RemoveAllSubviewsDetachesEveryOneAndKeepsTheirSubtrees)
{
    auto parent = viewAt({0, 0, 100, 100});
    auto child = viewAt({0, 0, 10, 10});
    auto grandchild = viewAt({1, 1, 2, 2});
    child->addSubview(grandchild);
    parent->addSubview(child);
    parent->addSubview(viewAt({5, 5, 5, 5}));
    parent->addSubview(viewAt({6, 6, 5, 5}));

    // Only the direct children are detached; the grandchild keeps child as its superview.
    UIView::removeAllSubviews(*parent);
    EXPECT_TRUE(parent->subviews().empty());
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_EQ(grandchild->superview(), child.get());

    UIView::removeAllSubviews(*parent); // nothing left: a no-op
    EXPECT_TRUE(parent->subviews().empty());
}

// Records one (tag, index) pair per button click. It derives from tk::Object so it can supply the
// lifetime that the WeakRef below is tied to.
class AlertAnswers : public tk::Object, public tk::AlertViewDelegate {
public:
    void clickedButtonAtIndex(tk::AlertView& alert, int index) override { clicks.push_back({alert.tag(), index}); }
    std::vector<std::pair<int, int>> clicks;
};

class UIViewAlertTest : public ::testing::Test {
protected:
    void SetUp() override { window->makeKeyAndVisible(); }
    // Returns nullptr unless exactly one alert is visible, so a stray second alert makes the
    // ASSERT fail.
    static std::shared_ptr<tk::AlertView> onlyAlert()
    {
        auto alerts = tk::AlertView::visibleAlerts();
        return alerts.size() == 1 ? alerts[0] : nullptr;
    }
    std::shared_ptr<tk::Window> window = std::make_shared<tk::Window>();
};

TEST_F(UIViewAlertTest, TheAlertComesLaterWithOneOkButtonAndNoDelegate)
{
    // The alert is queued, so nothing is visible until the main loop has run.
    UIView::showAlertView("提示", "已清除");
    EXPECT_TRUE(tk::AlertView::visibleAlerts().empty());
    tk::RunLoop::main().runUntilIdle();
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "已清除");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(alert->delegate(), nullptr);
    EXPECT_EQ(alert->tag(), 0);
}

TEST_F(UIViewAlertTest, TheDelegateFormTagsTheAlertAndHearsItsButton)
{
    auto answers = std::make_shared<AlertAnswers>();
    // The delegate is handed over as a WeakRef tied to the lifetime of answers.
    UIView::showAlertView("登出", "登出成功", tk::WeakRef<tk::AlertViewDelegate>(answers.get(), answers->lifetime()));
    tk::RunLoop::main().runUntilIdle();
    auto alert = onlyAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), UIView::alertTag);
    EXPECT_EQ(alert->delegate(), answers.get());

    tk::TouchDriver finger;
    finger.tap(*alert->buttonAtIndex(0));
    // The recorded pair is the alert's tag followed by the index of the tapped button.
    EXPECT_EQ(answers->clicks, (std::vector<std::pair<int, int>>{{10086, 0}}));
}

TEST_F(UIViewAlertTest, ACallFromAnotherThreadShowsOnTheMainThread)
{
    // After join the alert is only queued for the main loop. runUntil keeps running that loop
    // until an alert appears, within the limit given.
    std::thread worker([] { UIView::showAlertView("来自后台", ""); });
    worker.join();
    EXPECT_TRUE(tk::AlertView::visibleAlerts().empty());
    ASSERT_TRUE(tk::RunLoop::main().runUntil([] { return !tk::AlertView::visibleAlerts().empty(); }, 5));
    ASSERT_TRUE(onlyAlert());
    EXPECT_EQ(onlyAlert()->title(), "来自后台");
}

} // namespace
