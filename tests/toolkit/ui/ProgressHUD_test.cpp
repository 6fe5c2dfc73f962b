/*
 * Tests the progress HUD. It is added over a view and covers its bounds. It fades in and out on
 * the run loop's clock, and it can hide after a delay. It leaves the view tree only when removal
 * on hide is set. HUDTest puts a 375×667 view in a key window for each HUD to cover, and the
 * static helpers create, find and hide HUDs for a given view.
 */
#include "foundation/RunLoop.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressHUD.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

void advance(Seconds s) { RunLoop::main().advance(s); }

class HUDTest : public ::testing::Test {
protected:
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<View> screen = std::make_shared<View>(Rect{0, 0, 375, 667});

    void SetUp() override
    {
        window->makeKeyAndVisible();
        window->addSubview(screen);
    }
};

} // namespace

TEST_F(HUDTest, ACustomViewHUDShowsOverItsViewAndGoesAfterItsDelay)
{
    // Animated show: alpha starts below 1 and reaches 1 after fadeDuration.
    auto hud = ProgressHUD::showHUDAddedTo(screen.get(), true);
    ASSERT_NE(hud, nullptr);
    // Added as the last subview, so it is on top and its frame equals the view's bounds.
    EXPECT_EQ(screen->subviews().back(), hud);
    EXPECT_EQ(hud->frame(), screen->bounds());
    EXPECT_TRUE(hud->isShowing());
    EXPECT_LT(hud->presentedAlpha(), 1); // fading in on the clock
    advance(ProgressHUD::fadeDuration);
    EXPECT_EQ(hud->presentedAlpha(), 1);

    auto icon = ProgressHUD::imageNamed("error.png");
    ASSERT_NE(icon, nullptr);
    hud->setLabelText("网络不给力");
    hud->setCustomView(std::make_shared<ImageView>(icon));
    hud->setMode(ProgressHUDMode::CustomView);
    hud->setRemoveFromSuperViewOnHide(true);
    // Hides, animated, after a 1.5 s delay; because removal on hide was set just above, the end of
    // the fade detaches it.
    hud->hide(true, 1.5);
    // Forces layout now so the panel, label and custom view frames checked below are final.
    hud->layoutIfNeeded();

    // The look: a dark translucent rounded panel in the middle, white text
    // under the picture.
    View* panel = hud->panel();
    EXPECT_EQ(panel->backgroundColor()->alpha, 0.8);
    EXPECT_GT(panel->layer().cornerRadius(), 0);
    EXPECT_NEAR(panel->frame().midX(), screen->bounds().midX(), 0.5);
    EXPECT_NEAR(panel->frame().midY(), screen->bounds().midY(), 0.5);
    EXPECT_EQ(hud->label()->textColor(), Color::white());
    EXPECT_TRUE(hud->indicator()->isHidden());
    // The label's top is at or below the custom view's bottom, with a thousandth of a point of
    // slack.
    EXPECT_GT(hud->label()->frame().y(), hud->customView()->frame().maxY() - 0.001);
    // The image view keeps the image's own size.
    EXPECT_EQ(hud->customView()->frame().size, icon->size());

    // At 1.4 s the delay has not run out, so the HUD is still attached.
    advance(1.4);
    EXPECT_EQ(hud->superview(), screen.get());
    advance(0.1); // the delay has passed: fading out
    EXPECT_FALSE(hud->isShowing());
    EXPECT_EQ(hud->superview(), screen.get());
    advance(ProgressHUD::fadeDuration);
    EXPECT_EQ(hud->superview(), nullptr);
    // Once removed, the view has no HUD to find.
    EXPECT_EQ(ProgressHUD::HUDForView(screen.get()), nullptr);
}

TEST_F(HUDTest, HideHUDForViewHidesTheTopMostAndATextHUDFitsItsLabel)
{
    auto older = ProgressHUD::showHUDAddedTo(screen.get(), false);
    // Two HUDs on one view; newer is added later, so it is on top.
    auto newer = ProgressHUD::showHUDAddedTo(screen.get(), false);
    newer->setLabelText("正在加载");
    newer->setMode(ProgressHUDMode::Text);
    newer->setDimBackground(true);
    newer->layoutIfNeeded();
    EXPECT_TRUE(newer->indicator()->isHidden());
    // A dim background gives the HUD itself half-alpha colour behind the panel.
    EXPECT_EQ(newer->backgroundColor()->alpha, 0.5);
    // In text mode the panel is sized to the label plus 40 points of margin, within a point.
    EXPECT_NEAR(newer->panel()->frame().width(), newer->label()->frame().width() + 40, 1);

    // Hides only the top-most HUD and returns true because one was found.
    EXPECT_TRUE(ProgressHUD::hideHUDForView(screen.get(), false));
    // Without removal on hide it stays in the tree, hidden.
    EXPECT_TRUE(newer->isHidden());
    EXPECT_EQ(newer->superview(), screen.get());
    // newer is still a subview but hidden, and the lookup passes over it to older.
    EXPECT_EQ(ProgressHUD::HUDForView(screen.get()), older.get());
    EXPECT_TRUE(ProgressHUD::hideHUDForView(screen.get(), true));
    // After older is hidden too, there is none left and the call returns false.
    EXPECT_FALSE(ProgressHUD::hideHUDForView(screen.get(), true));
}

TEST_F(HUDTest, AHUDOnShowTakesTheTouchesOfWhatItCovers)
{
    auto button = std::make_shared<Button>(Rect{100, 100, 100, 100});
    int taps = 0;
    button->addAction([&](Control&) { ++taps; }, Control::TouchUpInside);
    screen->addSubview(button);
    // The HUD covers the button, so the tap below goes to the HUD and the button's count stays 0.
    auto hud = ProgressHUD::showHUDAddedTo(screen.get(), false);
    hud->setRemoveFromSuperViewOnHide(true);
    TouchDriver finger(*window);
    finger.tap(*button);
    EXPECT_EQ(taps, 0);
    // An unanimated hide with removal detaches it at once, so the next tap reaches the button.
    hud->hide(false);
    finger.tap(*button);
    EXPECT_EQ(taps, 1);
}

TEST_F(HUDTest, WithNoViewItGoesOverTheLastWindowAndTheIndicatorTurnsThere)
{
    // Created after the fixture's window, so it is the last one, although it is never made key or
    // visible.
    auto last = std::make_shared<Window>();
    // With no view given, the HUD attaches to the last window.
    auto hud = ProgressHUD::showHUDAddedTo(nullptr, false);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->superview(), last.get());
    EXPECT_FALSE(hud->indicator()->isHidden());

    // Snapshots each indicator dot's alpha; a difference between snapshots means the indicator is
    // animating.
    auto alphas = [&] {
        std::vector<double> a;
        for (const auto& dot : hud->indicator()->subviews())
            a.push_back(dot->alpha());
        return a;
    };
    auto before = alphas();
    advance(0.1);
    EXPECT_NE(alphas(), before);

    // Out of any window it stops turning.
    hud->removeFromSuperview();
    before = alphas();
    advance(0.5);
    EXPECT_EQ(alphas(), before);
}

TEST_F(HUDTest, ALaterShowCancelsAPendingHide)
{
    auto hud = ProgressHUD::showHUDAddedTo(screen.get(), false);
    hud->hide(false, 1.0);
    advance(0.5);
    // Showing again inside the 1 s delay cancels the pending hide, so the HUD is still up after
    // the delay would have ended.
    hud->show(false);
    advance(1.0);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_FALSE(hud->isHidden());
    // An empty image name gives null.
    EXPECT_EQ(ProgressHUD::imageNamed(""), nullptr);
}
