/*
 * Tests the push-settings screen after the fixture pushes it onto the navigation stack. The first
 * test checks its layout: its own top bar with a title and back button, an underlined multi-line
 * hint label, and a blank button with the same frame as the hint. The parameterised test checks
 * which settings URL a tap on the hint opens for each system version string. The PushHint
 * fixture's open() builds a new controller on every call, and each version case sets the system
 * version before calling it.
 */
#include "user/PushViewController.h"

#include "user/DrawerScreenFixture.h"

#include "ui/AttributedString.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <ostream>

using namespace drawer;

namespace {

class PushHint : public DrawerScreenTest {
protected:
    // Kept so the tests can reach the controller's subviews and compare it with the top of the
    // navigation stack.
    std::shared_ptr<PushViewController> screen;

    void open()
    {
        // A new controller on every call, so each test starts from its own screen.
        screen = std::make_shared<PushViewController>();
        push(screen);
    }
};

} // namespace

TEST_F(PushHint, ShowsItsOwnBarAndTheUnderlinedHintOverItsTapTarget)
{
    open();
    // The screen leaves the standard title view unset; its title sits in the bar that is its own
    // first subview instead.
    EXPECT_EQ(screen->titleV, nullptr);
    const auto& subviews = screen->view()->subviews();
    // The bar must be the first subview, span the full width and be 64 points high.
    auto* bar = dynamic_cast<tk::ImageView*>(subviews.at(0).get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->frame(), (tk::Rect{0, 0, W, 64}));
    EXPECT_EQ(bar->backgroundColor(), std::optional<tk::Color>(tk::Color::rgb(1, 175, 234)));
    auto* title = dynamic_cast<tk::Label*>(bar->subviews().at(0).get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "推送设置");
    // The 80-point title is centred in the bar: with W = 375 its x is 187.5 - 40 = 147.5.
    EXPECT_EQ(title->frame(), (tk::Rect{W / 2 - 40, 33, 80, 18}));
    auto* back = dynamic_cast<tk::Button*>(bar->subviews().at(1).get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->currentImage()->name(), "back_b");
    // The insets shrink the back image inside the button's frame, so the tap area is larger than
    // the image.
    EXPECT_EQ(back->imageEdgeInsets(), (tk::EdgeInsets{12, 17, 12, 17}));

    // One frame shared by the hint label and the link button, so the button covers exactly the
    // area the text occupies.
    const tk::Rect hintFrame{10, 70, W - 20, 40};
    // The hint is the second-to-last subview and the link the last one; these index positions are
    // part of what is checked.
    auto* hint = dynamic_cast<tk::Label*>(subviews.at(subviews.size() - 2).get());
    ASSERT_NE(hint, nullptr);
    const std::string text = "请在手机上的\"设置\"-\"通知\"功能中,找到\"Tovrila新闻\"进行设置";
    EXPECT_EQ(hint->text(), text);
    EXPECT_EQ(hint->frame(), hintFrame);
    EXPECT_EQ(hint->textColor(), tk::Color::rgb(76, 76, 76));
    EXPECT_EQ(hint->font(), tk::Font::systemFont(13));
    EXPECT_EQ(hint->textAlignment(), tk::TextAlignment::Center);
    EXPECT_EQ(hint->lineBreakMode(), tk::LineBreakMode::CharWrap);
    // Zero lines with character wrapping lets the long hint break over several lines inside its
    // 40-point frame.
    EXPECT_EQ(hint->numberOfLines(), 0);
    // The offsets come from text.size(), which counts the bytes of the UTF-8 literal. Checking the
    // first, middle and last of them shows the underline spans the whole text, not just a prefix;
    // the offset is streamed so a failure names the position.
    for (std::size_t offset : {std::size_t{0}, text.size() / 2, text.size() - 1})
        EXPECT_EQ(hint->attributedText().attributesAt(offset).underline, tk::UnderlineStyle::Single) << offset;

    auto* link = dynamic_cast<tk::Button*>(subviews.back().get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->frame(), hintFrame);
    // No title and no image: the link is an invisible tap target over the label.
    EXPECT_EQ(link->currentTitle(), "");
    EXPECT_EQ(link->currentImage(), nullptr);
}

namespace {

// One system version string and the only URL a tap on the hint must open for it.
struct VersionCase {
    const char* version;
    const char* url;
};

// Gives gtest a readable form of each case in failure output instead of raw bytes.
void PrintTo(const VersionCase& c, std::ostream* out) { *out << '"' << c.version << "\" -> " << c.url; }

class PushHintVersion : public PushHint, public ::testing::WithParamInterface<VersionCase> {};

} // namespace

TEST_P(PushHintVersion, TheHintOpensTheSettingsPageTheSystemVersionHas)
{
    // Written before open(), so the screen is built with this version already set.
    tk::Settings::shared().systemVersion = GetParam().version;
    open();
    // Beside the short second line, still inside the hint's frame.
    finger->tap(tk::Point{W - 15, 105});
    // Exactly one URL must be recorded; a tap that opens nothing, or opens twice, fails here.
    EXPECT_EQ(tk::Application::shared().openedURLs(), (std::vector<std::string>{GetParam().url}));
    // The tap opens a URL but neither pushes nor pops, so the hint screen is still on top.
    EXPECT_EQ(nav->topViewController(), screen.get());
}

// The cases place the boundary at 8.0: 8.0, 8.4 with a leading space, 9.3.2 and 10.0.1 get the
// newer URL; 7.1.2, 7.99, an empty string and a non-numeric string fall back to the older prefs
// URL.
INSTANTIATE_TEST_SUITE_P(Versions, PushHintVersion,
                         ::testing::Values(VersionCase{"9.3.2", "app-settings:"}, VersionCase{"8.0", "app-settings:"},
                                           VersionCase{"10.0.1", "app-settings:"}, VersionCase{" 8.4", "app-settings:"},
                                           VersionCase{"7.1.2", "prefs:root=NOTIFICATI_ID"},
                                           VersionCase{"7.99", "prefs:root=NOTIFICATI_ID"},
                                           VersionCase{"", "prefs:root=NOTIFICATI_ID"},
                                           VersionCase{"unknown", "prefs:root=NOTIFICATI_ID"}));
