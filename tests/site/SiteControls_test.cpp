/*
 * Tests the site's control rules. The test forces a status once, replaces a body on another
 * server, delays an answer, and holds a request silently, then resets everything. Rules are added
 * either by posting to /_control/rule, with parameters in the query, or directly with addRule.
 * /_control/reset clears both the recorded requests and the rules.
 */
#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "site/Site.h"
#include "support/HttpProbe.h"

#include <gtest/gtest.h>

#include <chrono>

using site::ServerKind;
using site::Site;
using site::SiteOptions;

TEST(SiteControls, RulesFailDelayOrSilenceAnswersAndResetClearsThem)
{
    Site site(SiteOptions::fromSettings(tk::Settings::shared(), true));
    std::string error;
    ASSERT_TRUE(site.start(&error)) << error;
    const std::string list = site.apiBase() + "/open/article/list.json?pagesize=9&ch=hot";
    // The control post has an empty form body; everything travels in the query string.
    auto control = [&](const std::string& server, const std::string& what) {
        return test::httpRequest("POST", server + what, "application/x-www-form-urlencoded", "").status;
    };

    // One forced failure, then the normal answer again.
    ASSERT_EQ(control(site.apiBase(), "/_control/rule?path=/open/article/list.json&query=ch%3Dhot&status=503&times=1"),
        200u);
    // query=ch%3Dhot is the percent-encoded text "ch=hot". times=1 makes the rule apply to one
    // answer only, so the next request gets the normal 200.
    EXPECT_EQ(test::httpGet(list).status, 503u);
    EXPECT_EQ(test::httpGet(list).status, 200u);

    // A malformed body in place of the answer, on another server through "server".
    ASSERT_EQ(control(site.apiBase(),
                  "/_control/rule?server=config&path=/open/&status=200&body=not%20json&contentType=text/plain"),
        200u);
    // The rule was posted to the API host but names server=config. Its path prefix "/open/"
    // matches the configuration file on the config host.
    auto config = test::httpGet(site.configBase() + "/open/qm.newsapp.data.config.json");
    EXPECT_EQ(config.status, 200u);
    EXPECT_EQ(config.body, "not json");

    // A delayed answer arrives late but whole.
    site::Rule slow;
    slow.pathPrefix = "/views/comments";
    // The delay is in seconds, so the answer must take at least 400 ms.
    slow.delay = 0.4;
    site.addRule(ServerKind::Api, slow);
    const auto start = std::chrono::steady_clock::now();
    const std::string id = std::to_string(site.catalog().articles()[5].id);
    EXPECT_EQ(test::httpGet(site.apiBase() + "/views/comments?sid=news" + id).status, 200u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));

    // Silence: the client gives up, and the site lets go of the request when it does.
    site::Rule silent;
    silent.pathPrefix = "/views/art/item";
    silent.silent = true;
    site.addRule(ServerKind::Api, silent);
    // The client gives up after 1 second; status 0 means no answer arrived.
    EXPECT_EQ(test::httpGet(site.apiBase() + "/views/art/item?id=" + id, 1).status, 0u);
    // Runs the main loop for up to 5 seconds until the site has released the request it was
    // holding.
    EXPECT_TRUE(tk::RunLoop::main().runUntil([&] { return site.heldCount() == 0; }, 5));

    const auto recorded = tk::parseJson(test::httpGet(site.apiBase() + "/_recorded").body).value_or(tk::Json());
    EXPECT_EQ(recorded.at("requests").size(), 4u) << "controls are not recorded";
    EXPECT_EQ(recorded.at("rules").size(), 3u);

    // A reset sent to the stats B server also clears the API host's recordings and rules, and
    // those of the config host.
    ASSERT_EQ(control(site.statsBBase(), "/_control/reset"), 200u);
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(test::httpGet(site.apiBase() + "/views/art/item?id=" + id).status, 200u);
    // The configuration file is JSON again, so the body rule is gone.
    EXPECT_EQ(test::httpGet(site.configBase() + "/open/qm.newsapp.data.config.json").body.front(), '{');
    // A path that does not start with "/" is refused with 400.
    EXPECT_EQ(control(site.apiBase(), "/_control/rule?path=nope"), 400u);
}
