/*
 * Tests the base ViewController that screens derive from. Covered areas: the views its load
 * builds, the network check through Reachability, navigation and back behaviour, the retry behind
 * the error view, timed message boxes, the settings notification, and sharing through ShareKit.
 * The fixture forces Reachability to WiFi, and TearDown clears that override and ShareKit's forced
 * outcome so neither leaks into the next test. Built views are compared as ViewDump text. Timed
 * and queued results are drawn out by advancing or draining the main run loop.
 */
#include "common/ViewController.h"

#include "foundation/NotificationCenter.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "platform/ShareKit.h"
#include "platform/ShareSheetView.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"
#include "ui/ViewDump.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using tk::NetworkStatus;

// A content screen that counts its loads and, like the list screens, puts the
// error view up when its load finds no network.
class ContentScreen : public ViewController {
public:
    // The base load runs first so that errorView already exists when it is recorded. Each entry in
    // loadedErrorViews matches one load.
    void viewDidLoad() override
    {
        ViewController::viewDidLoad();
        ++loads;
        loadedErrorViews.push_back(errorView);
    }
    void showError() { view()->addSubview(errorView); }

    int loads = 0;
    std::vector<std::shared_ptr<tk::View>> loadedErrorViews;
};

// A screen with a title bar of its own.
class OwnTitleScreen : public ViewController {
public:
    // Overriding creatTitle stops the base from building its own title bar; the test below shows
    // titleV, setBtn and logo stay null.
    void creatTitle() override { ownBar = std::make_shared<tk::View>(tk::Rect{0, 0, 375, 64}); }
    std::shared_ptr<tk::View> ownBar;
};

// The alerts on show, oldest first: "[title | message | buttons]" each.
std::string describeAlerts()
{
    // An alert with an empty title prints as "[ | message |]". Each button adds a space and its
    // title before the closing bracket.
    std::string text;
    for (const auto& alert : tk::AlertView::visibleAlerts()) {
        text += "[";
        text += alert->title();
        text += " | ";
        text += alert->message();
        text += " |";
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            text += " ";
            text += alert->buttonTitleAtIndex(i);
        }
        text += "]";
    }
    return text;
}

// Uses viewIfLoaded so the check never triggers a load. It is true only for a direct child of the
// loaded view, and false for a null view.
bool isOnScreenOf(const std::shared_ptr<tk::View>& view, const ViewController& screen)
{
    return view && view->superview() == screen.viewIfLoaded();
}

class BaseScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tk::Reachability::setOverride(NetworkStatus::ReachableViaWiFi);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        tk::Reachability::setOverride(std::nullopt);
        ShareKit::shared().setForcedOutcome(std::nullopt);
    }

    std::shared_ptr<ContentScreen> showScreen()
    {
        auto screen = std::make_shared<ContentScreen>();
        // Making the screen root loads its view, so one viewDidLoad has run by the time it is
        // returned.
        window->setRootViewController(screen);
        return screen;
    }

    std::shared_ptr<tk::Window> window = std::make_shared<tk::Window>();
    tk::TouchDriver finger;
    const double W = tk::Screen::size().width;
    const double H = tk::Screen::size().height;
};

// Assuming the 375 × 667 frames shown, here is how the ViewDump positions are derived. The loading
// cover starts below the 64-point bar, so its height is 667 − 64 = 603. The logo is centred at
// (375 − 80) / 2 = 147.5. The error picture sits at ((375 − 110) / 2, (667 − 150) / 2) = (132.5,
// 258.5), and its label starts just below at 258.5 + 150 = 408.5.
TEST_F(BaseScreenTest, TheBaseLoadBuildsEveryViewAtItsFrameAndPlacesNone)
{
    auto screen = showScreen();
    EXPECT_EQ(screen->view()->backgroundColor(), tk::Color::white());
    EXPECT_TRUE(screen->view()->subviews().empty());
    EXPECT_FALSE(screen->automaticallyAdjustsScrollViewInsets());
    // The base load leaves both of these unset.
    EXPECT_FALSE(screen->headRef);
    EXPECT_EQ(screen->useDef, nullptr);

    EXPECT_EQ(tk::ViewDump::text(*screen->titleV), R"(View frame=(0, 0, 375, 65)
  Button frame=(5, 20, 44, 44) image="setting2"
  ImageView frame=(147.5, 32, 80, 18)
)");
    EXPECT_EQ(tk::ViewDump::text(*screen->loadingV), R"(ImageView frame=(0, 64, 375, 603)
  ImageView frame=(62.5, 213.5, 250, 80) image="loading" animating
)");
    EXPECT_EQ(tk::ViewDump::text(*screen->loadingView),
              "ImageView frame=(107.5, 23, 35, 35) alpha=0.93 image=\"loadImg1\" animating\n");
    EXPECT_EQ(tk::ViewDump::text(*screen->errorView), R"(View frame=(0, 0, 375, 667)
  ImageView frame=(132.5, 258.5, 110, 150) image="noNet"
  Button frame=(0, 0, 375, 667)
  Label frame=(0, 408.5, 375, 16) text="出错了!  点击页面刷新!"
)");

    EXPECT_EQ(screen->titleV->backgroundColor(), tk::Color::rgb(1, 175, 234));
    EXPECT_TRUE(screen->titleV->isUserInteractionEnabled());
    EXPECT_EQ(screen->setBtn->imageEdgeInsets(), (tk::EdgeInsets{9, 7, 9, 7}));
    EXPECT_EQ(screen->logo->contentMode(), tk::ContentMode::ScaleAspectFit);
    EXPECT_EQ(screen->logo->image(), nullptr);
    EXPECT_EQ(screen->loadingV->backgroundColor(), tk::Color::white());
    EXPECT_EQ(screen->loadingView->backgroundColor(), tk::Color::clear());
    EXPECT_EQ(screen->errorView->backgroundColor(), tk::Color::black().withAlpha(0.5));
    // The error text label is the last subview of errorView.
    auto* label = dynamic_cast<tk::Label*>(screen->errorView->subviews().back().get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textColor(), tk::Color::white());
    EXPECT_EQ(label->font(), tk::Font::boldSystemFont(16));
    EXPECT_EQ(label->textAlignment(), tk::TextAlignment::Center);
}

TEST_F(BaseScreenTest, AScreenWithItsOwnTitleBarLeavesTheBaseBarEmpty)
{
    auto screen = std::make_shared<OwnTitleScreen>();
    // The view is loaded without any window. The other three views are still built even though the
    // base title bar is skipped.
    screen->loadViewIfNeeded();
    EXPECT_TRUE(screen->ownBar);
    EXPECT_EQ(screen->titleV, nullptr);
    EXPECT_EQ(screen->setBtn, nullptr);
    EXPECT_EQ(screen->logo, nullptr);
    EXPECT_TRUE(screen->loadingV && screen->errorView && screen->loadingView);
}

// When offline, checkNet returns false and leaves isWifi as it was. In the trace, WiFi sets it
// true, the following NotReachable keeps it true, WWAN sets it false, and the next NotReachable
// keeps it false.
TEST_F(BaseScreenTest, CheckNetAnswersTheThreeStatesAndKeepsIsWifiWhenOffline)
{
    struct Step {
        NetworkStatus status;
        bool reachable;
        bool isWifi;
    };
    const Step steps[] = {
        {NetworkStatus::ReachableViaWiFi, true, true},  {NetworkStatus::NotReachable, false, true},
        {NetworkStatus::ReachableViaWWAN, true, false}, {NetworkStatus::NotReachable, false, false},
        {NetworkStatus::ReachableViaWiFi, true, true},
    };
    ContentScreen screen; // the plain instance the start-up keeps for checks: no view needed
    for (const auto& step : steps) {
        tk::Reachability::setOverride(step.status);
        EXPECT_EQ(screen.checkNet(), step.reachable) << static_cast<int>(step.status);
        EXPECT_EQ(screen.isWifi, step.isWifi) << static_cast<int>(step.status);
    }
    EXPECT_FALSE(screen.isViewLoaded());

    // The load checks once, so isWifi is right from the start.
    tk::Reachability::setOverride(NetworkStatus::ReachableViaWiFi);
    // Each load runs checkNet once, so a fresh screen reflects whichever network state was forced
    // before it was shown.
    EXPECT_TRUE(showScreen()->isWifi);
    tk::Reachability::setOverride(NetworkStatus::ReachableViaWWAN);
    EXPECT_FALSE(showScreen()->isWifi);
}

TEST_F(BaseScreenTest, AppearingHidesTheNavigationBarAndTheScreenIsTheBackSwipesDelegate)
{
    auto root = std::make_shared<ContentScreen>();
    auto navigation = std::make_shared<tk::NavigationController>(root);
    window->setRootViewController(navigation);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(navigation->navigationBar().isTranslucent());

    auto pushed = std::make_shared<ContentScreen>();
    navigation->pushViewController(pushed, false);
    ASSERT_TRUE(pushed->isViewLoaded());
    // After the push the pushed screen, not the root, is the delegate of the back-swipe
    // recogniser.
    EXPECT_EQ(navigation->interactivePopGestureRecognizer()->delegate(), pushed.get());
}

TEST_F(BaseScreenTest, ARetryOnlineRebuildsTheScreenAndStartsItsLoadAgain)
{
    auto screen = showScreen();
    screen->showError();
    const auto oldError = screen->errorView;
    const auto oldLoading = screen->loadingV;
    const auto oldTitle = screen->titleV;

    // The tap lands on the full-size Button inside errorView, which starts the retry while the
    // network is forced reachable.
    finger.tap(*oldError);
    EXPECT_EQ(screen->loads, 2);
    EXPECT_NE(screen->errorView, oldError);
    EXPECT_NE(screen->loadingV, oldLoading);
    EXPECT_NE(screen->titleV, oldTitle);
    // The retry takes nothing off the screen but the newest loading picture.
    EXPECT_TRUE(isOnScreenOf(oldError, *screen));
    EXPECT_TRUE(isOnScreenOf(oldLoading, *screen));
    // The retry leaves the old loading picture on top of the view. It is the rebuilt loadingV that
    // is missing.
    EXPECT_EQ(screen->view()->subviews().back(), oldLoading);
    EXPECT_FALSE(isOnScreenOf(screen->loadingV, *screen));
    EXPECT_EQ(describeAlerts(), "");
}

class LoadingScreen : public ContentScreen {
public:
    void viewDidLoad() override
    {
        ContentScreen::viewDidLoad();
        // This screen puts its loading picture up during each load, including the load rerun by
        // the retry.
        view()->addSubview(loadingV);
    }
};

TEST_F(BaseScreenTest, ALoadingPictureThatTheRerunPutsUpIsTakenOffAtOnce)
{
    auto screen = std::make_shared<LoadingScreen>();
    window->setRootViewController(screen);
    screen->showError();
    ASSERT_TRUE(isOnScreenOf(screen->loadingV, *screen));
    finger.tap(*screen->errorView);
    EXPECT_EQ(screen->loads, 2);
    EXPECT_FALSE(isOnScreenOf(screen->loadingV, *screen));
}

TEST_F(BaseScreenTest, ARetryOfflineSaysCheckTheNetworkForPointEightSecondsAndKeepsTheErrorView)
{
    auto screen = showScreen();
    screen->showError();
    const auto errorView = screen->errorView;
    // The network is forced offline only after the first load, so that load counted as reachable.
    tk::Reachability::setOverride(NetworkStatus::NotReachable);

    finger.tap(*errorView); // the tap itself lasts tapDuration on the clock
    // The box has an empty title and no buttons, and the load is not rerun.
    EXPECT_EQ(describeAlerts(), "[ | 请检查网络 |]");
    EXPECT_EQ(screen->loads, 1);
    EXPECT_EQ(screen->errorView, errorView);
    EXPECT_TRUE(isOnScreenOf(errorView, *screen));
    EXPECT_FALSE(isOnScreenOf(screen->loadingV, *screen));

    // Steps of 0.79 s and then 0.02 s bracket the 0.8-second life of the box.
    tk::RunLoop::main().advance(0.79);
    EXPECT_EQ(describeAlerts(), "[ | 请检查网络 |]");
    tk::RunLoop::main().advance(0.02);
    EXPECT_EQ(describeAlerts(), "");
    EXPECT_TRUE(isOnScreenOf(errorView, *screen));
    // Not animated: the box has left the window at once.
    for (const auto& view : window->subviews())
        EXPECT_EQ(dynamic_cast<tk::AlertView*>(view.get()), nullptr);
}

// The boxes are opened at 0 s and 0.5 s and each closes 0.8 s after its own start. The first is
// gone between 0.79 s and 0.81 s, the second between 1.29 s and 1.31 s.
TEST_F(BaseScreenTest, EachMessageBoxClosesByItsOwnTimer)
{
    auto screen = showScreen();
    auto& loop = tk::RunLoop::main();
    screen->showAlert("一");
    loop.advance(0.5);
    screen->showAlert("二");
    EXPECT_EQ(describeAlerts(), "[ | 一 |][ | 二 |]");
    loop.advance(0.29);
    EXPECT_EQ(describeAlerts(), "[ | 一 |][ | 二 |]");
    loop.advance(0.02); // 0.81 s after the first
    EXPECT_EQ(describeAlerts(), "[ | 二 |]");
    loop.advance(0.48); // 0.79 s after the second
    EXPECT_EQ(describeAlerts(), "[ | 二 |]");
    loop.advance(0.02);
    EXPECT_EQ(describeAlerts(), "");
}

TEST_F(BaseScreenTest, BackPopsAPushedScreenWithAnimation)
{
    auto root = std::make_shared<ContentScreen>();
    auto navigation = std::make_shared<tk::NavigationController>(root);
    window->setRootViewController(navigation);
    auto pushed = std::make_shared<ContentScreen>();
    navigation->pushViewController(pushed, false);

    // back pops with animation: the top changes at once, but the pushed screen only reaches
    // Disappeared after transitionDuration.
    pushed->back();
    EXPECT_EQ(navigation->topViewController(), root.get());
    EXPECT_EQ(pushed->appearanceState(), tk::AppearanceState::Disappearing); // still sliding out
    tk::RunLoop::main().advance(tk::ViewController::transitionDuration);
    EXPECT_EQ(pushed->appearanceState(), tk::AppearanceState::Disappeared);
    EXPECT_EQ(pushed->view()->window(), nullptr);
}

TEST_F(BaseScreenTest, BackDismissesAScreenWithoutNavigationStackAtOnce)
{
    auto root = showScreen();
    auto presented = std::make_shared<ContentScreen>();
    root->presentViewController(presented, false);
    tk::RunLoop::main().runUntilIdle();
    ASSERT_EQ(root->presentedViewController(), presented.get());

    // With no navigation stack, back dismisses the screen.
    presented->back();
    tk::RunLoop::main().runUntilIdle(); // no time passes: not animated
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(presented->appearanceState(), tk::AppearanceState::Disappeared);
    EXPECT_EQ(presented->view()->window(), nullptr);
}

TEST_F(BaseScreenTest, TheSettingsButtonPostsSETWithNoObject)
{
    auto screen = showScreen();
    // The base load does not place titleV, so it is added here to put the settings button in the
    // window where the tap can reach it.
    screen->view()->addSubview(screen->titleV);
    std::vector<const void*> senders;
    auto token = tk::NotificationCenter::defaultCenter().observe(
        "SET", [&](const tk::Notification& note) { senders.push_back(note.object); });
    finger.tap(*screen->setBtn);
    EXPECT_EQ(senders, (std::vector<const void*>{nullptr}));
}

// The platform list registered with ShareKit before each share test.
const std::vector<SharePlatform> kAppPlatforms = {SharePlatform::QQ, SharePlatform::SinaWeibo, SharePlatform::WeChat,
                                                  SharePlatform::SMS, SharePlatform::CopyLink};

// Fills only the credentials each platform needs from Settings. SMS and CopyLink receive nothing.
void configureFromSettings(SharePlatform platform, SharePlatformConfig& config)
{
    const auto& settings = tk::Settings::shared();
    if (platform == SharePlatform::QQ) {
        config.appId = settings.qqAppId;
        config.appKey = settings.qqAppKey;
    } else if (platform == SharePlatform::WeChat) {
        config.appId = settings.wechatAppId;
        config.appSecret = settings.wechatAppSecret;
    } else if (platform == SharePlatform::SinaWeibo) {
        config.appKey = settings.weiboAppKey;
        config.appSecret = settings.weiboAppSecret;
        config.redirectUri = settings.weiboRedirectURL;
    }
}

class ShareTest : public BaseScreenTest {
protected:
    void SetUp() override
    {
        BaseScreenTest::SetUp();
        // Registration happens before each test, and the outbox is emptied so that shares from
        // earlier tests are not counted.
        ShareKit::shared().registerApp(tk::Settings::shared().shareAppKey, kAppPlatforms, configureFromSettings);
        ShareKit::shared().clearOutbox();
        screen = showScreen();
    }
    // Title, text and link stay fixed; only the cover and the type vary. A nullopt type opens the
    // share sheet instead of sharing directly.
    void share(const tk::Json& cover, const std::optional<std::string>& type)
    {
        screen->sharewithTitle("标题", "描述", cover, "http://127.0.0.1:18080/s/art.url?id=7", type);
    }
    // Delivered on the loop, never inside the call.
    std::string resultAlerts()
    {
        EXPECT_EQ(describeAlerts(), "") << "result shown inside the call";
        tk::RunLoop::main().runUntilIdle();
        return describeAlerts();
    }
    void closeAlerts()
    {
        // Closing without animation leaves no alert visible for the next case.
        for (const auto& alert : tk::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
    }

    std::shared_ptr<ContentScreen> screen;
    // The alert of the kit's chosen failure, with the button given.
    static std::string failureAlert(const char* button)
    {
        std::string text = "[分享失败 | 分享失败(设定的结果) | ";
        text += button;
        text += "]";
        return text;
    }
};

TEST_F(ShareTest, DirectSharesGoToTheirPlatformAndShowEachResult)
{
    struct Case {
        std::string type;
        std::optional<ShareState> outcome;
        SharePlatform platform;
        std::string alert;
    };
    // Types map to platforms: "QQ" goes to QQFriends, "sina" to SinaWeibo and "Timeline" to
    // WeChatMoments. A forced Fail or Cancel leaves the outbox empty; a nullopt outcome lets the
    // kit deliver.
    const Case cases[] = {
        {"QQ", std::nullopt, SharePlatform::QQFriends, "[分享成功 |  | 确定]"},
        {"sina", std::nullopt, SharePlatform::SinaWeibo, "[分享成功 |  | 确定]"},
        {"Timeline", std::nullopt, SharePlatform::WeChatMoments, "[分享成功 |  | 确定]"},
        {"QQ", ShareState::Fail, SharePlatform::Unknown, failureAlert("确定")},
        {"Timeline", ShareState::Cancel, SharePlatform::Unknown, "[分享已取消 |  | 确定]"},
    };
    for (const auto& c : cases) {
        ShareKit::shared().clearOutbox();
        ShareKit::shared().setForcedOutcome(c.outcome);
        share("http://127.0.0.1:18080/img/7.jpg", c.type);
        EXPECT_EQ(resultAlerts(), c.alert) << c.type;
        const auto& outbox = ShareKit::shared().outbox();
        if (c.platform == SharePlatform::Unknown) {
            EXPECT_TRUE(outbox.empty()) << c.type;
        } else {
            ASSERT_EQ(outbox.size(), 1u) << c.type;
            EXPECT_EQ(outbox[0].platform, c.platform);
            EXPECT_EQ(outbox[0].title, "标题");
            EXPECT_EQ(outbox[0].text, "描述");
            EXPECT_EQ(outbox[0].url, "http://127.0.0.1:18080/s/art.url?id=7");
            EXPECT_EQ(outbox[0].image, "http://127.0.0.1:18080/img/7.jpg");
        }
        closeAlerts();
    }
}

TEST_F(ShareTest, TheSheetShowsSuccessAndFailureButNothingOnCancel)
{
    struct Case {
        std::optional<ShareState> outcome;
        bool pressCancel;
        std::string alert;
    };
    // From the sheet, a cancelled share and the sheet's own cancel button both show nothing. A
    // failure here shows the button "OK" rather than the one the direct share uses.
    const Case cases[] = {
        {std::nullopt, false, "[分享成功 |  | 确定]"},
        {ShareState::Fail, false, failureAlert("OK")},
        {ShareState::Cancel, false, ""},
        {std::nullopt, true, ""},
    };
    for (const auto& c : cases) {
        ShareKit::shared().setForcedOutcome(c.outcome);
        share(nullptr, std::nullopt);
        ShareSheetView* sheet = ShareKit::shared().visibleSheet();
        ASSERT_TRUE(sheet);
        if (c.pressCancel)
            finger.tap(*sheet->cancelButton());
        else
            finger.tap(*sheet->buttonFor(SharePlatform::SinaWeibo));
        // Any tap on the sheet closes it before any result is shown.
        EXPECT_EQ(ShareKit::shared().visibleSheet(), nullptr);
        tk::RunLoop::main().runUntilIdle();
        EXPECT_EQ(describeAlerts(), c.alert);
        closeAlerts();
    }
}

TEST_F(ShareTest, AnUnknownTypeDoesNothing)
{
    // "weixin" matches no type, so there is no sheet, no delivery and no alert.
    share("http://127.0.0.1:18080/img/7.jpg", "weixin");
    EXPECT_EQ(resultAlerts(), "");
    EXPECT_EQ(ShareKit::shared().visibleSheet(), nullptr);
    EXPECT_TRUE(ShareKit::shared().outbox().empty());
}

TEST_F(ShareTest, AShareOfflineFailsWithTheKitsReason)
{
    tk::Reachability::setOverride(NetworkStatus::NotReachable);
    share(nullptr, "sina");
    auto alerts = resultAlerts();
    EXPECT_EQ(alerts.rfind("[分享失败 | ", 0), 0u) << alerts;
    // The message carries the kit's reason, so it is not left empty.
    EXPECT_NE(alerts, "[分享失败 |  | 确定]"); // the reason is shown
}

TEST_F(ShareTest, AnArticleWithoutCoverSharesTheLocalPlaceholderPicture)
{
    // A null Json, nullptr, an empty string and the placeholder name itself all end up as the
    // placeholder picture. A real image URL passes through unchanged.
    const std::pair<tk::Json, std::string> cases[] = {
        {tk::Json(), "rollpic_default"},
        {nullptr, "rollpic_default"},
        {"rollpic_default", "rollpic_default"},
        {"", "rollpic_default"},
        {"http://127.0.0.1:18080/img/9.png", "http://127.0.0.1:18080/img/9.png"},
    };
    for (const auto& [cover, image] : cases) {
        ShareKit::shared().clearOutbox();
        share(cover, "QQ");
        tk::RunLoop::main().runUntilIdle();
        ASSERT_EQ(ShareKit::shared().outbox().size(), 1u) << cover;
        EXPECT_EQ(ShareKit::shared().outbox()[0].image, image) << cover;
        closeAlerts();
    }
}

} // namespace
