/*
 * Exercises RemoteNotificationService end to end against a local site::Site. SetUp starts the
 * site, points the shared Settings at its servers, forces WiFi reachability and installs a service
 * on the site's push base; each test then launches the app through a CountingDelegate. Tests drive
 * the main run loop with waitFor, runUntil and advance, and observe the site's recorded
 * config-server requests, PushKit's token and handled notifications, the service's counters and
 * the visible alerts. Site rules are added before launch so the first requests meet them. Each
 * wait ends only after an answer is handled, so a scheduled retry exists before advance moves the
 * clock.
 */
#include "platform/RemoteNotificationService.h"

#include "app/AppDelegate.h"
#include "platform/PushKit.h"
#include "site/PushService.h"
#include "site/Site.h"

#include "foundation/Device.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Screen.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

namespace {

// The app launched as in the program: the site's push stand-in is the
// platform's push service.
class PushFromSite : public ::testing::Test {
protected:
    // The order matters: the service is built from settings.pushBase only after that field is
    // pointed at the site. An ASSERT failure while starting the site ends SetUp early and prints
    // the site's error text.
    void SetUp() override
    {
        tk::Screen::setSizeOverride(tk::Size{375, 667});
        site = std::make_unique<site::Site>(site::SiteOptions::fromSettings(tk::Settings::shared(), true));
        std::string error;
        ASSERT_TRUE(site->start(&error)) << error;
        auto& settings = tk::Settings::shared();
        settings.apiBase = site->apiBase();
        // Push traffic shares the config server's base, which is why requestsTo reads only
        // ServerKind::Config requests.
        settings.configBase = settings.pushBase = site->configBase();
        settings.statsA = site->statsABase();
        settings.statsB = site->statsBBase();
        tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
        service = std::make_unique<RemoteNotificationService>(settings.pushBase);
        service->install();
    }

    // The app's delegate, counting the registration failures it hears of.
    struct CountingDelegate : AppDelegate {
        // Counts every registration-failure callback; the base handler still runs, so the app's
        // own reaction is kept.
        int failures = 0;
        void didFailToRegisterForRemoteNotificationsWithError(tk::Application& application,
                                                              const std::string& error) override
        {
            ++failures;
            AppDelegate::didFailToRegisterForRemoteNotificationsWithError(application, error);
        }
    };

    // A fresh delegate is installed before launch so it hears the registration result from the
    // very first attempt, and the fixture keeps it to read failures.
    void launch()
    {
        app = std::make_shared<CountingDelegate>();
        tk::Application::shared().setDelegate(app);
        ASSERT_TRUE(tk::Application::shared().launch());
    }

    // The service is released first, then the overrides set in SetUp are cleared so they do not
    // leak into other tests.
    void TearDown() override
    {
        service.reset();
        tk::Reachability::setOverride(std::nullopt);
        tk::Screen::setSizeOverride(std::nullopt);
    }

    // Spins the main loop until done returns true or the time runs out, and hands back runUntil's
    // answer, which every caller asserts on.
    bool waitFor(const std::function<bool()>& done, double seconds = 10)
    {
        return tk::RunLoop::main().runUntil(done, seconds);
    }

    // Matches the exact title and message pair that the app shows for a push arriving while it is
    // in front.
    static bool alertShown()
    {
        for (const auto& alert : tk::AlertView::visibleAlerts())
            if (alert->title() == "推送消息" && alert->message() == "您有一条新的推送消息!")
                return true;
        return false;
    }

    // Counts exact path matches, not prefixes, among the config server's requests; each bool adds
    // 0 or 1.
    std::size_t requestsTo(const std::string& path) const
    {
        std::size_t n = 0;
        for (const auto& r : site->requests(site::ServerKind::Config))
            n += r.path == path;
        return n;
    }

    std::unique_ptr<site::Site> site;
    std::unique_ptr<RemoteNotificationService> service;
    std::shared_ptr<CountingDelegate> app;
};

} // namespace

TEST_F(PushFromSite, LaunchRegistersTheDeviceAndAPushSentToTheSiteReachesTheApp)
{
    launch();
    // The token and listening are awaited together because listening only starts after
    // registration has answered.
    ASSERT_TRUE(waitFor([&] { return !PushKit::shared().deviceToken().empty() && service->isListening(); }));
    const auto& devices = site->push()->devices();
    ASSERT_EQ(devices.size(), 1u);
    // The "?" fallback makes a missing vendor identifier fail the comparison instead of throwing.
    EXPECT_EQ(devices.begin()->first, tk::Device::identifierForVendor().value_or("?"));
    EXPECT_EQ(PushKit::shared().deviceToken(), devices.begin()->second);
    EXPECT_EQ(service->token(), devices.begin()->second);

    // Uses the fourth catalog article; its id and the comment count are sent as strings, and cover
    // as JSON null.
    const auto& article = site->catalog().articles()[3];
    tk::Json payload = {{"articleid", std::to_string(article.id)}, {"title", "推送"}, {"comcount", "7"},
        {"cover", nullptr}, {"type", "1"}};
    // send returns the number of registered devices reached, here the single one checked above.
    EXPECT_EQ(site->push()->send(payload), 1u);
    ASSERT_TRUE(waitFor([&] { return alertShown(); })) << "the app is in front: it asks first";
    EXPECT_EQ(PushKit::shared().handledNotifications(), std::vector<tk::Json>{payload});
    EXPECT_EQ(service->delivered(), 1u);
    EXPECT_TRUE(waitFor([&] { return service->isListening(); })) << "and listens on";
}

// Register is refused twice (503) and listen once (500). Trace: register 1 is refused and the app
// is told once; after one retryDelay, register 2 is refused silently; after another, register 3
// succeeds; listen 1 then fails, and listen 2, after a further retryDelay, collects the push sent
// in between.
TEST_F(PushFromSite, ARefusedRegistrationOrListenIsTriedAgainLater)
{
    site::Rule refuse;
    refuse.pathPrefix = "/push/register";
    refuse.status = 503;
    refuse.times = 2;
    site->addRule(site::ServerKind::Config, refuse);
    // The copy keeps the 503 status set above; only path, status and count are changed.
    site::Rule broken = refuse;
    broken.pathPrefix = "/push/listen";
    broken.status = 500;
    broken.times = 1;
    site->addRule(site::ServerKind::Config, broken);

    launch();
    // Each wait ends once the answer is handled, so that the retry is on the
    // clock before the clock moves.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/push/register") == 1 && !service->isRegistering(); }));
    // Runs the loop for 0.2 s with a condition that never holds, showing that nothing is retried
    // until the clock is advanced.
    tk::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(service->token().empty());
    EXPECT_EQ(requestsTo("/push/register"), 1u) << "nothing before the retry delay";

    EXPECT_EQ(app->failures, 1);

    // Refused again: the app is not told twice.
    tk::RunLoop::main().advance(RemoteNotificationService::retryDelay);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/push/register") == 2 && !service->isRegistering(); }));
    tk::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(service->token().empty());
    EXPECT_EQ(app->failures, 1);

    tk::RunLoop::main().advance(RemoteNotificationService::retryDelay);
    ASSERT_TRUE(waitFor([&] { return !service->token().empty(); }));
    EXPECT_EQ(PushKit::shared().deviceToken(), service->token());
    // The first listen fails too; the next one, after the delay, gets the push.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/push/listen") == 1 && !service->isListening(); }));
    // The push is queued on the site while the service is between listens; the next listen has to
    // pick it up.
    site->push()->send({{"articleid", "1"}, {"title", "t"}, {"comcount", "0"}, {"cover", nullptr}, {"type", "1"}});
    tk::RunLoop::main().advance(RemoteNotificationService::retryDelay);
    EXPECT_TRUE(waitFor([&] { return service->delivered() == 1; }));
}

TEST_F(PushFromSite, AnUnusableServiceAddressIsAFailedRegistrationNotACrash)
{
    // Replacing the fixture's service destroys the installed one before the unusable one is
    // installed and the app launches.
    service = std::make_unique<RemoteNotificationService>("not an address");
    service->install();
    launch();
    ASSERT_TRUE(waitFor([&] { return app->failures == 1; }));
    // After a full retry delay and an idle loop the failure count is still 1, and no token is
    // stored anywhere.
    tk::RunLoop::main().advance(RemoteNotificationService::retryDelay);
    tk::RunLoop::main().runUntilIdle();
    EXPECT_EQ(app->failures, 1);
    EXPECT_TRUE(service->token().empty());
    EXPECT_TRUE(PushKit::shared().deviceToken().empty());
}

TEST_F(PushFromSite, AListenAnswerNestedPastTheLimitDeliversNothingAndListeningGoesOn)
{
    // For example, arrays(3) is "[[[]]]": depth opening brackets, then as many closing ones.
    const auto arrays = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string good = R"({"articleid":"1","title":"t"})";
    // The second body counts depth as answer object 1, list 2, payload 3, plus maxJsonDepth - 2
    // levels of arrays, for maxJsonDepth + 1 in all. It also carries a valid payload first, and
    // nothing from it may be delivered.
    const std::string deep[] = {
        // A payload whose title is 400,000 arrays (800 KB).
        R"({"notifications":[{"articleid":"2","title":)" + arrays(400000) + "}]}",
        // One level past the limit (the answer, its list and the payload are three).
        R"({"notifications":[)" + good + R"(,{"articleid":"2","title":)" + arrays(tk::maxJsonDepth - 2) + "}]}",
        // The list itself nested deep.
        R"({"notifications":)" + std::string(100000, '[') + good + std::string(100000, ']') + "}",
    };
    // Each rule answers one listen only, so the three bodies are served one per listen request.
    for (const std::string& body : deep) {
        site::Rule rule;
        rule.pathPrefix = "/push/listen";
        rule.status = 200;
        rule.body = body;
        rule.times = 1;
        site->addRule(site::ServerKind::Config, rule);
    }

    launch();
    for (std::size_t i = 1; i <= std::size(deep); ++i) {
        SCOPED_TRACE(i);
        // The i-th listen must have been answered and handled before the clock moves, so that the
        // next listen is already scheduled.
        ASSERT_TRUE(waitFor([&] { return requestsTo("/push/listen") == i && !service->isListening(); }));
        tk::RunLoop::main().advance(RemoteNotificationService::retryDelay);
    }
    // Every deep answer is dropped whole, including the valid payload next to the nested one.
    EXPECT_EQ(service->delivered(), 0u);
    EXPECT_TRUE(PushKit::shared().handledNotifications().empty());
    EXPECT_FALSE(alertShown());

    // At the limit a payload is a payload.
    ASSERT_TRUE(waitFor([&] { return service->isListening(); }));
    // The title has maxJsonDepth - 3 array levels; inside the listen answer that is 3 +
    // (maxJsonDepth - 3) = maxJsonDepth, exactly at the limit.
    const tk::Json payload = {{"articleid", "3"}, {"title", tk::Json::parse(arrays(tk::maxJsonDepth - 3))}};
    EXPECT_EQ(site->push()->send(payload), 1u);
    ASSERT_TRUE(waitFor([&] { return alertShown(); }));
    EXPECT_EQ(PushKit::shared().handledNotifications(), std::vector<tk::Json>{payload});
}
