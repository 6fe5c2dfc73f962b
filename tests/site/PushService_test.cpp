/*
 * Tests the push service on the configuration host. Devices register for tokens, senders post
 * notifications guarded by the X-Push-Secret header, and devices long-poll with listen. SetUp sets
 * pushSecret before building the site, so only sends carrying that header value are accepted.
 * registerDevice gives back the token, or empty text when the body is not an object holding one.
 * send posts a JSON body with the header and an optional query. listen gives the device's waiting
 * notifications, or waits up to wait seconds for the next one.
 */
#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "site/PushService.h"
#include "site/Site.h"
#include "support/HttpProbe.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>

using site::Site;
using site::SiteOptions;

namespace {

class PushServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SiteOptions options = SiteOptions::fromSettings(tk::Settings::shared(), true);
        options.pushSecret = "s3cret";
        // The site is held through a pointer so that its options can be changed before it is
        // built.
        site = std::make_unique<Site>(options);
        std::string error;
        ASSERT_TRUE(site->start(&error)) << error;
    }

    std::string registerDevice(const std::string& device, unsigned* status = nullptr)
    {
        auto answer = test::httpRequest("POST", site->configBase() + "/push/register",
            "application/x-www-form-urlencoded", "device=" + device);
        if (status)
            *status = answer.status;
        auto json = tk::Json::parse(answer.body, nullptr, false);
        // Empty text stands for a refused registration; the status pointer, when given, tells why.
        return json.is_object() && json.contains("token") ? json["token"].get<std::string>() : "";
    }

    test::HttpAnswer send(const std::string& body, const std::string& secret, const std::string& query = "")
    {
        return test::httpRequest("POST", site->configBase() + "/push/send" + query, "application/json", body, 5,
            {{"X-Push-Secret", secret}});
    }

    tk::Json listen(const std::string& token, double wait, unsigned* status = nullptr)
    {
        auto answer = test::httpGet(
            site->configBase() + "/push/listen?token=" + token + "&wait=" + std::to_string(wait), wait + 5);
        if (status)
            *status = answer.status;
        return tk::Json::parse(answer.body, nullptr, false);
    }

    std::unique_ptr<Site> site;
};

} // namespace

// Registering the same device again returns the same 32-character token and adds no entry. The
// refused empty registration adds nothing either, so exactly two devices remain.
TEST_F(PushServiceTest, ADeviceKeepsItsTokenAndBadRegistrationsAreRefused)
{
    std::string a = registerDevice("device-a");
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(registerDevice("device-a"), a);
    EXPECT_NE(registerDevice("device-b"), a);
    unsigned status = 0;
    EXPECT_EQ(registerDevice("", &status), "");
    EXPECT_EQ(status, 400u);
    EXPECT_EQ(test::httpGet(site->configBase() + "/push/register").status, 405u);
    EXPECT_EQ(site->push()->devices().size(), 2u);
}

// Each case gives a body, a header value, a query, the expected status, and the expected "queued"
// count; -1 skips the count check.
TEST_F(PushServiceTest, OnlyTheSecretsHolderSendsAndOnlyObjects)
{
    std::string token = registerDevice("device-a");
    registerDevice("device-b");
    const std::string payload = R"({"articleid":"36001","title":"推送"})";
    struct Case {
        std::string body, secret, query;
        unsigned status;
        int queued;
    };
    // A wrong or empty header value gives 403. A JSON array or non-JSON body gives 400. An unknown
    // token gives 404. A known token queues one notification, and no token queues one for each of
    // the two registered devices.
    for (const Case& c : std::initializer_list<Case>{
             {payload, "", "", 403, -1},
             {payload, "wrong!", "", 403, -1},
             {"[1,2]", "s3cret", "", 400, -1},
             {"not json", "s3cret", "", 400, -1},
             {payload, "s3cret", "?token=0123", 404, -1},
             {payload, "s3cret", "?token=" + token, 200, 1},
             {payload, "s3cret", "", 200, 2},
         }) {
        auto answer = send(c.body, c.secret, c.query);
        EXPECT_EQ(answer.status, c.status) << c.body << " " << c.secret << " " << c.query;
        if (c.queued >= 0) {
            EXPECT_EQ(tk::Json::parse(answer.body)["queued"], c.queued);
        }
    }

    // A site with no secret set sends nothing at all.
    Site open(SiteOptions::fromSettings(tk::Settings::shared(), true));
    // A site whose options never set pushSecret must refuse even an empty header value.
    ASSERT_TRUE(open.start());
    EXPECT_EQ(test::httpRequest("POST", open.configBase() + "/push/send", "application/json", payload, 5,
                  {{"X-Push-Secret", ""}})
                  .status,
        403u);
}

// An unknown token answers 404. Notifications that are already waiting come back together in the
// order they were sent.
TEST_F(PushServiceTest, ListeningGetsWhatWaitsAtOnceElseWaitsForTheNextOne)
{
    std::string token = registerDevice("device-a");
    unsigned status = 0;
    listen("unknown", 0, &status);
    EXPECT_EQ(status, 404u);

    // Two waiting notifications come together, in order.
    ASSERT_EQ(send(R"({"n":1})", "s3cret").status, 200u);
    ASSERT_EQ(send(R"({"n":2})", "s3cret").status, 200u);
    EXPECT_EQ(listen(token, 10)["notifications"], tk::Json::parse(R"([{"n":1},{"n":2}])"));

    // Nothing waits: an empty list once the wait is over.
    auto start = std::chrono::steady_clock::now();
    // With nothing waiting, the answer is an empty array, and it comes only after the full 0.3
    // seconds.
    EXPECT_EQ(listen(token, 0.3)["notifications"], tk::Json::array());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    // A notification sent while the device listens ends the wait early.
    struct Later {
        site::PushService* push;
        std::string token;
    } later{site->push(), token};
    // After 200 ms a main-loop timer calls PushService::send directly rather than over HTTP.
    // Returning G_SOURCE_REMOVE makes the timer fire once. later stays on the stack, so the timer
    // must fire before the test returns.
    g_timeout_add(
        200,
        [](gpointer data) -> gboolean {
            auto* l = static_cast<Later*>(data);
            l->push->send(tk::Json({{"n", 3}}), l->token);
            return G_SOURCE_REMOVE;
        },
        &later);
    start = std::chrono::steady_clock::now();
    // The 20-second wait must end soon after that send, within 5 seconds, and carry only the new
    // notification.
    EXPECT_EQ(listen(token, 20)["notifications"], tk::Json::parse(R"([{"n":3}])"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
