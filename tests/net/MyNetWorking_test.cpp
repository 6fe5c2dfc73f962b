/*
 * Checks MyNetWorking::download against a local test HTTP server. Each case registers an answer
 * for a path, starts a download and spins the main run loop until the completion callback runs. It
 * then compares the request target the server saw, and the data, parsed JSON and error handed to
 * the callback. A shared Result records every call, so the tests can check that the callback runs
 * exactly once and never before download returns. Further tests cover refused connections,
 * oversize bodies, malformed URLs and the helper's idle time-out.
 */
#include "net/MyNetWorking.h"

#include "foundation/RunLoop.h"
#include "support/TestHttpServer.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace {

using test::TestHttpServer;

// calls counts callback runs; the optionals stay empty until the callback assigns them.
struct Result {
    int calls = 0;
    std::optional<std::string> data;
    std::optional<tk::Json> json;
    std::optional<HttpError> error;
};

// The Result is owned jointly with the callback through shared_ptr, so it stays alive however late
// the answer comes.
std::shared_ptr<Result> download(const std::string& url, const HttpClient::Params& param)
{
    auto result = std::make_shared<Result>();
    MyNetWorking::download(url, param,
                           [result](std::optional<std::string> data, std::optional<tk::Json> json,
                                    std::optional<HttpError> error) {
                               ++result->calls;
                               result->data = std::move(data);
                               result->json = std::move(json);
                               result->error = std::move(error);
                           });
    return result;
}

TEST(MyNetWorking, AnswersBecomeDataJsonOrError)
{
    TestHttpServer server;
    struct Case {
        std::string pathAndQuery;
        HttpClient::Params param;
        TestHttpServer::Answer answer;
        std::string expectedTarget;
        bool expectData;
        std::optional<tk::Json> expectJson;
        int expectErrorStatus; // 0: no error
    } cases[] = {
        {"/open/article/list.json?pagesize=9&ch=hot",
         {{"previd", "1234"}},
         {200, R"({"data":[{"ID":7}],"lastid":1225})"},
         "/open/article/list.json?pagesize=9&ch=hot&previd=1234",
         true,
         tk::Json::parse(R"({"data":[{"ID":7}],"lastid":1225})"),
         0},
        {"/open/article/list.json", {{"previd", "9"}}, {200, "{}"}, "/open/article/list.json?previd=9", true,
         tk::Json::object(), 0},
        {"/open/article/tag/list.json?&pagesize=1", {}, {200, R"([1,"a",null])"},
         "/open/article/tag/list.json?&pagesize=1", true, tk::Json::parse(R"([1,"a",null])"), 0},
        {"/open/article/details.json&id=42", {}, {200, R"({"data":{"Info":{"ID":42}}})"},
         "/open/article/details.json&id=42", true, tk::Json::parse(R"({"data":{"Info":{"ID":42}}})"), 0},
        {"/views/art/item?id=1", {}, {200, "<html><body>hi</body></html>", "text/html"}, "/views/art/item?id=1", true,
         std::nullopt, 0},
        {"/num", {}, {200, "42"}, "/num", true, std::nullopt, 0},
        {"/text", {}, {200, R"("x")"}, "/text", true, std::nullopt, 0},
        {"/broken", {}, {200, R"({"data":)"}, "/broken", true, std::nullopt, 0},
        {"/empty", {}, {200, ""}, "/empty", true, std::nullopt, 0},
        {"/gone", {}, {404, R"({"error":"not here"})"}, "/gone", false, std::nullopt, 404},
    };
    // Param pairs are appended with '&' when the URL already has a '?' and with '?' when it has
    // none. A target containing '&' but no '?' is left as it is. Across these cases JSON is set
    // for object and array bodies; numbers, strings, HTML, truncated and empty bodies give data
    // alone, and a 404 gives only the error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pathAndQuery);
        // The server matches on the path alone, so "/open/article/list.json?pagesize=9&ch=hot"
        // registers "/open/article/list.json"; with no '?', find returns npos and the whole string
        // is taken.
        const std::string path = c.pathAndQuery.substr(0, c.pathAndQuery.find('?'));
        server.on(path, c.answer);
        // Counting the requests before each case lets one server be reused across every case.
        const std::size_t before = server.requests().size();

        auto result = download(server.url(c.pathAndQuery), c.param);
        // Zero calls right after download returns shows the callback is deferred to the run loop.
        EXPECT_EQ(result->calls, 0); // never inside the call
        ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return result->calls > 0; }, 5));

        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().back().target(), c.expectedTarget);
        EXPECT_EQ(result->calls, 1);
        if (c.expectData)
            EXPECT_EQ(result->data, c.answer.body);
        else
            EXPECT_FALSE(result->data);
        EXPECT_EQ(result->json, c.expectJson);
        if (c.expectErrorStatus) {
            ASSERT_TRUE(result->error);
            EXPECT_EQ(result->error->kind, HttpError::Kind::HttpStatus);
            EXPECT_EQ(result->error->status, c.expectErrorStatus);
        } else {
            EXPECT_FALSE(result->error) << result->error->message;
        }
    }
}

TEST(MyNetWorking, TransportFailureOversizeAndBadUrlGiveOnlyTheError)
{
    TestHttpServer server;
    // A well-formed list, one byte past what any answer may hold.
    std::string huge = R"({"data":[],"pad":")";
    // The prefix, plus (maxBodySize - prefix - 1) x's, plus the two closing characters gives
    // maxBodySize + 1 bytes.
    huge += std::string(HttpClient::maxBodySize - huge.size() - 1, 'x') + "\"}";
    server.on("/open/article/list.json", TestHttpServer::Answer{200, huge});
    auto oversize = download(server.url("/open/article/list.json?pagesize=9&ch=hot"), {});
    // Port 1 on the loopback address is expected to refuse the connection, and a URL with no
    // scheme to be rejected before any request is made.
    auto refused = download("http://127.0.0.1:1/open/article/list.json", {});
    auto bad = download("open/article/list.json", {});
    // All three downloads run at the same time, and the loop waits for every callback.
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return oversize->calls && refused->calls && bad->calls; }, 5));
    for (const auto& r : {oversize, refused, bad}) {
        EXPECT_FALSE(r->data);
        EXPECT_FALSE(r->json);
        ASSERT_TRUE(r->error);
    }
    EXPECT_EQ(oversize->error->kind, HttpError::Kind::TooLarge);
    EXPECT_EQ(refused->error->kind, HttpError::Kind::Transport);
    EXPECT_EQ(bad->error->kind, HttpError::Kind::BadURL);
}

// The one slow test: the helper's own 10-second idle time-out, in real time.
TEST(MyNetWorking, SilentServerTimesOutAfterTenSeconds)
{
    TestHttpServer server;
    // The held answer keeps the server silent, so only the helper's own idle time-out can end the
    // request.
    server.on("/open/article/list.json", TestHttpServer::Answer::held());
    const gint64 start = g_get_monotonic_time();
    auto result = download(server.url("/open/article/list.json?pagesize=9&ch=hot"), {});
    // The 20-second limit leaves room over the 10-second time-out; the 9.5 to 13 second window
    // allows for scheduling delay.
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return result->calls > 0; }, 20));
    const double elapsed = static_cast<double>(g_get_monotonic_time() - start) / 1e6;
    EXPECT_GE(elapsed, 9.5);
    EXPECT_LT(elapsed, 13);
    EXPECT_FALSE(result->data);
    EXPECT_FALSE(result->json);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->kind, HttpError::Kind::TimedOut);
}

} // namespace
