/*
 * Checks that the HUD shortcut functions put a ProgressHUD over the newest window or over a given
 * view, with the expected text, picture, mode and lifetime. Time is driven forward on the main run
 * loop to watch each timed hide and the removal that follows the fade. The fixture shows two
 * windows and places a panel inside the first. That way a HUD aimed at the panel can be told apart
 * from one placed over the newest window.
 */
#include "common/HudShortcuts.h"

#include "foundation/RunLoop.h"
#include "ui/ImageView.h"
#include "ui/ProgressHUD.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class HudShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: `last` is made key after `first`, so it is the newest window that the
        // window-targeted shortcuts pick. The panel sits in `first` so that its HUD never shows up
        // in `last`.
        first->makeKeyAndVisible();
        last->makeKeyAndVisible();
        first->addSubview(panel);
    }
    // Searches only the direct children of the view and returns the first ProgressHUD found. It
    // returns nullptr when there is none, so a HUD nested deeper is not seen.
    static tk::ProgressHUD* hudIn(tk::View& view)
    {
        for (const auto& subview : view.subviews())
            if (auto* hud = dynamic_cast<tk::ProgressHUD*>(subview.get()))
                return hud;
        return nullptr;
    }
    static void advance(tk::Seconds seconds) { tk::RunLoop::main().advance(seconds); }

    // The application's windows, oldest first: `last` is the last one.
    std::shared_ptr<tk::Window> first = std::make_shared<tk::Window>();
    std::shared_ptr<tk::Window> last = std::make_shared<tk::Window>();
    std::shared_ptr<tk::View> panel = std::make_shared<tk::View>(tk::Rect{0, 100, 375, 300});
};

TEST_F(HudShortcutsTest, SuccessShowsTheTextAloneOverTheLastWindowForOneAndAHalfSeconds)
{
    HudShortcuts::showSuccess("已保存");
    tk::ProgressHUD* hud = hudIn(*last);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hudIn(*first), nullptr);
    EXPECT_EQ(hud->labelText(), "已保存");
    EXPECT_EQ(hud->mode(), tk::ProgressHUDMode::CustomView);
    auto* picture = dynamic_cast<tk::ImageView*>(hud->customView());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image(), nullptr);
    EXPECT_TRUE(hud->removeFromSuperViewOnHide());

    // Advancing 1.49 s and then 0.01 s brackets the 1.5-second hide: the HUD is still showing just
    // before that point and has stopped at exactly 1.5 s. Because removeFromSuperViewOnHide is
    // set, the HUD only leaves the window once one more fadeDuration has passed.
    advance(1.49);
    EXPECT_TRUE(hud->isShowing());
    advance(0.01);
    EXPECT_FALSE(hud->isShowing());
    advance(tk::ProgressHUD::fadeDuration);
    EXPECT_EQ(hudIn(*last), nullptr);
}

TEST_F(HudShortcutsTest, ErrorShowsTheHudsOwnErrorPictureOverTheGivenView)
{
    HudShortcuts::showError("网络不给力", panel.get());
    tk::ProgressHUD* hud = hudIn(*panel);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hudIn(*last), nullptr);
    auto* picture = dynamic_cast<tk::ImageView*>(hud->customView());
    ASSERT_TRUE(picture && picture->image());
    EXPECT_EQ(picture->image(), tk::ProgressHUD::imageNamed("error.png")); // resources/hud/error.png
    EXPECT_EQ(picture->image()->size(), (tk::Size{37, 37}));
    // The error HUD follows the same 1.5-second timer as the success HUD, so 1.5 s plus the fade
    // is enough for it to have left the panel.
    advance(1.5 + tk::ProgressHUD::fadeDuration);
    EXPECT_EQ(hudIn(*panel), nullptr);
}

TEST_F(HudShortcutsTest, AMessageDimsAndStaysUntilItsOwnViewsHudIsHidden)
{
    auto overWindow = HudShortcuts::showMessage("正在加载");
    auto overPanel = HudShortcuts::showMessage("正在发送", panel.get());
    ASSERT_TRUE(overWindow && overPanel);
    EXPECT_EQ(overWindow->superview(), last.get());
    EXPECT_TRUE(overPanel->dimBackground());
    EXPECT_EQ(overPanel->labelText(), "正在发送");

    // Messages have no timer, so even ten seconds leave both on screen.
    advance(10);
    EXPECT_TRUE(overWindow->isShowing());
    EXPECT_TRUE(overPanel->isShowing());

    // hideHUD reaches only the HUD over the newest window; the one over the panel needs
    // hideHUDForView with that panel.
    HudShortcuts::hideHUD();
    EXPECT_FALSE(overWindow->isShowing());
    EXPECT_TRUE(overPanel->isShowing());
    advance(tk::ProgressHUD::fadeDuration);
    EXPECT_EQ(overWindow->superview(), nullptr);

    HudShortcuts::hideHUDForView(panel.get());
    advance(tk::ProgressHUD::fadeDuration);
    EXPECT_FALSE(overPanel->isShowing());
    EXPECT_EQ(overPanel->superview(), nullptr);
}

} // namespace
