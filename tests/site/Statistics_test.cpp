/*
 * Tests the statistics endpoint /count.do on servers A and B. scramble rebuilds the app's encoding
 * of a query. eventQuery and counterQuery build the signed queries: each code is an MD5 over set
 * fields, the time and the configured statSalt. send puts sc into the URL without encoding. The
 * tests check that correct requests are accepted with their decoded fields, and that wrong ones
 * are refused with a reason.
 */
#include "foundation/Hash.h"
#include "foundation/Json.h"
#include "foundation/Settings.h"
#include "site/Site.h"
#include "support/HttpProbe.h"

#include <gtest/gtest.h>

#include <algorithm>

using site::ServerKind;
using site::Site;
using site::SiteOptions;

namespace {

// Sent Base64-encoded as sn and, in correct requests, signed in raw form.
const std::string kVendorId = "5B0E4F6A-1C2D-4E3F-8A9B-0C1D2E3F4A5B";

// The app's scrambler, written out from its description: Base64, reversed, then
// letters and digits through the substitution table.
std::string scramble(const std::string& query)
{
    // The substitution table is indexed by a character's position in this alphabet, so it needs at
    // least 62 entries.
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string& table = tk::Settings::shared().statTable;
    std::string text = tk::base64Encode(query);
    std::reverse(text.begin(), text.end());
    for (char& c : text) {
        // "+", "/" and "=" are not in the alphabet and pass through unchanged.
        if (auto at = alphabet.find(c); at != std::string::npos)
            c = table[at];
    }
    return text;
}

std::string eventQuery(const std::string& type, long long time, const std::string& signedVersion = "1.0.0",
    const std::string& signedId = kVendorId)
{
    const std::string t = std::to_string(time);
    // An event signs "news", the bare version, the type, the raw vendor identifier, the time and
    // the salt, while the query itself carries "iOS-1.0.0" and the Base64 sn.
    const std::string code = tk::md5Hex("news" + signedVersion + type + signedId + t + tk::Settings::shared().statSalt);
    return "type=" + type + "&from=news&version=iOS-1.0.0&sn=" + tk::base64Encode(kVendorId) + "&code=" + code
        + "&time=" + t;
}

std::string counterQuery(const std::string& keys, long long count, long long time,
    const std::string& signedVersion = "iOS-1.0.0")
{
    const std::string t = std::to_string(time);
    const std::string c = std::to_string(count);
    // Unlike events, a counter signs the version with its "iOS-" prefix, followed by from, view,
    // count, keys, identifier, time and salt.
    const std::string code = tk::md5Hex(
        "test" + signedVersion + "view_hot" + c + keys + kVendorId + t + tk::Settings::shared().statSalt);
    return "from=test&version=iOS-1.0.0&view=view_hot&count=" + c + "&keys=" + keys + "&sn="
        + tk::base64Encode(kVendorId) + "&code=" + code + "&time=" + t;
}

class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(site.start(&error)) << error;
    }

    unsigned send(ServerKind server, const std::string& sc)
    {
        // sc goes into the URL exactly as it stands, so "+" and "/" reach the server unencoded.
        return test::httpGet(site.address(server) + "/count.do?sc=" + sc).status;
    }

    Site site {SiteOptions::fromSettings(tk::Settings::shared(), true)};
};

} // namespace

// Sends one event to server A and one counter to server B. Both must be recorded as accepted, with
// their decoded fields and the vendor identifier taken from sn.
TEST_F(StatisticsTest, SignedScrambledEventAndCounterAreAcceptedAndRecorded)
{
    // ASCII queries scramble to letters, digits and "=" only; an event name with
    // "~" and "?" in the right places puts "+" and "/" into sc, which is sent raw
    // and must be read as it stands.
    const long long time = 1'765'000'000;
    const std::string sc = scramble(eventQuery("~ab?", time));
    ASSERT_NE(sc.find('+'), std::string::npos);
    ASSERT_NE(sc.find('/'), std::string::npos);

    EXPECT_EQ(send(ServerKind::StatsA, sc), 200u);
    EXPECT_EQ(send(ServerKind::StatsB, scramble(counterQuery("gg_visit_time", 75, time))), 200u);

    // The requests go one after another, so stats() holds the event first and the counter second.
    ASSERT_EQ(site.stats().size(), 2u);
    const auto& event = site.stats()[0];
    EXPECT_TRUE(event.accepted) << event.reason;
    EXPECT_EQ(event.kind, "event");
    // The record keeps sc exactly as sent, "+" and "/" included.
    EXPECT_EQ(event.sc, sc);
    EXPECT_EQ(event.field("type"), "~ab?");
    EXPECT_EQ(event.field("time"), std::to_string(time));
    EXPECT_EQ(event.vendorId, kVendorId);
    const auto& counter = site.stats()[1];
    EXPECT_TRUE(counter.accepted) << counter.reason;
    EXPECT_EQ(counter.kind, "counter");
    EXPECT_EQ(counter.field("keys"), "gg_visit_time");
    EXPECT_EQ(counter.field("count"), "75");

    // /_recorded on server A lists only the one record that A received.
    auto recorded = tk::parseJson(test::httpGet(site.statsABase() + "/_recorded").body).value_or(tk::Json());
    ASSERT_EQ(recorded.at("stats").size(), 1u);
    EXPECT_EQ(recorded.at("stats")[0].at("fields").at("type"), "~ab?");
    EXPECT_EQ(recorded.at("stats")[0].at("accepted"), true);
}

// Each case must be refused with 400, and its reason must contain the expected text. The cases
// cover: an event signed with the prefixed version or with sn, a counter signed with the bare
// version, each kind sent to the wrong server, an unknown counter name, and a query that is only
// Base64-encoded.
TEST_F(StatisticsTest, RequestsSignedOrRoutedWronglyAreRejectedWithTheReason)
{
    const long long t = 1'765'000'123;
    struct Case {
        const char* what;
        ServerKind server;
        std::string sc;
        std::string reason;
    } cases[] = {
        {"event signed with the prefixed version", ServerKind::StatsA, scramble(eventQuery("install", t, "iOS-1.0.0")),
            "bad signature"},
        {"event signed over sn, not the identifier", ServerKind::StatsA,
            scramble(eventQuery("install", t, "1.0.0", tk::base64Encode(kVendorId))), "bad signature"},
        {"counter signed with the bare version", ServerKind::StatsB,
            scramble(counterQuery("gg_exit_count", 1, t, "1.0.0")), "bad signature"},
        {"event sent to server B", ServerKind::StatsB, scramble(eventQuery("start", t)), "counter server"},
        {"counter sent to server A", ServerKind::StatsA, scramble(counterQuery("gg_visit_count", 1, t)),
            "event server"},
        {"unknown counter name", ServerKind::StatsB, scramble(counterQuery("gg_other", 1, t)), "counter name"},
        {"query sent unscrambled", ServerKind::StatsA, tk::base64Encode(eventQuery("start", t)), "sc"},
    };
    for (const auto& c : cases) {
        // Clearing first leaves exactly one record per case, the one the checks read.
        site.resetRecordings();
        EXPECT_EQ(send(c.server, c.sc), 400u) << c.what;
        ASSERT_EQ(site.stats().size(), 1u) << c.what;
        EXPECT_FALSE(site.stats()[0].accepted) << c.what;
        EXPECT_NE(site.stats()[0].reason.find(c.reason), std::string::npos) << c.what << ": " << site.stats()[0].reason;
    }
}
