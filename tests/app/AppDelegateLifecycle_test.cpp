#include "app/AppDelegate.h"

#include "net/VisitCounter.h"
#include "platform/CommentAuthSheet.h"
#include "platform/CommentKit.h"
#include "platform/HttpClient.h"
#include "platform/ShareKit.h"
#include "site/Site.h"
#include "site/StatsVerifier.h"
#include "support/TestHttpServer.h"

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

#include <glib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using site::ServerKind;
using site::StatRecord;
using test::TestHttpServer;

// Statistics server B counting as the real one does: each counter request it
// reads and accepts adds its count to its channel's counter as it arrives,
// unless the server answers it with a failure. Answers can be held back.
class CounterServer {
public:
    CounterServer()
        : verifier_(tk::Settings::shared().statSalt, tk::Settings::shared().statTable)
    {
        server_.on("/count.do", [this](const TestHttpServer::Request& request) { return answer(request); });
    }

    std::string baseURL() const { return server_.baseURL(); }

    // The requests whose (counted) answers wait; none when unset.
    std::function<bool(const StatRecord&)> holds;
    // How many of the next requests for a counter name fail (500, not counted).
    std::map<std::string, int> failing;

    // Every request, in order of arrival.
    const std::vector<StatRecord>& arrivals() const { return arrivals_; }
    std::size_t heldCount() const { return server_.heldCount(); }
    // Holds nothing more and answers what is held until no request is out;
    // `holds`, set again, holds again.
    bool answerAll()
    {
        holds = nullptr;
        const bool answered = tk::RunLoop::main().runUntil(
            [this] {
                server_.releaseHeld();
                return HttpClient::shared().requestsInFlight() == 0;
            },
            10);
        server_.holdAgain();
        return answered;
    }
    // The server's totals for the channel, in counter order.
    std::vector<long long> totals(const std::string& channel) const
    {
        std::vector<long long> out;
        for (const auto name : VisitCounter::names) {
            const auto it = totals_.find("view_" + channel + " " + std::string(name));
            out.push_back(it == totals_.end() ? 0 : it->second);
        }
        return out;
    }

private:
    TestHttpServer::Answer answer(const TestHttpServer::Request& request)
    {
        StatRecord record = verifier_.verify(ServerKind::StatsB, request.query.value_or(""));
        arrivals_.push_back(record);
        if (!record.accepted)
            return {400, record.reason, "text/plain"};
        const std::string keys = record.field("keys");
        if (auto it = failing.find(keys); it != failing.end() && it->second > 0) {
            --it->second;
            return {500, "", "text/plain"};
        }
        totals_[record.field("view") + " " + keys] += std::stoll(record.field("count"));
        TestHttpServer::Answer ok{200, R"({"status":"ok"})", "application/json"};
        ok.hold = holds && holds(record);
        return ok;
    }

    TestHttpServer server_;
    site::StatsVerifier verifier_;
    std::vector<StatRecord> arrivals_;
    std::map<std::string, long long> totals_;
};

bool holdAll(const StatRecord&) { return true; }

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
        settings.statsB = stats.baseURL();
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
    // four values, all accepted. They go out together, on connections of
    // their own, so they may arrive in any order.
    void expectCounters(const std::vector<std::pair<std::string, std::vector<long long>>>& expected)
    {
        std::vector<std::string> received; // "view keys=count"
        for (const StatRecord& record : stats.arrivals()) {
            EXPECT_EQ(record.kind, "counter");
            EXPECT_TRUE(record.accepted) << record.reason;
            received.push_back(record.field("view") + " " + record.field("keys") + "=" + record.field("count"));
        }
        std::vector<std::string> wanted;
        for (const auto& [channel, values] : expected)
            for (int i = 0; i < VisitCounter::count; ++i)
                wanted.push_back("view_" + channel + " " + std::string(VisitCounter::names[static_cast<std::size_t>(i)]) +
                                 "=" + std::to_string(values[static_cast<std::size_t>(i)]));
        std::sort(received.begin(), received.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(received, wanted);
    }

    // Terminates as the program entry does: inside the running loop, which
    // the termination ends. Nothing turns the loop afterwards.
    void terminateAndRunToTheEnd(std::function<void()> whileEnding = nullptr)
    {
        // A safety net: a loop that never ended would hang the test.
        const guint guard = g_timeout_add_seconds(20, +[](gpointer) -> gboolean {
            ADD_FAILURE() << "the loop did not end";
            tk::RunLoop::main().quit();
            return G_SOURCE_REMOVE;
        }, nullptr);
        tk::RunLoop::main().post([this] { app.terminate(); });
        if (whileEnding)
            tk::RunLoop::main().post(whileEnding);
        tk::RunLoop::main().run();
        g_source_remove(guard);
    }

    site::Site site{site::SiteOptions::fromSettings(tk::Settings::shared(), true)};
    CounterServer stats;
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
    std::vector<std::string> types;
    for (const StatRecord& event : events) {
        EXPECT_EQ(event.kind, "event");
        EXPECT_TRUE(event.accepted) << event.reason;
        EXPECT_EQ(event.field("from"), "news");
        types.push_back(event.field("type"));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"install", "start", "new_install_success"}));
    EXPECT_TRUE(stats.arrivals().empty());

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
    EXPECT_TRUE(stats.arrivals().empty()); // nothing before the time runs out

    stats.holds = holdAll;
    app.expireBackgroundTasks();
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
    // The requests go out without waiting for answers, as many at once as the
    // client's connections to a host allow.
    const std::size_t together = std::min<std::size_t>(12, HttpClient::maxConnectionsPerHost);
    EXPECT_TRUE(tk::RunLoop::main().runUntil([&] { return stats.heldCount() >= together; }, 10))
        << stats.heldCount() << " out before any answer";
    ASSERT_TRUE(stats.answerAll());
    expectCounters({{"hot", {3, 1, 125, 2}}, {"bagua", {0, 0, 0, 0}}, {"pingce", {1, 1, 7, 1}}});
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
    EXPECT_TRUE(stats.arrivals().empty()); // back before the time ran out

    app.enterBackground();
    EXPECT_EQ(app.openBackgroundTaskCount(), 1u);
    app.expireBackgroundTasks();
    ASSERT_TRUE(stats.answerAll());
    settle();
    expectCounters({{"zixun", {2, 1, 40, 2}}});
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
}

TEST_F(AppLifecycleTest, TerminationEndsOnceTheFlushIsAcknowledged)
{
    launch();
    awaitStats(ServerKind::StatsA, 3);
    store("shipin", {5, 1, 300, 4});
    store("hot", {2, 1, 61, 2});
    store("zixun", {1, 1, 9, 1});
    app.enterBackground(); // a task left open by a stay in the background holds nothing up
    terminateAndRunToTheEnd();

    expectCounters({{"hot", {2, 1, 61, 2}}, {"zixun", {1, 1, 9, 1}}, {"shipin", {5, 1, 300, 4}}});
    for (const char* channel : {"hot", "zixun", "shipin"})
        EXPECT_EQ(stored(channel), (std::vector<long long>{0, 0, 0, 0})) << channel;
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
}

TEST_F(AppLifecycleTest, TerminationGivesUpAtTheGraceAndKeepsWhatWasNotAcknowledged)
{
    launch();
    awaitStats(ServerKind::StatsA, 3);
    store("hot", {2, 1, 61, 2});
    store("bagua", {1, 1, 5, 1});
    // Only the hot visit count is answered; the rest never are.
    stats.holds = [](const StatRecord& record) {
        return record.field("view") != "view_hot" || record.field("keys") != "gg_visit_count";
    };
    terminateAndRunToTheEnd([this] {
        EXPECT_TRUE(tk::RunLoop::main().runUntil([this] { return stored("hot")[0] == 0; }, 10));
        tk::RunLoop::main().advance(tk::Application::terminationGrace - 0.5);
        EXPECT_EQ(app.openBackgroundTaskCount(), 1u); // still waiting
        tk::RunLoop::main().advance(0.5);
    });

    EXPECT_EQ(stored("hot"), (std::vector<long long>{0, 1, 61, 2}));
    EXPECT_EQ(stored("bagua"), (std::vector<long long>{1, 1, 5, 1}));
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
}

TEST_F(AppLifecycleTest, FlushWithoutNetworkOrCountersSendsNothing)
{
    launch();
    awaitStats(ServerKind::StatsA, 3);

    // No counters stored (a fresh install, or after a cache clear).
    delegate->postData();
    settle();
    EXPECT_TRUE(stats.arrivals().empty());

    store("yejie", {4, 1, 90, 3});
    setOnline(false);
    app.enterBackground();
    app.expireBackgroundTasks();
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
    app.terminate();
    settle();
    EXPECT_TRUE(stats.arrivals().empty());
    EXPECT_EQ(stored("yejie"), (std::vector<long long>{4, 1, 90, 3}));
}

// Flushes that overlap, fail or are cut short, each a run of the app: the
// server must count every visit once, and the counters keep what it has not
// counted.
enum class Step {
    Visit,     // the hot channel's page leaves the screen after 10 seconds
    Hold,      // the server holds its answers from now on
    FailTime,  // the next "gg_visit_time" request fails
    Expire,    // the app goes to the background and its time runs out: a flush
    Return,    // the app comes back to the front
    Flush,     // a flush asked for directly
    Release,   // the server answers everything held, and all further requests
    Terminate, // the app is closed; the server answers once the termination waits
};

struct FlushSequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<long long> serverTotals; // the hot channel's, in counter order
    std::size_t requests;                // that reached the server
    std::vector<long long> whenTerminationEnds;
    std::vector<long long> storedAtTheEnd;
};

void PrintTo(const FlushSequence& sequence, std::ostream* out) { *out << sequence.name; }

class FlushSequenceTest : public AppLifecycleTest, public ::testing::WithParamInterface<FlushSequence> {};

TEST_P(FlushSequenceTest, TheServerCountsEveryVisitOnce)
{
    using enum Step;
    const FlushSequence& sequence = GetParam();
    launch();
    awaitStats(ServerKind::StatsA, 3);
    for (Step step : sequence.steps) {
        switch (step) {
        case Visit:
            VisitCounter::recordDeparture(tk::UserDefaults::standard(), "hot", 10);
            break;
        case Hold:
            stats.holds = holdAll;
            break;
        case FailTime:
            ++stats.failing["gg_visit_time"];
            break;
        case Expire:
            app.enterBackground();
            app.expireBackgroundTasks();
            break;
        case Return:
            app.becomeActive();
            break;
        case Flush:
            delegate->postData();
            break;
        case Release:
            ASSERT_TRUE(stats.answerAll());
            break;
        case Terminate:
            // Held, the answers cannot end the termination before it is seen waiting.
            stats.holds = holdAll;
            terminateAndRunToTheEnd([&] {
                EXPECT_EQ(app.openBackgroundTaskCount(), 1u) << "the termination does not wait";
                EXPECT_TRUE(stats.answerAll());
            });
            EXPECT_EQ(stored("hot"), sequence.whenTerminationEnds);
            break;
        }
    }
    ASSERT_TRUE(stats.answerAll());
    EXPECT_EQ(stats.totals("hot"), sequence.serverTotals);
    EXPECT_EQ(stats.arrivals().size(), sequence.requests);
    for (const StatRecord& record : stats.arrivals())
        EXPECT_TRUE(record.accepted) << record.reason;
    EXPECT_EQ(stored("hot"), sequence.storedAtTheEnd);
}

using enum Step;
INSTANTIATE_TEST_SUITE_P(
    Flushes, FlushSequenceTest,
    ::testing::Values(
        FlushSequence{"AnsweredExpiryFlushThenTermination",
                      {Visit, Visit, Visit, Visit, Visit, Expire, Release, Terminate},
                      {5, 1, 50, 5}, 8, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // The termination waits for the flush the expiry sent, and sends it
        // no second time.
        FlushSequence{"TerminationWhileTheExpiryFlushIsOut",
                      {Visit, Visit, Visit, Visit, Visit, Hold, Expire, Terminate},
                      {5, 1, 50, 5}, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
        FlushSequence{"VisitWhileTheFlushIsOutGoesWithTheNextFlush",
                      {Visit, Visit, Hold, Expire, Visit, Release, Terminate},
                      {3, 2, 30, 3}, 8, {0, 0, 0, 0}, {0, 0, 0, 0}},
        FlushSequence{"SecondExpiryWhileTheFirstFlushIsOut",
                      {Visit, Visit, Visit, Hold, Expire, Return, Expire, Release},
                      {3, 1, 30, 3}, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
        FlushSequence{"TwoFlushesThenTerminationWhileTheFirstIsOut",
                      {Visit, Visit, Visit, Visit, Hold, Flush, Flush, Terminate},
                      {4, 1, 40, 4}, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
        FlushSequence{"FailedCounterGoesOnceWithTheNextFlush",
                      {Visit, Visit, FailTime, Expire, Release, Terminate},
                      {2, 1, 20, 2}, 8, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // What failed while the termination waited stays for the next run's flush.
        FlushSequence{"CounterFailingWhileTerminationWaitsIsKeptForTheNextRun",
                      {Visit, Visit, Hold, FailTime, Expire, Terminate, Flush, Release},
                      {2, 1, 20, 2}, 8, {0, 0, 20, 0}, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<FlushSequence>& info) { return std::string(info.param.name); });

} // namespace
