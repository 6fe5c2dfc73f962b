/*
 * Checks that an article details answer nested past tk::maxJsonDepth gives no article, while one
 * nested exactly to the limit is read. Each case serves its body from a local test server and
 * fetches it through MyNetWorking::download. The callback reads the record with
 * ArticleHandOver::fromDetailsRecord whenever JSON came. The main run loop turns until the
 * callback has fired. Every case expects the raw data to equal the body and no HTTP error, so
 * whether an article comes out rests on the JSON alone.
 */
#include "news/ArticleHandOver.h"

#include "foundation/RunLoop.h"
#include "net/MyNetWorking.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tk::Json;

// Wraps `inner` in `depth` pairs of brackets, so nestedArrays(2) gives [["t"]].
std::string nestedArrays(std::size_t depth, const std::string& inner = "\"t\"")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The article screen's details request as the screen makes it: the content
// API's answer through the request helper, then the screen's reader.
TEST(ArticleHandOver, ADetailsRecordNestedPastTheLimitIsAFailedLoadAndOneAtItIsRead)
{
    test::TestHttpServer server;
    // The answer's object, "data" and "Info" are three levels.
    const std::size_t titleLimit = tk::maxJsonDepth - 3;
    // Kept as text because the read case's expected Title is parsed from this same string.
    const std::string atLimit = nestedArrays(titleLimit);
    struct Case {
        const char* what;
        std::string body;
        bool read;
    } cases[] = {
        {"a title 400,000 arrays deep (800 KB)", R"({"data":{"Info":{"Title":)" + nestedArrays(400000) + "}}}", false},
        {"a title one level past the limit", R"({"data":{"Info":{"Title":)" + nestedArrays(titleLimit + 1) + "}}}",
         false},
        {"the record nested deep around its info", nestedArrays(100000, R"({"data":{"Info":{"Title":"t"}}})"), false},
        {"a title at the limit", R"({"data":{"Info":{"Title":)" + atLimit + R"(,"Type":"1"}}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is answered again for each case, now with this case's body.
        server.on("/open/article/details.json&id=7", test::TestHttpServer::Answer{200, c.body});
        std::optional<ArticleHandOver> article;
        bool answered = false;
        MyNetWorking::download(server.url("/open/article/details.json&id=7"), {},
                               [&](std::optional<std::string> data, std::optional<Json> json,
                                   std::optional<HttpError> error) {
                                   answered = true;
                                   EXPECT_EQ(data, c.body);
                                   EXPECT_FALSE(error);
                                   // With no JSON, or when fromDetailsRecord gives nothing,
                                   // `article` stays empty and the case counts as not read.
                                   if (json)
                                       article = ArticleHandOver::fromDetailsRecord(*json, Json("7"));
                               });
        // Up to ten seconds for the answer; an ASSERT here stops the whole test rather than
        // checking a stale `article`.
        ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return answered; }, 10));
        ASSERT_EQ(article.has_value(), c.read);
        if (article) {
            EXPECT_EQ(article->ID, Json("7"));
            EXPECT_EQ(article->Title, Json::parse(atLimit));
            EXPECT_EQ(article->Type, Json("1"));
            // The body has no "Cover", so the record's cover is null.
            EXPECT_TRUE(article->Cover.is_null());
        }
    }
}

} // namespace
