/*
 * Tests how the app delegate handles remote notifications: registration at launch, the alert shown
 * while the app is in front, and articles presented at once while it is not. Each test launches a
 * fresh AppDelegate with a notification in its launch options and the network forced unreachable.
 * The deliver helper raises the badge, hands a payload to the application and advances the run
 * loop one step. It returns the fetch result only if the completion ran. presentedArticle and
 * expectArticle then check what the side menu presents and which payload fields the article took.
 */
#include "app/AppDelegate.h"

#include "app/LeftSlideViewController.h"
#include "news/DetailViewController.h"
#include "platform/PushKit.h"

#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using tk::Application;
using tk::ApplicationState;
using tk::BackgroundFetchResult;
using tk::Json;

// Offline, so an opened article shows its error view and needs no web engine.
class AppDelegatePushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before launch so the delegate and every article see no network. TearDown clears the
        // override so later tests are unaffected.
        tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
        delegate = std::make_shared<AppDelegate>();
        Application::shared().setDelegate(delegate);
        // Every test relies on the delegate's window and side menu, so a failed launch stops the
        // test here.
        ASSERT_TRUE(Application::shared().launch(launchOptions));
        ASSERT_EQ(Application::shared().applicationState(), ApplicationState::Active);
    }
    void TearDown() override { tk::Reachability::setOverride(std::nullopt); }

    // Delivers a notification with the badge up, as the service would.
    std::optional<BackgroundFetchResult> deliver(const Json& payload)
    {
        // A badge of 3 gives the tests a non-zero value they can watch being cleared to 0.
        Application::shared().setApplicationIconBadgeNumber(3);
        std::optional<BackgroundFetchResult> result;
        // result stays empty if the completion is never called, so a comparison with NewData also
        // catches a missing call.
        Application::shared().deliverRemoteNotification(payload, [&](BackgroundFetchResult r) { result = r; });
        // One step lets queued presentation work run before the result is read.
        tk::RunLoop::main().advance(1);
        return result;
    }

    DetailViewController* presentedArticle() const
    {
        // Only the screen presented directly on the side menu is returned. Articles stacked above
        // it are reached through its presentedViewController.
        return dynamic_cast<DetailViewController*>(delegate->LeftSlideVC()->presentedViewController());
    }

    static void expectArticle(const DetailViewController* article, const Json& payload)
    {
        ASSERT_NE(article, nullptr);
        EXPECT_EQ(article->ID, payload["articleid"]);
        EXPECT_EQ(article->Title, payload["title"]);
        // Detail is expected to carry the title, since the payload has no field of its own for it.
        EXPECT_EQ(article->Detail, payload["title"]);
        EXPECT_EQ(article->comCount, payload["comcount"]);
        EXPECT_EQ(article->Cover, payload["cover"]);
        EXPECT_EQ(article->Type, payload["type"]);
        // A presented article is not placed inside a navigation controller.
        EXPECT_EQ(article->navigationController(), nullptr);
    }

    const Json launchOptions = Json{{"remoteNotification", {{"articleid", "1"}}}};
    std::shared_ptr<AppDelegate> delegate;
    // The kinds differ between the two payloads: articleid is an integer here and text in later,
    // and comcount and type swap kinds too. The comparisons therefore show that values pass
    // through unconverted.
    const Json payload = Json{{"articleid", 31337}, {"title", "新机发布"},  {"comcount", "12"},
                              {"cover", "http://img.example/c.jpg"},     {"type", 2}, {"aps", {{"badge", 3}}}};
    // later has a null cover and no aps entry.
    const Json later = Json{{"articleid", "404"}, {"title", "第二条"}, {"comcount", 0}, {"cover", nullptr}, {"type", "1"}};
};

TEST_F(AppDelegatePushTest, LaunchRegistersForNotificationsAndSetsTheKitUp)
{
    // All three types must be registered, both with the application and with the kit.
    const unsigned types = tk::RemoteNotificationBadge | tk::RemoteNotificationSound | tk::RemoteNotificationAlert;
    EXPECT_TRUE(Application::shared().isRegisteredForRemoteNotifications());
    EXPECT_EQ(Application::shared().registeredNotificationTypes(), types);
    PushKit& kit = PushKit::shared();
    EXPECT_EQ(kit.registeredTypes(), std::optional<unsigned>(types));
    ASSERT_TRUE(kit.isSetUp());
    // The key must not be empty, so an empty settings value cannot make the equality below pass
    // trivially.
    EXPECT_FALSE(tk::Settings::shared().pushAppKey.empty());
    EXPECT_EQ(kit.appKey(), tk::Settings::shared().pushAppKey);
    EXPECT_EQ(kit.launchOptions(), launchOptions);
    EXPECT_EQ(kit.channel(), std::nullopt);
    EXPECT_FALSE(kit.isProduction());

    // The token goes to the kit; a failure is ignored.
    Application::shared().deliverRegistrationFailure("no service");
    // A registration failure leaves the token empty.
    EXPECT_EQ(kit.deviceToken(), "");
    // The length argument keeps all four bytes, including any zero byte, where a C-string
    // constructor would stop. The kit must hold the token byte for byte.
    Application::shared().deliverDeviceToken(std::string("\x01\xab\x00\xff", 4));
    EXPECT_EQ(kit.deviceToken(), std::string("\x01\xab\x00\xff", 4));
}

TEST_F(AppDelegatePushTest, InFrontTheAlertAsksAndIgnoreLeavesEverythingAsItWas)
{
    // In front, the notification is handled at once: the kit records it, the badge clears and
    // NewData is reported. Yet no article opens until the alert is answered.
    EXPECT_EQ(deliver(payload), BackgroundFetchResult::NewData);
    EXPECT_EQ(PushKit::shared().handledNotifications(), std::vector<Json>{payload});
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0);
    EXPECT_EQ(presentedArticle(), nullptr);

    auto alerts = tk::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "推送消息");
    EXPECT_EQ(alerts[0]->message(), "您有一条新的推送消息!");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 2);
    EXPECT_EQ(alerts[0]->cancelButtonIndex(), 0);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "忽略");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "查看");

    tk::TouchDriver finger{*delegate->window()};
    // Tapping 忽略, the cancel button, closes the alert and presents nothing.
    finger.tap(*alerts[0]->buttonAtIndex(0));
    tk::RunLoop::main().advance(1);
    EXPECT_TRUE(tk::AlertView::visibleAlerts().empty());
    EXPECT_EQ(delegate->LeftSlideVC()->presentedViewController(), nullptr);
}

TEST_F(AppDelegatePushTest, EachAlertOpensItsOwnNotificationsArticle)
{
    // Both notifications arrive in front, so two alerts are shown, listed earlier first.
    deliver(payload);
    deliver(later);
    auto alerts = tk::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 2u);

    // The earlier alert, answered after the later one came, still opens the
    // earlier notification; then the later alert opens its own.
    tk::TouchDriver finger{*delegate->window()};
    // The later alert is answered first and presents its article on the side menu. The earlier
    // alert then presents over that article with its own payload, not the latest one.
    finger.tap(*alerts[1]->buttonAtIndex(1));
    tk::RunLoop::main().advance(1);
    DetailViewController* first = presentedArticle();
    expectArticle(first, later);
    ASSERT_EQ(tk::AlertView::visibleAlerts().size(), 1u);
    finger.tap(*alerts[0]->buttonAtIndex(1));
    tk::RunLoop::main().advance(1);
    expectArticle(dynamic_cast<DetailViewController*>(first->presentedViewController()), payload);
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0);
}

TEST_F(AppDelegatePushTest, OnlyATextOrIntegerArticleIdOpensAnArticle)
{
    struct Case {
        const char* what;
        std::optional<Json> articleid; // none: the key is missing
        bool opens;
    } cases[] = {
        {"text", Json("37800"), true},
        {"integer", Json(37800), true},
        {"negative integer", Json(-5), true},
        {"true", Json(true), false},
        {"object", Json{{"id", "37800"}}, false},
        {"array", Json::array({"37800"}), false},
        {"real", Json(37800.0), false},
        {"null", Json(nullptr), false},
        {"missing", std::nullopt, false},
        {"empty text", Json(""), false},
    };
    tk::TouchDriver finger{*delegate->window()};
    std::size_t delivered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only title and comcount are set, so the articleid is the only thing that varies between
        // cases.
        Json p = {{"title", "标题"}, {"comcount", "3"}};
        if (c.articleid)
            p["articleid"] = *c.articleid;
        // Each case runs in front, opened through the alert, and out of front, opened at once.
        // Both paths must accept and reject the same ids.
        for (bool inFront : {true, false}) {
            SCOPED_TRACE(inFront ? "in front: 查看" : "out of front: at once");
            // Inactive, the delivery skips the alert.
            if (!inFront)
                Application::shared().resignActive();
            EXPECT_EQ(deliver(p), BackgroundFetchResult::NewData);
            ++delivered;
            EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0);
            if (inFront) {
                auto alerts = tk::AlertView::visibleAlerts();
                ASSERT_EQ(alerts.size(), 1u);
                finger.tap(*alerts[0]->buttonAtIndex(1));
                tk::RunLoop::main().advance(1);
            }
            DetailViewController* article = presentedArticle();
            if (c.opens) {
                ASSERT_NE(article, nullptr);
                EXPECT_TRUE(tk::identical(article->ID, *c.articleid)) << article->ID.dump();
                EXPECT_EQ(article->Title, Json("标题"));
                // Dismissed so that the next delivery's article is again the one presented
                // directly on the side menu.
                article->dismissViewControllerAnimated(false);
                tk::RunLoop::main().advance(1);
            } else {
                EXPECT_EQ(article, nullptr);
            }
            Application::shared().becomeActive();
        }
    }
    // The kit was told of every one.
    EXPECT_EQ(PushKit::shared().handledNotifications().size(), delivered);
    // None of these four keys may appear in user defaults after the deliveries above.
    for (const char* key : {"web_", "web_true", "isCollect-", "isCollect-true"})
        EXPECT_FALSE(tk::UserDefaults::standard().objectForKey(key)) << key;
}

TEST_F(AppDelegatePushTest, OutOfFrontTheArticleOpensAtOnce)
{
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "inactive");
        // Any article left from the previous round is dismissed first, so presentedArticle finds
        // the new one.
        if (auto* shown = delegate->LeftSlideVC()->presentedViewController())
            shown->dismissViewControllerAnimated(false);
        tk::RunLoop::main().advance(1);
        if (background)
            Application::shared().enterBackground();
        else
            Application::shared().resignActive();

        EXPECT_EQ(deliver(payload), BackgroundFetchResult::NewData);
        // Out of front no alert appears; the article is presented during delivery itself.
        EXPECT_TRUE(tk::AlertView::visibleAlerts().empty());
        expectArticle(presentedArticle(), payload);
        EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0);

        // Becoming active again must not close or replace the article.
        Application::shared().becomeActive();
        tk::RunLoop::main().advance(1);
        expectArticle(presentedArticle(), payload); // on screen on return
    }
}

TEST_F(AppDelegatePushTest, ASecondArticleOpensOverTheFirstAndBackClosesIt)
{
    // While inactive, each delivery opens its article at once, over the one before it.
    Application::shared().resignActive();
    deliver(payload);
    deliver(later);
    DetailViewController* first = presentedArticle();
    expectArticle(first, payload);
    auto* second = dynamic_cast<DetailViewController*>(first->presentedViewController());
    expectArticle(second, later);

    // A missing key leaves its value unset.
    deliver(Json{{"articleid", "7"}});
    auto* third = dynamic_cast<DetailViewController*>(second->presentedViewController());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->ID, Json("7"));
    EXPECT_TRUE(third->Title.is_null());
    EXPECT_TRUE(third->Detail.is_null());
    EXPECT_TRUE(third->Type.is_null());

    Application::shared().becomeActive();
    tk::RunLoop::main().advance(1);
    ASSERT_NE(third->backBtn, nullptr);
    tk::TouchDriver finger{*delegate->window()};
    // Back on the third article closes only that one, leaving first still presented on the side
    // menu.
    finger.tap(*third->backBtn);
    tk::RunLoop::main().advance(1);
    EXPECT_EQ(second->presentedViewController(), nullptr);
    EXPECT_EQ(presentedArticle(), first);
}

} // namespace
