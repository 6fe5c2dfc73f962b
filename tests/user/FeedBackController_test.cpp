/*
 * Exercises the feedback screen the drawer pushes. open() fixes the device name, system version
 * and app version in Settings before the screen is built. Each test then types through the touch
 * driver, presses the send button at its point, and watches both the alert list and the site's
 * record of received feedback. Success, an empty send, server and connection failures, and an
 * answer that arrives after the user has left are each followed to where the drawer and navigation
 * stack end up.
 */
#include "user/FeedBackController.h"

#include "user/DrawerScreenFixture.h"

#include "platform/HttpClient.h"

#include "foundation/Device.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <algorithm>
#include <functional>
#include <ostream>

using namespace drawer;

namespace {

class FeedbackForm : public DrawerScreenTest {
protected:
    std::shared_ptr<FeedBackController> screen;

    void open()
    {
        // Set before construction so that the info line and appVersion read these values.
        tk::Settings::shared().deviceName = "iPhone";
        tk::Settings::shared().systemVersion = "9.3";
        tk::Settings::shared().shortVersion = "1.2";
        screen = std::make_shared<FeedBackController>();
        push(screen);
    }

    // The point (292, 42) lies inside the send button's frame (270, 20, 44, 44).
    void tapSend() { finger->tap(tk::Point{W - 28, 42}); }

    bool waitForAlert(const std::string& message)
    {
        // Polls for up to 10 s, so an alert that comes with an asynchronous answer is still seen.
        return tk::RunLoop::main().runUntil(
            [&] {
                auto shown = alertMessages();
                return std::find(shown.begin(), shown.end(), message) != shown.end();
            },
            10);
    }

    bool keyboardUp() const { return app->window()->isKeyboardShown(); }
};

} // namespace

TEST_F(FeedbackForm, OpensWithItsOwnBarTheInfoLineAndTheKeyboardUp)
{
    open();
    // Its own bar, in place of the base one.
    EXPECT_EQ(screen->titleV, nullptr);
    EXPECT_EQ(screen->setBtn, nullptr);
    const auto& subviews = screen->view()->subviews();
    ASSERT_GE(subviews.size(), 2u);
    // The screen's own bar must be the first subview, ahead of everything else it adds.
    auto* bar = dynamic_cast<tk::ImageView*>(subviews[0].get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->frame(), (tk::Rect{0, 0, W, 64}));
    EXPECT_EQ(bar->backgroundColor(), std::optional<tk::Color>(tk::Color::rgb(1, 175, 234)));
    EXPECT_TRUE(bar->isUserInteractionEnabled());
    auto* title = dynamic_cast<tk::Label*>(bar->subviews().at(0).get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "反馈");
    EXPECT_EQ(title->frame(), (tk::Rect{W / 2 - 40, 33, 80, 18}));
    // The send button is found by hit-testing at tapSend's point, which also proves that taps
    // there reach it.
    auto* send = dynamic_cast<tk::Button*>(app->window()->hitTest(tk::Point{W - 28, 42}));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->currentTitle(), "发送");
    EXPECT_EQ(send->frame(), (tk::Rect{W - 50, 20, 44, 44}));

    ASSERT_TRUE(screen->infoLabel());
    EXPECT_EQ(screen->infoLabel()->text(), "设备:iPhone  系统:9.3  客户端版本:1.2");
    EXPECT_EQ(screen->infoLabel()->frame(), (tk::Rect{10, 66, W - 20, 15}));
    EXPECT_EQ(screen->appVersion, "1.2");

    ASSERT_TRUE(screen->fbView && screen->placeLab);
    // H * 100 / 568 scales with the screen height; on the 568-high screen it is 100.
    EXPECT_EQ(screen->fbView->frame(), (tk::Rect{10, 84, W - 20, H * 100 / 568}));
    EXPECT_EQ(screen->fbView->layer().borderWidth(), 1);
    EXPECT_EQ(screen->fbView->font(), tk::Font::systemFont(14));
    EXPECT_TRUE(screen->fbView->isFirstResponder());
    EXPECT_TRUE(keyboardUp());
    EXPECT_EQ(screen->placeLab->superview(), screen->fbView.get());
    EXPECT_EQ(screen->placeLab->text(), "请留下您的反馈,我们将不断改进");
    EXPECT_EQ(screen->placeLab->alpha(), 1);
    EXPECT_FALSE(screen->isEditing);

    // Typing hides the placeholder; deleting the text brings it back.
    ASSERT_TRUE(finger->type("好"));
    EXPECT_EQ(screen->placeLab->alpha(), 0);
    EXPECT_TRUE(screen->isEditing);
    ASSERT_TRUE(finger->backspace());
    EXPECT_EQ(screen->fbView->text(), "");
    EXPECT_EQ(screen->placeLab->alpha(), 1);
    EXPECT_FALSE(screen->isEditing);
}

TEST_F(FeedbackForm, AnEmptyFormIsRefusedAndNothingIsSent)
{
    open();
    tapSend();
    // An empty field is refused before any request is made, and only the refusal alert shows.
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"写点吧!"}));
    advance(ViewController::alertDuration);
    EXPECT_TRUE(alertMessages().empty());
    // Whatever else is on its way (the home page's own loads) has arrived:
    // none of it was a feedback.
    ASSERT_TRUE(tk::RunLoop::main().runUntil([] { return HttpClient::shared().requestsInFlight() == 0; }, 10));
    EXPECT_TRUE(site->feedback().empty());
    EXPECT_EQ(nav->topViewController(), screen.get());
}

TEST_F(FeedbackForm, ASendPostsTheFormThenReturnsToTheOpenDrawerAfterOneSecond)
{
    open();
    const std::string text = "  好 a&b=c+d"; // blanks count as text
    ASSERT_TRUE(finger->type(text));
    tapSend();
    ASSERT_TRUE(waitForAlert("发送成功!"));

    ASSERT_EQ(site->feedback().size(), 1u);
    const auto& sent = site->feedback().front();
    EXPECT_EQ(sent.version, "1.2");
    EXPECT_EQ(sent.content, text);
    EXPECT_EQ(sent.name, "test");
    // Only the first 33 characters are compared, so a charset parameter after the type is allowed.
    EXPECT_EQ(sent.contentType.substr(0, 33), "application/x-www-form-urlencoded");
    // Fields go in the order content, name, version, each percent-encoded. Spaces become %20, and
    // &, = and + become %26, %3D and %2B. The non-ASCII character is sent as its UTF-8 bytes.
    EXPECT_EQ(sent.body, "content=%20%20%E5%A5%BD%20a%26b%3Dc%2Bd&name=test&version=1.2");

    // On success the form is reset and the keyboard is dismissed.
    EXPECT_EQ(screen->fbView->text(), "");
    EXPECT_EQ(screen->placeLab->alpha(), 1);
    EXPECT_FALSE(screen->isEditing);
    EXPECT_FALSE(keyboardUp());

    // Once the message has gone, an empty send is refused again.
    advance(ViewController::alertDuration + 0.01);
    tapSend();
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"写点吧!"}));
    EXPECT_EQ(HttpClient::shared().requestsInFlight(), 0u);
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_TRUE(menu->closed());

    // The return, 1.0 s after the answer.
    advance(FeedBackController::feedbackReturnDelay - ViewController::alertDuration);
    EXPECT_FALSE(menu->closed());
    advance(1);
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_EQ(site->feedback().size(), 1u);
}

namespace {

struct FailureCase {
    const char* name;
    std::function<void(site::Site&)> arrange;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

} // namespace

class FeedbackFailure : public FeedbackForm, public ::testing::WithParamInterface<FailureCase> {};

// Each failure keeps the typed text and the screen; the retry then goes to a working server.
TEST_P(FeedbackFailure, AFailedSendKeepsTheTextForAnotherTry)
{
    open();
    GetParam().arrange(*site);
    ASSERT_TRUE(finger->type("反馈"));
    tapSend();
    ASSERT_TRUE(waitForAlert("发送失败!请检查网络."));
    EXPECT_EQ(screen->fbView->text(), "反馈");
    EXPECT_TRUE(screen->isEditing);
    EXPECT_EQ(screen->placeLab->alpha(), 0);
    advance(2);
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_TRUE(menu->closed());
    EXPECT_TRUE(site->feedback().empty());

    // The same text goes once the server answers.
    site->clearRules();
    tk::Settings::shared().apiBase = site->apiBase();
    tapSend();
    ASSERT_TRUE(waitForAlert("发送成功!"));
    ASSERT_EQ(site->feedback().size(), 1u);
    EXPECT_EQ(site->feedback().front().content, "反馈");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FeedbackFailure,
    ::testing::Values(FailureCase{"Status500",
                                  [](site::Site& s) {
                                      site::Rule rule;
                                      rule.pathPrefix = FeedBackController::feedbackPath;
                                      rule.status = 500;
                                      s.addRule(site::ServerKind::Api, rule);
                                  }},
                      FailureCase{"ConnectionRefused",
                                  [](site::Site&) {
                                      // Port 1 on loopback: nothing listens there.
                                      tk::Settings::shared().apiBase = "http://127.0.0.1:1";
                                  }}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The answer is held for 0.3 s so the back swipe completes first. The success alert still shows,
// but the return that would open the drawer does not happen, even after 2 s.
TEST_F(FeedbackForm, AnAnswerAfterTheUserHasSwipedBackLeavesTheDrawerClosed)
{
    open();
    site::Rule slow;
    slow.pathPrefix = FeedBackController::feedbackPath;
    slow.delay = 0.3;
    site->addRule(site::ServerKind::Api, slow);
    ASSERT_TRUE(finger->type("慢"));
    tapSend();
    swipeBack();
    ASSERT_EQ(nav->topViewController(), home);
    ASSERT_TRUE(waitForAlert("发送成功!"));
    EXPECT_EQ(site->feedback().size(), 1u);
    advance(2);
    EXPECT_TRUE(menu->closed());
    EXPECT_EQ(nav->topViewController(), home);
}
