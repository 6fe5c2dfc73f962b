/*
 * Tests myStat, the usage reporter, against two local test servers standing in for the event and
 * counter endpoints. SetUp pins the device identifier, clock, salt, table and version, so every
 * signed query can be rebuilt here. The GLib helpers recompute expected targets independently of
 * the reporter. Events go to server A one at a time; a channel's four counters go to server B
 * together, are subtracted through VisitCounter on success and kept on failure, and the channel is
 * not sent again while its upload is out. The last tests check componentsFromDate, which keeps the
 * hours, minutes and seconds of a stay and drops whole local days.
 */
#include "net/myStat.h"

#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "net/VisitCounter.h"
#include "platform/HttpClient.h"
#include "support/TestHttpServer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using test::TestHttpServer;

// These are the 62 Base64 letters and digits; '+', '/' and '=' are not among them, so the table
// leaves those characters alone.
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Each character's image is the next one in the alphabet.
const std::string kTable = kAlphabet.substr(1) + kAlphabet.substr(0, 1);
const std::string kUUID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const std::string kSalt = "Q7#mP2!xZ9@kL4";
// The manual clock is set to 1700000000.75 in SetUp, so signatures are expected to carry whole
// seconds only.
const std::string kTime = "1700000000";

// The servers' side of the algorithm, written from its description with GLib
// directly, so that it shares no code with the reporter.
std::string base64(const std::string& bytes)
{
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
}

std::string md5(const std::string& text)
{
    gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_MD5, text.data(), static_cast<gssize>(text.size()));
    std::string out(hex);
    g_free(hex);
    return out;
}

// The query is Base64-encoded, the text reversed, and every alphabet character replaced by its
// image at the same index in kTable.
std::string scramble(const std::string& query)
{
    std::string text = base64(query);
    std::reverse(text.begin(), text.end());
    for (char& c : text)
        if (auto at = kAlphabet.find(c); at != std::string::npos)
            c = kTable[at];
    return text;
}

// Undoes scramble step by step, so that tests can read the type or count back out of a captured
// request.
std::string unscramble(std::string sc)
{
    for (char& c : sc)
        if (auto at = kTable.find(c); at != std::string::npos)
            c = kAlphabet[at];
    std::reverse(sc.begin(), sc.end());
    gsize size = 0;
    guchar* bytes = g_base64_decode(sc.c_str(), &size);
    std::string out(reinterpret_cast<const char*>(bytes), size);
    g_free(bytes);
    return out;
}

// The code is the MD5 of from, version, view, count and keys, followed by the identifier, time and
// salt; the query itself carries the Base64 identifier as sn.
std::string counterQuery(const std::string& count, const std::string& keys)
{
    const std::string code = md5("testiOS-2.1.3view_hot" + count + keys + kUUID + kTime + kSalt);
    return "from=test&version=iOS-2.1.3&view=view_hot&count=" + count + "&keys=" + keys + "&sn=" + base64(kUUID) +
           "&code=" + code + "&time=" + kTime;
}

// rfind at position 0 tests for the "sc=" prefix; a request with no query, or with another first
// parameter, gives an empty string.
std::string scOf(const TestHttpServer::Request& request)
{
    const std::string& query = request.query.value_or("");
    return query.rfind("sc=", 0) == 0 ? query.substr(3) : "";
}

class MyStatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pinning the identifier, clock, salt, table, version and both base URLs makes every
        // signature and target deterministic.
        tk::Device::setIdentifierForVendorOverride(std::optional<std::string>(kUUID));
        tk::RunLoop::main().manualClock()->setUnixTime(1700000000.75);
        auto& settings = tk::Settings::shared();
        settings.statSalt = kSalt;
        settings.statTable = kTable;
        settings.shortVersion = "2.1.3";
        settings.statsA = serverA.baseURL();
        settings.statsB = serverB.baseURL();
        // The log is cleared, so each test sees only its own lines.
        tk::LogSink::clear();
    }
    void TearDown() override
    {
        // Leftover requests are cancelled, and the loop waits for the in-flight count to reach
        // zero, so the next test starts with nothing outstanding.
        HttpClient::shared().cancelAll();
        tk::RunLoop::main().runUntil([] { return HttpClient::shared().requestsInFlight() == 0; }, 5);
    }
    static bool allAnswered()
    {
        // Returns false if requests are still in flight after 5 seconds.
        return tk::RunLoop::main().runUntil([] { return HttpClient::shared().requestsInFlight() == 0; }, 5);
    }
    static void storeHot(std::vector<long long> values)
    {
        // Values go under hot's keys in VisitCounter's index order: visit count, usernum, time,
        // exit count.
        for (int i = 0; i < 4; ++i)
            tk::UserDefaults::standard().setInteger(values[static_cast<std::size_t>(i)], VisitCounter::key("hot", i));
    }
    static std::vector<long long> hot() { return VisitCounter::storedValues(tk::UserDefaults::standard(), "hot"); }

    TestHttpServer serverA;
    TestHttpServer serverB;
};

TEST_F(MyStatTest, IdentityValues)
{
    EXPECT_EQ(myStat::uuid(), kUUID);
    EXPECT_EQ(myStat::version(), "2.1.3");
    for (const std::string& id : {kUUID, std::string("00000000-0000-0000-0000-000000000000")}) {
        tk::Device::setIdentifierForVendorOverride(std::optional<std::string>(id));
        const auto sn = myStat::sn();
        ASSERT_TRUE(sn);
        // A 36-character identifier is 36 bytes, a multiple of 3, so its Base64 form is 48
        // characters with no '=' padding.
        EXPECT_EQ(sn->size(), 48u);
        EXPECT_NE(sn->back(), '=');
        EXPECT_EQ(*sn, base64(id));
    }
    // std::nullopt removes the override; the real identifier must also encode to 48 characters.
    tk::Device::setIdentifierForVendorOverride(std::nullopt); // the real, stored identifier
    ASSERT_TRUE(myStat::sn());
    EXPECT_EQ(myStat::sn()->size(), 48u);
}

TEST_F(MyStatTest, ScramblerIsBase64ReversedThroughTheTable)
{
    // "ab": Base64 "YWI=", reversed "=IWY", each letter moved one on.
    EXPECT_EQ(myStat::EncryptTheData("ab"), "=JXZ");
    // Bytes FB FF: Base64 "+/8=", reversed "=8/+"; only the digit changes.
    EXPECT_EQ(myStat::EncryptTheData("\xfb\xff"), "=9/+");
    EXPECT_EQ(myStat::EncryptTheData(""), "");
    const std::string query = "type=start&from=news&time=1";
    EXPECT_EQ(myStat::EncryptTheData(query), scramble(query));
    EXPECT_EQ(unscramble(myStat::EncryptTheData(query)), query);
}

TEST_F(MyStatTest, EventRequestIsSignedWithTheBareVersionAndTheIdentifier)
{
    // The signature hashes the bare version "2.1.3", while the query itself carries "iOS-2.1.3".
    const std::string query = "type=start&from=news&version=iOS-2.1.3&sn=" + base64(kUUID) + "&code=" +
                              md5("news2.1.3start" + kUUID + kTime + kSalt) + "&time=" + kTime;
    const std::string sc = scramble(query);
    EXPECT_EQ(myStat::MD5WithType("start", "news"), sc);

    myStat::postData("start");
    ASSERT_TRUE(serverA.waitForRequests(1));
    ASSERT_TRUE(allAnswered());
    ASSERT_EQ(serverA.requests().size(), 1u);
    EXPECT_EQ(serverA.requests()[0].method, "GET");
    EXPECT_EQ(serverA.requests()[0].target(), "/count.do?sc=" + sc);
    EXPECT_TRUE(serverB.requests().empty());
    // A failed event (404 here) is dropped silently.
    EXPECT_TRUE(tk::LogSink::lines().empty());
}

TEST_F(MyStatTest, CountersGoOutFourRequestsAtOnceWithOneTimeAndResetOnSuccess)
{
    storeHot({3, 1, 40, 2});
    serverB.on("/count.do", TestHttpServer::Answer::held());
    int finished = 0;
    myStat::postDataByView("hot", hot(), [&] { ++finished; });
    // Time moving on after the call changes nothing already sent.
    tk::RunLoop::main().advance(5);
    // All four are out before any has its answer.
    ASSERT_TRUE(serverB.waitForRequests(4));
    // Four held at once shows the requests are concurrent; the counters are untouched until
    // answers come.
    EXPECT_EQ(serverB.heldCount(), 4u);
    EXPECT_EQ(hot(), (std::vector<long long>{3, 1, 40, 2}));
    EXPECT_EQ(finished, 0);
    serverB.releaseHeld();
    ASSERT_TRUE(allAnswered());
    // The completion callback runs once, after all four answers.
    EXPECT_EQ(finished, 1);

    // Their connections are their own, so they may arrive in any order.
    std::vector<std::string> targets;
    for (const auto& r : serverB.requests())
        targets.push_back(r.target());
    std::sort(targets.begin(), targets.end());
    std::vector<std::string> expected;
    for (const auto& [count, keys] : {std::pair{"3", "gg_visit_count"}, {"1", "gg_visit_usernum"},
                                      {"40", "gg_visit_time"}, {"2", "gg_exit_count"}})
        expected.push_back("/count.do?sc=" + scramble(counterQuery(count, keys)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(targets, expected);
    EXPECT_TRUE(serverA.requests().empty());

    EXPECT_EQ(hot(), (std::vector<long long>{0, 0, 0, 0}));
    EXPECT_FALSE(tk::LogSink::contains("行为统计上传失败!"));
}

TEST_F(MyStatTest, FailedCounterIsLoggedAndKept)
{
    storeHot({3, 1, 40, 2});
    // Only the gg_visit_time request fails, with 500; it is found by unscrambling its sc
    // parameter.
    serverB.on("/count.do", [](const TestHttpServer::Request& request) {
        const bool time = unscramble(scOf(request)).find("&keys=gg_visit_time&") != std::string::npos;
        return TestHttpServer::Answer{time ? 500 : 200, "", "text/plain"};
    });
    myStat::postDataByView("hot", hot());
    ASSERT_TRUE(serverB.waitForRequests(4));
    ASSERT_TRUE(allAnswered());
    // Only the failed counter keeps its value, 40, and one failure line is logged for the one
    // failed request.
    EXPECT_EQ(hot(), (std::vector<long long>{0, 0, 40, 0}));
    const auto lines = tk::LogSink::lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "行为统计上传失败!"), 1);
}

TEST_F(MyStatTest, GrowthWhileInFlightIsKept)
{
    auto& store = tk::UserDefaults::standard();
    storeHot({3, 1, 40, 2});
    serverB.on("/count.do", TestHttpServer::Answer::held());
    myStat::postDataByView("hot", hot());
    ASSERT_TRUE(serverB.waitForRequests(4));

    VisitCounter::recordDeparture(store, "hot", 15);
    // A departure of 15 while the upload is out raises the counters to 4, 1, 55, 3.
    EXPECT_EQ(hot(), (std::vector<long long>{4, 1, 55, 3}));
    serverB.releaseHeld();
    ASSERT_TRUE(allAnswered());
    // The answers take off 3, 1, 40, 2 (usernum stays 1), leaving 1, 1, 15, 1.
    EXPECT_EQ(hot(), (std::vector<long long>{1, 1, 15, 1}));
}

TEST_F(MyStatTest, CountersClearedWhileInFlightStayCleared)
{
    storeHot({3, 1, 40, 2});
    serverB.on("/count.do", TestHttpServer::Answer::held());
    myStat::postDataByView("hot", hot());
    ASSERT_TRUE(serverB.waitForRequests(4));
    for (const auto& key : VisitCounter::keys("hot"))
        tk::UserDefaults::standard().removeObjectForKey(key);
    serverB.releaseHeld();
    ASSERT_TRUE(allAnswered());
    EXPECT_TRUE(hot().empty());
}

TEST_F(MyStatTest, EventsGoOutOneAtATimeInTheOrderMade)
{
    serverA.on("/count.do", TestHttpServer::Answer::held());
    for (const char* type : {"install", "start", "new_install_success"})
        myStat::postData(type);

    // Each waits for the answer to the one before.
    for (std::size_t n = 1; n <= 3; ++n) {
        // For each event: wait for the nth request, check that only it is held and in flight, then
        // release it and hold the next.
        ASSERT_TRUE(serverA.waitForRequests(n));
        ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return serverA.heldCount() == 1; }, 5));
        EXPECT_EQ(HttpClient::shared().requestsInFlight(), 1u);
        serverA.releaseHeld();
        serverA.holdAgain(); // the next one is held in turn
    }
    ASSERT_TRUE(allAnswered());

    std::vector<std::string> types;
    for (const auto& r : serverA.requests()) {
        const std::string query = unscramble(scOf(r));
        // The query starts with "type=", 5 characters, so the text up to the first '&' is the
        // event type.
        types.push_back(query.substr(5, query.find('&') - 5));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"install", "start", "new_install_success"}));
    EXPECT_TRUE(serverB.requests().empty());
}

// A second upload of a channel before the first has all its answers would
// read the values out a second time: the server would count them twice.
TEST_F(MyStatTest, AChannelWithAnUploadOutIsNotSentAgainUntilItsAnswersAreIn)
{
    auto& store = tk::UserDefaults::standard();
    storeHot({3, 1, 40, 2});
    serverB.on("/count.do", TestHttpServer::Answer::held());
    // Shared, since answers cancelled after a failed assertion still run the callbacks.
    auto finished = std::make_shared<std::vector<std::string>>();
    myStat::postDataByView("hot", hot(), [finished] { finished->push_back("first"); });
    ASSERT_TRUE(serverB.waitForRequests(4));

    VisitCounter::recordDeparture(store, "hot", 15);
    // While hot is out, both further calls send nothing, so the in-flight count stays at 4.
    myStat::postDataByView("hot", hot(), [finished] { finished->push_back("second"); });
    myStat::postDataByView("hot", hot());
    EXPECT_EQ(HttpClient::shared().requestsInFlight(), 4u);
    // Another channel is not held up.
    myStat::postDataByView("zixun", {5, 0, 0, 0}, [finished] { finished->push_back("zixun"); });
    EXPECT_EQ(HttpClient::shared().requestsInFlight(), 8u);
    // Every request is held, so no completion callback can have run yet.
    tk::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(finished->empty());

    // Answering lets the client's connections carry the rest.
    ASSERT_TRUE(tk::RunLoop::main().runUntil(
        [&] {
            // The release is repeated on each pass, because requests that reach the server only
            // after earlier ones are answered are held too.
            serverB.releaseHeld();
            return HttpClient::shared().requestsInFlight() == 0;
        },
        5));
    // Eight requests in all, four for hot and four for zixun; the second hot call still has its
    // callback run, though it sent nothing.
    EXPECT_EQ(serverB.requests().size(), 8u);
    std::sort(finished->begin(), finished->end());
    EXPECT_EQ(*finished, (std::vector<std::string>{"first", "second", "zixun"}));
    // What was out came off; the departure meanwhile waits for the next flush.
    EXPECT_EQ(hot(), (std::vector<long long>{1, 1, 15, 1}));

    // Answered, the channel goes out again, with what is stored now; failed
    // answers free it too and keep the counters.
    serverB.on("/count.do", TestHttpServer::Answer{500, "", "text/plain"});
    // Each round sends four new requests (12, then 16 in total); the 500 answers leave the values
    // at 1, 1, 15, 1 and still free the channel.
    for (int round = 1; round <= 2; ++round) {
        bool done = false;
        myStat::postDataByView("hot", hot(), [&] { done = true; });
        ASSERT_TRUE(serverB.waitForRequests(8 + 4 * static_cast<std::size_t>(round)));
        ASSERT_TRUE(allAnswered());
        EXPECT_TRUE(done);
        EXPECT_EQ(hot(), (std::vector<long long>{1, 1, 15, 1}));
    }
    std::vector<std::string> counts;
    // Requests 8 to 15 are the two failed rounds; each carries 1, 1, 15, 1, giving six "1"s and
    // two "15"s.
    for (std::size_t n = 8; n < 16; ++n) {
        const std::string query = unscramble(scOf(serverB.requests()[n]));
        const auto at = query.find("&count=") + 7;
        counts.push_back(query.substr(at, query.find('&', at) - at));
    }
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "1", "1", "1", "1", "1", "15", "15"}));
}

TEST_F(MyStatTest, NothingToSend)
{
    // Empty values log a line naming the channel, and fewer than four values send nothing.
    myStat::postDataByView("zixun", {});
    EXPECT_TRUE(tk::LogSink::contains(" zixun=没数据!"));
    myStat::postDataByView("zixun", {1, 2, 3});
    EXPECT_EQ(HttpClient::shared().requestsInFlight(), 0u);

    // Without a vendor identifier nothing is signed or sent, and counters stay.
    tk::Device::setIdentifierForVendorOverride(std::optional<std::optional<std::string>>(std::in_place));
    EXPECT_FALSE(myStat::uuid());
    EXPECT_FALSE(myStat::sn());
    EXPECT_FALSE(myStat::MD5WithType("start", "news"));
    storeHot({3, 1, 40, 2});
    myStat::postData("start");
    myStat::postDataByView("hot", hot());
    EXPECT_EQ(HttpClient::shared().requestsInFlight(), 0u);
    // The run loop is spun for 0.2 seconds, so that any stray request would surface.
    tk::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(serverA.requests().empty());
    EXPECT_TRUE(serverB.requests().empty());
    EXPECT_EQ(hot(), (std::vector<long long>{3, 1, 40, 2}));
}

TEST(MyStatStay, CountsHoursMinutesAndSecondsOnly)
{
    const double t = 1700000000;
    struct Case {
        double start, end;
        long long seconds;
    } cases[] = {
        {t, t + 59, 59},
        {t, t + 25 * 3600, 3600},
        {t, t + 86400 + 2 * 3600 + 3 * 60 + 4, 7384},
        {t, t + 86400, 0},
        {t, t + 40 * 86400 + 61, 61},
        {t, t, 0},
        {t + 0.5, t + 60.2, 59},
        {t + 0.25, t + 59.25, 59},
        {t + 59, t, -59},
    };
    for (const auto& c : cases)
        EXPECT_EQ(myStat::componentsFromDate(c.start, c.end), c.seconds) << c.start << " → " << c.end;
}

TEST(MyStatStay, WholeLocalDaysAcrossAClockChangeAreDropped)
{
    // Each test runs in its own process, so the zone change stays here.
    setenv("TZ", "America/New_York", 1);
    tzset();
    const double noonBefore = 1699113600; // 2023-11-04 12:00 EDT; clocks go back that night
    // Noon the next day is 25 hours later: one calendar day, no hours.
    EXPECT_EQ(myStat::componentsFromDate(noonBefore, noonBefore + 25 * 3600), 0);
    // 24 hours later is 11:00: not yet a whole day, so all 24 hours count.
    EXPECT_EQ(myStat::componentsFromDate(noonBefore, noonBefore + 24 * 3600), 24 * 3600);
    // 26 hours and 5 seconds is one local day plus 1 h 5 s, which is 3605 seconds.
    EXPECT_EQ(myStat::componentsFromDate(noonBefore, noonBefore + 26 * 3600 + 5), 3605);
}

} // namespace
