#include "app/AppDelegate.h"

#include "net/VisitCounter.h"
#include "platform/CommentAuthSheet.h"
#include "platform/CommentKit.h"
#include "platform/HttpClient.h"
#include "platform/ShareKit.h"
#include "site/Site.h"

#include "foundation/Device.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace {

using site::ServerKind;
using site::StatRecord;

// Launch, background and termination against the stand-in site on loopback.
class AppLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(site.start(&error)) << error;
        auto& settings = tk::Settings::shared();
        settings.apiBase = site.apiBase();
        settings.statsA = site.statsABase();
        settings.statsB = site.statsBBase();
        tk::Device::setIdentifierForVendorOverride(std::optional<std::string>("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        tk::RunLoop::main().manualClock()->setUnixTime(1700000000);
        setOnline(true);
    }
    void TearDown() override
    {
        HttpClient::shared().cancelAll();
        tk::RunLoop::main().runUntil([] { return HttpClient::shared().requestsInFlight() == 0; }, 5);
        tk::Reachability::setOverride(std::nullopt);
    }

    static void setOnline(bool online)
    {
        tk::Reachability::setOverride(online ? tk::NetworkStatus::ReachableViaWiFi : tk::NetworkStatus::NotReachable);
    }

    void launch()
    {
        tk::Application::shared().setDelegate(delegate);
        ASSERT_TRUE(app.launch());
    }

    // Lets requests that might have been sent reach the site.
    static void settle()
    {
        tk::RunLoop::main().runUntil([] { return HttpClient::shared().requestsInFlight() == 0; }, 5);
        tk::RunLoop::main().runUntil([] { return false; }, 0.2);
    }

    std::vector<StatRecord> awaitStats(ServerKind server, std::size_t count)
    {
        EXPECT_TRUE(tk::RunLoop::main().runUntil([&] { return site.stats(server).size() >= count; }, 10))
            << site.stats(server).size() << " of " << count;
        EXPECT_TRUE(tk::RunLoop::main().runUntil([] { return HttpClient::shared().requestsInFlight() == 0; }, 10));
        return site.stats(server);
    }

    static void store(const std::string& channel, std::vector<long long> values)
    {
        for (int i = 0; i < VisitCounter::count; ++i)
            tk::UserDefaults::standard().setInteger(values[static_cast<std::size_t>(i)], VisitCounter::key(channel, i));
    }
    static std::vector<long long> stored(const std::string& channel)
    {
        return VisitCounter::storedValues(tk::UserDefaults::standard(), channel);
    }

    // Checks that the flush uploaded exactly these channels, each with its
    // four values, all accepted. The requests go out without waiting for
    // answers, so they may arrive in any order.
    void expectCounters(const std::vector<StatRecord>& stats,
                        const std::map<std::string, std::vector<long long>>& expected)
    {
        ASSERT_EQ(stats.size(), expected.size() * VisitCounter::count);
        std::map<std::string, std::map<std::string, std::string>> received; // view -> keys -> count
        for (const StatRecord& record : stats) {
            EXPECT_EQ(record.kind, "counter");
            EXPECT_TRUE(record.accepted) << record.reason;
            EXPECT_TRUE(received[record.field("view")].emplace(record.field("keys"), record.field("count")).second)
                << "sent twice: " << record.field("view") << " " << record.field("keys");
        }
        std::map<std::string, std::map<std::string, std::string>> wanted;
        for (const auto& [channel, values] : expected)
            for (int i = 0; i < VisitCounter::count; ++i)
                wanted["view_" + channel][std::string(VisitCounter::names[static_cast<std::size_t>(i)])] =
                    std::to_string(values[static_cast<std::size_t>(i)]);
        EXPECT_EQ(received, wanted);
    }

    site::Site site{site::SiteOptions::fromSettings(tk::Settings::shared(), true)};
    tk::Application& app = tk::Application::shared();
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
};

TEST_F(AppLifecycleTest, OnlineLaunchSendsTheStartEventsAndRegistersTheKits)
{
    app.setApplicationIconBadgeNumber(7);
    launch();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

    auto events = awaitStats(ServerKind::StatsA, 3);
    ASSERT_EQ(events.size(), 3u);
    // Each goes out on its own connection, so the site may receive them in
    // any order; each must arrive once, signed correctly.
    std::multiset<std::string> types;
    for (const StatRecord& event : events) {
        EXPECT_EQ(event.kind, "event");
        EXPECT_TRUE(event.accepted) << event.reason;
        EXPECT_EQ(event.field("from"), "news");
        types.insert(event.field("type"));
    }
    EXPECT_EQ(types, (std::multiset<std::string>{"install", "start", "new_install_success"}));
    EXPECT_TRUE(site.stats(ServerKind::StatsB).empty());

    CommentKit& comments = CommentKit::shared();
    EXPECT_TRUE(comments.isRegistered());
    EXPECT_EQ(comments.redirectURL(), site.apiBase() + "/");
    EXPECT_FALSE(comments.anonymousCommentsEnabled());

    const auto& settings = tk::Settings::shared();
    ShareKit& share = ShareKit::shared();
    ASSERT_TRUE(share.isRegistered());
    EXPECT_EQ(share.activePlatforms(),
              (std::vector<SharePlatform>{SharePlatform::QQ, SharePlatform::SinaWeibo, SharePlatform::WeChat,
                                          SharePlatform::SMS, SharePlatform::CopyLink}));
    auto qq = share.configuration(SharePlatform::QQ);
    ASSERT_TRUE(qq);
    EXPECT_EQ(qq->appId, settings.qqAppId);
    EXPECT_EQ(qq->appKey, settings.qqAppKey);
    EXPECT_EQ(qq->authType, ShareAuthType::ClientThenWeb);
    auto wechat = share.configuration(SharePlatform::WeChatSession);
    ASSERT_TRUE(wechat);
    EXPECT_EQ(wechat->appId, settings.wechatAppId);
    EXPECT_EQ(wechat->appSecret, settings.wechatAppSecret);
    auto weibo = share.configuration(SharePlatform::SinaWeibo);
    ASSERT_TRUE(weibo);
    EXPECT_EQ(weibo->appKey, settings.weiboAppKey);
    EXPECT_EQ(weibo->appSecret, settings.weiboAppSecret);
    EXPECT_EQ(weibo->redirectUri, settings.weiboRedirectURL);
    EXPECT_EQ(weibo->authType, ShareAuthType::ClientThenWeb);
    for (SharePlatform p : {SharePlatform::QQ, SharePlatform::WeChat, SharePlatform::SinaWeibo, SharePlatform::SMS,
                            SharePlatform::CopyLink})
        EXPECT_TRUE(share.configuration(p)->isComplete(p)) << static_cast<int>(p);

    // The registration works: a link can be copied.
    std::optional<ShareState> result;
    ShareParams params;
    params.url = site.apiBase() + "/news/1.html";
    share.share(SharePlatform::CopyLink, params,
                [&](ShareState state, SharePlatform, const std::optional<ShareError>&) { result = state; });
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return result.has_value(); }, 5));
    EXPECT_EQ(*result, ShareState::Success);
}

TEST_F(AppLifecycleTest, OfflineLaunchSendsNoEventsAndLeavesSharingUnregisteredForTheRun)
{
    setOnline(false);
    launch();
    EXPECT_NE(delegate->LeftSlideVC(), nullptr);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(CommentKit::shared().isRegistered()); // set up all the same
    EXPECT_FALSE(CommentKit::shared().anonymousCommentsEnabled());

    setOnline(true); // the network coming back changes nothing in this run
    settle();
    EXPECT_TRUE(site.stats(ServerKind::StatsA).empty());
    EXPECT_FALSE(ShareKit::shared().isRegistered());

    std::optional<ShareState> state;
    std::optional<ShareError> error;
    ShareParams params;
    params.url = site.apiBase() + "/news/1.html";
    ShareKit::shared().share(SharePlatform::CopyLink, params,
                             [&](ShareState s, SharePlatform, const std::optional<ShareError>& e) {
                                 state = s;
                                 error = e;
                             });
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return state.has_value(); }, 5));
    EXPECT_EQ(*state, ShareState::Fail);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ShareError::NotRegistered);
    EXPECT_FALSE(error->description.empty());
}

TEST_F(AppLifecycleTest, CommentKitLoginWorksAfterLaunch)
{
    launch();
    CommentKit& kit = CommentKit::shared();
    std::optional<int> status;
    kit.loginWithPlatform(static_cast<int>(CommentLoginPlatform::QQ), [&](int s, const std::string&) { status = s; });
    CommentAuthSheet* sheet = kit.authSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->window(), delegate->window());
    tk::TouchDriver finger{*delegate->window()};
    finger.tap(*sheet->confirmButton());
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return status.has_value(); }, 10));
    EXPECT_EQ(*status, CommentKit::Success);
    EXPECT_TRUE(kit.isLoggedIn());
}

TEST_F(AppLifecycleTest, BackgroundExpiryFlushesEveryStoredChannelThenEndsTheTask)
{
    launch();
    awaitStats(ServerKind::StatsA, 3);
    store("bagua", {0, 0, 0, 0}); // reset by an earlier upload: still sent
    store("hot", {3, 1, 125, 2});
    store("pingce", {1, 1, 7, 1});

    app.enterBackground();
    EXPECT_EQ(app.openBackgroundTaskCount(), 1u);
    settle();
    EXPECT_TRUE(site.stats(ServerKind::StatsB).empty()); // nothing before the time runs out

    app.expireBackgroundTasks();
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
    auto counters = awaitStats(ServerKind::StatsB, 12);
    expectCounters(counters, {{"hot", {3, 1, 125, 2}}, {"bagua", {0, 0, 0, 0}}, {"pingce", {1, 1, 7, 1}}});
    for (const char* channel : {"hot", "bagua", "pingce"})
        EXPECT_EQ(stored(channel), (std::vector<long long>{0, 0, 0, 0})) << channel;
    EXPECT_TRUE(stored("zixun").empty());
}

TEST_F(AppLifecycleTest, ReturningEarlyThenLeavingAgainFlushesOnceAtTheExpiry)
{
    launch();
    awaitStats(ServerKind::StatsA, 3);
    store("zixun", {2, 1, 40, 2});

    app.enterBackground();
    app.becomeActive();
    settle();
    EXPECT_TRUE(site.stats(ServerKind::StatsB).empty()); // back before the time ran out

    app.enterBackground();
    EXPECT_EQ(app.openBackgroundTaskCount(), 1u);
    app.expireBackgroundTasks();
    awaitStats(ServerKind::StatsB, 4);
    settle();
    expectCounters(site.stats(ServerKind::StatsB), {{"zixun", {2, 1, 40, 2}}});
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
}

TEST_F(AppLifecycleTest, TerminationFlushes)
{
    launch();
    awaitStats(ServerKind::StatsA, 3);
    store("shipin", {5, 1, 300, 4});
    app.terminate();
    auto counters = awaitStats(ServerKind::StatsB, 4);
    expectCounters(counters, {{"shipin", {5, 1, 300, 4}}});
    EXPECT_EQ(stored("shipin"), (std::vector<long long>{0, 0, 0, 0}));
}

TEST_F(AppLifecycleTest, FlushWithoutNetworkOrCountersSendsNothing)
{
    launch();
    awaitStats(ServerKind::StatsA, 3);

    // No counters stored (a fresh install, or after a cache clear).
    delegate->postData();
    settle();
    EXPECT_TRUE(site.stats(ServerKind::StatsB).empty());

    store("yejie", {4, 1, 90, 3});
    setOnline(false);
    app.enterBackground();
    app.expireBackgroundTasks();
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
    app.terminate();
    settle();
    EXPECT_TRUE(site.stats(ServerKind::StatsB).empty());
    EXPECT_EQ(stored("yejie"), (std::vector<long long>{4, 1, 90, 3}));
}

} // namespace
