// The web view over WebKitGTK, against the stand-in site on loopback. Every
// test process starts WebKit (about 1.4 s), so each test walks through
// several related cases.
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "platform/URLCache.h"
#include "site/Pages.h"
#include "site/Site.h"
#include "support/TestHttpServer.h"
#include "ui/WebView.h"
#include "web/WebKitBackend.h"
#include "web/WebProcessWatchdog.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

namespace {

using tk::RunLoop;
using tk::WebError;
using tk::WebView;
using tk::WebViewNavigationType;

// A wait that runs past this limit returns false, so the ASSERT fails instead of the test hanging.
constexpr double kWait = 20; // real seconds for anything WebKit does

// Gives the words used in the recorded "should" events; "?" comes only for a value outside the
// listed enumerators.
const char* typeName(WebViewNavigationType type)
{
    switch (type) {
    case WebViewNavigationType::LinkClicked: return "link";
    case WebViewNavigationType::FormSubmitted: return "form";
    case WebViewNavigationType::BackForward: return "back-forward";
    case WebViewNavigationType::Reload: return "reload";
    case WebViewNavigationType::FormResubmitted: return "form-resubmitted";
    case WebViewNavigationType::Other: return "other";
    }
    return "?";
}

// Writes down what the web view says, in order: "should <type> by <initiator> <url>",
// "start", "finish", "fail <kind> <url>".
class Recorder : public tk::Object, public tk::WebViewDelegate {
public:
    // The returned answer lets each test allow or refuse a navigation after the event is recorded.
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type,
                                    tk::WebNavigationInitiator initiator) override
    {
        events.push_back(std::string("should ") + typeName(type) + " by " + tk::toString(initiator) + " " + url);
        return answer;
    }
    void webViewDidStartLoad(WebView&) override
    {
        events.push_back("start");
        // Lets a test act at the moment a load starts, while the old page is still shown.
        if (onStart)
            onStart();
    }
    void webViewDidFinishLoad(WebView&) override
    {
        events.push_back("finish");
        // Used to destroy the web view from inside the delegate's finish call.
        if (onFinish)
            onFinish();
    }
    void didFailLoadWithError(WebView&, const WebError& error) override
    {
        events.push_back(std::string("fail ") + tk::toString(error.kind) + " " + error.url);
        // Errors are kept whole beside the text, so tests can read kind and statusCode.
        errors.push_back(error);
    }
    void webViewWebContentProcessDidTerminate(WebView&, tk::WebContentTermination reason) override
    {
        events.push_back(std::string("terminated ") + tk::toString(reason));
    }

    std::size_t count(const std::string& event) const
    {
        // Counts exact matches of a whole event string; waitForEvent polls it.
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }
    void clear()
    {
        // Tests clear both lists before each action, so they can compare the whole event sequence.
        events.clear();
        errors.clear();
    }

    // Navigations are allowed unless a test sets this to false.
    bool answer = true;
    std::function<void()> onStart;
    std::function<void()> onFinish;
    std::vector<std::string> events;
    std::vector<WebError> errors;
};

class WebViewDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // The engine and the site must both be running before the web view is made; a failed
        // ASSERT here stops the test.
        ASSERT_TRUE(tk::web::installWebKitEngine(&error)) << error;
        ASSERT_TRUE(site.start(&error)) << error;
        // The frame's y of 64 is not part of the page's viewport, which is 375x667.
        webView = std::make_shared<WebView>(tk::Rect{0, 64, 375, 667});
        // recorder is declared before webView, so as a member it is destroyed after the view and
        // outlives every callback the view makes while alive.
        webView->setDelegate(tk::WeakRef<tk::WebViewDelegate>(&recorder));
    }

    std::string articleURL(long long id) const { return site.apiBase() + site::pages::articlePath(id); }

    // An article whose page has a tag link and a link to another article.
    const site::Article& linkedArticle() const
    {
        // Takes the first article with tags, related articles and pictures; it throws if none has
        // all three, which fails the test.
        for (const auto& a : site.catalog().articles())
            if (!a.tags.empty() && !a.related.empty() && !a.pictures.empty())
                return a;
        throw std::runtime_error("the catalog has no linked article");
    }

    // Runs the main loop until done holds or kWait seconds pass.
    bool waitFor(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, kWait); }
    bool waitForEvent(const std::string& event)
    {
        return waitFor([&] { return recorder.count(event) > 0; });
    }

    std::string eval(const std::string& script)
    {
        std::optional<std::string> result;
        // The result arrives later through the callback, so the wait below is needed before
        // reading it.
        webView->stringByEvaluatingJavaScript(script, [&](const std::string& r) { result = r; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << script;
        // "<no answer>" makes a timed-out evaluation fail its comparison in a readable way.
        return result.value_or("<no answer>");
    }

    // Loads a request and waits for its finish.
    void loadAndFinish(const tk::URLRequest& request)
    {
        // Clearing first means the events checked afterwards belong only to this load.
        recorder.clear();
        webView->loadRequest(request);
        ASSERT_TRUE(waitForEvent("finish")) << ::testing::PrintToString(recorder.events);
    }

    site::Site site{site::SiteOptions::fromSettings(tk::Settings::shared(), true)};
    Recorder recorder;
    std::shared_ptr<WebView> webView;
};

// The cache policy makes every load reach the server; the time-out defaults to 7 seconds here, not
// to the request's own default.
tk::URLRequest pageRequest(const std::string& url, tk::Seconds timeout = 7)
{
    return {url, tk::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, timeout};
}

TEST_F(WebViewDisplay, ArticlePageLoadsAskingFirstAndReportsItsSize)
{
    const auto& article = linkedArticle();
    const std::string url = articleURL(article.id);

    // Refused: nothing loads and nothing more is said.
    recorder.answer = false;
    // The load comes from the app, so it is asked as "other by app".
    webView->loadRequest(pageRequest(url));
    ASSERT_TRUE(waitForEvent("should other by app " + url));
    // A predicate that is never true just runs the loop for 0.5 s, giving any late event time to
    // show up.
    RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"should other by app " + url});
    // The refused load left the blank starting page in place.
    EXPECT_EQ(eval("location.href"), "about:blank");

    recorder.answer = true;
    int sizeChanges = 0;
    // Counts the scroll view's content-size notifications during the load.
    webView->scrollView().addObserver([&](tk::ScrollView&) { ++sizeChanges; }, tk::ScrollView::ContentSizeChanged);
    loadAndFinish(pageRequest(url));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"should other by app " + url, "start", "finish"}));
    EXPECT_EQ(eval("document.querySelector('h1').textContent"), article.title);
    // The first page has no history behind it.
    EXPECT_FALSE(webView->canGoBack());

    // The size follows the document: the page's width, its full height.
    ASSERT_TRUE(waitFor([&] {
        return webView->scrollView().contentSize().height == std::stod(eval("document.documentElement.scrollHeight"));
    })) << webView->scrollView().contentSize().height;
    EXPECT_EQ(webView->scrollView().contentSize().width, 375);
    EXPECT_GT(webView->scrollView().contentSize().height, 667);
    EXPECT_GE(sizeChanges, 1);
    // The page's viewport is the view's 375x667 size.
    EXPECT_EQ(eval("innerWidth + 'x' + innerHeight"), "375x667");
}

TEST_F(WebViewDisplay, LinksAreAskedAboutTagLinksFailAndArticleLinksGoBack)
{
    const auto& article = linkedArticle();
    const std::string url = articleURL(article.id);
    loadAndFinish(pageRequest(url));
    // tagHref is the link the page builds for the article's first tag; the click below picks it by
    // its "client:" prefix.
    const std::string tagHref = site::pages::tagLink(site.catalog().tags()[article.tags.front()]);
    // A click made through a script is still reported as made by the user.
    const std::string clickTag = "document.querySelector('a[href^=\"client:\"]').click()";

    {
        SCOPED_TRACE("a tag link refused: the page stays");
        recorder.clear();
        recorder.answer = false;
        eval(clickTag);
        ASSERT_TRUE(waitForEvent("should link by user " + tagHref));
        RunLoop::main().runUntil([] { return false; }, 0.5);
        EXPECT_EQ(recorder.events, std::vector<std::string>{"should link by user " + tagHref});
        EXPECT_EQ(eval("location.href"), url);
    }
    {
        SCOPED_TRACE("a tag link allowed: it fails as unsupported, with no start, and the page stays");
        recorder.clear();
        recorder.answer = true;
        eval(clickTag);
        // An allowed link to an unsupported scheme fails without a start event, and nothing is
        // added to the history.
        ASSERT_TRUE(waitForEvent("fail unsupported scheme " + tagHref));
        RunLoop::main().runUntil([] { return false; }, 0.5);
        EXPECT_EQ(recorder.events,
                  (std::vector<std::string>{"should link by user " + tagHref, "fail unsupported scheme " + tagHref}));
        EXPECT_EQ(eval("location.href"), url);
        EXPECT_EQ(eval("document.querySelector('h1').textContent"), article.title);
        EXPECT_FALSE(webView->canGoBack());
    }
    {
        SCOPED_TRACE("a custom scheme through loadRequest fails the same way");
        recorder.clear();
        // Going through loadRequest, the same failure comes with no start.
        webView->loadRequest(pageRequest(tagHref));
        ASSERT_TRUE(waitForEvent("fail unsupported scheme " + tagHref));
        EXPECT_EQ(recorder.count("start"), 0u);
        EXPECT_EQ(eval("location.href"), url);
    }

    const long long otherId = article.related.front();
    const std::string otherURL = articleURL(otherId);
    {
        SCOPED_TRACE("a link to another article loads in place");
        recorder.clear();
        // A script run at the start reaches the page still shown.
        std::optional<std::string> hrefAtStart;
        // The script is sent at the start event, and the answer shows the old page's address.
        recorder.onStart = [&] {
            webView->stringByEvaluatingJavaScript("location.href", [&](const std::string& r) { hrefAtStart = r; });
        };
        eval("document.querySelector('.related a').click()");
        ASSERT_TRUE(waitForEvent("finish"));
        // Cleared so later loads do not run it.
        recorder.onStart = nullptr;
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"should link by user " + otherURL, "start", "finish"}));
        EXPECT_EQ(hrefAtStart, url);
        EXPECT_EQ(eval("location.href"), otherURL);
        EXPECT_EQ(eval("document.querySelector('h1').textContent"), site.catalog().article(otherId)->title);
        // The in-place load added a history entry.
        EXPECT_TRUE(webView->canGoBack());
    }
    {
        SCOPED_TRACE("back is asked too, as back-forward");
        recorder.clear();
        recorder.answer = false;
        // goBack is initiated by the app and asked about as back-forward.
        webView->goBack();
        ASSERT_TRUE(waitForEvent("should back-forward by app " + url));
        RunLoop::main().runUntil([] { return false; }, 0.5);
        EXPECT_EQ(recorder.events, std::vector<std::string>{"should back-forward by app " + url});
        EXPECT_EQ(eval("location.href"), otherURL);

        recorder.clear();
        recorder.answer = true;
        webView->goBack();
        ASSERT_TRUE(waitForEvent("finish"));
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"should back-forward by app " + url, "start", "finish"}));
        EXPECT_EQ(eval("location.href"), url);
        // Going back returned to the first page, which has no history behind it.
        EXPECT_FALSE(webView->canGoBack());
    }
}

TEST_F(WebViewDisplay, ScriptsAnswerInCallOrderAndHtmlWithoutBaseResolvesNothing)
{
    const std::string html = "<html><head><title>stored</title></head><body><h1>一篇文章</h1>"
                             "<img src=\"/pic.png\"><a href=\"/views/art/item?id=1\">x</a></body></html>";
    recorder.clear();
    // With no base URL the page is at about:blank, and relative addresses resolve to nothing.
    webView->loadHTMLString(html);
    ASSERT_TRUE(waitForEvent("finish"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"should other by app about:blank", "start", "finish"}));

    // Issued together, answered one after the other, in call order.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"document.getElementsByTagName('h1')[0].textContent", "一篇文章"},
        {"1 + 1", "2"},
        {"'a' + 'b'", "ab"},
        {"true", "true"},
        {"[1, 2]", "1,2"},
        {"undefined", ""},
        {"null", ""},
        {"throw new Error('no')", ""},
        {"document.title", "stored"},
        {"document.baseURI", "about:blank"},
        {"var img = document.images[0]; img.complete && img.naturalWidth === 0", "true"},
        {"document.getElementsByTagName('html')[0].innerHTML.indexOf('<h1>一篇文章</h1>') >= 0", "true"},
    };
    // The cases below cover undefined, null and a thrown error, which all give an empty string,
    // and an array, which is joined with commas.
    std::vector<std::pair<std::size_t, std::string>> answers;
    // calling is true only during each call, so an answer delivered inside the call would set
    // answeredInsideCall.
    bool calling = false;
    bool answeredInsideCall = false;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        calling = true;
        // i is captured by value, so each answer records the index of its own case.
        webView->stringByEvaluatingJavaScript(cases[i].first, [&, i](const std::string& result) {
            answeredInsideCall = answeredInsideCall || calling;
            answers.emplace_back(i, result);
        });
        calling = false;
    }
    // All twelve scripts are issued before any answer is awaited.
    ASSERT_TRUE(waitFor([&] { return answers.size() == cases.size(); }));
    EXPECT_FALSE(answeredInsideCall);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The answers come back in call order.
        EXPECT_EQ(answers[i].first, i);
        EXPECT_EQ(answers[i].second, cases[i].second) << cases[i].first;
    }
    // Nothing reached a server: the relative addresses had no base.
    EXPECT_TRUE(site.requests().empty());
}

TEST_F(WebViewDisplay, FramesAreAskedOnlyThePageReportsItsLoadAndNewWindowsOpenInPlace)
{
    const auto& article = linkedArticle();
    const std::string frameURL = articleURL(article.id);
    const std::string otherURL = articleURL(article.related.front());
    recorder.clear();
    // The base is the site's root, so the frame's relative path resolves to the site.
    webView->loadHTMLString("<html><body><p>outer</p><iframe src=\"" + site::pages::articlePath(article.id) +
                                "\"></iframe><a target=\"_blank\" href=\"" +
                                site::pages::articlePath(article.related.front()) + "\">new</a></body></html>",
                            site.apiBase() + "/");
    ASSERT_TRUE(waitForEvent("finish"));
    // The frame's own navigation is asked about as "by page" between start and finish; only the
    // top page reports start and finish.
    ASSERT_TRUE(waitFor([&] { return recorder.count("should other by page " + frameURL) == 1; }));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"should other by app " + site.apiBase() + "/", "start",
                                        "should other by page " + frameURL,
                                        "finish"}));

    // No windows here: an allowed target="_blank" link loads in place, asked once.
    recorder.clear();
    // Since the view has no other windows, the target="_blank" link loads in this same view.
    eval("document.querySelector('a[target]').click()");
    ASSERT_TRUE(waitForEvent("finish"));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"should link by user " + otherURL, "start", "finish"}));
    EXPECT_EQ(eval("location.href"), otherURL);
}

TEST_F(WebViewDisplay, FailuresByKind)
{
    const auto& article = linkedArticle();
    const std::string url = articleURL(article.id);
    auto& loop = RunLoop::main();

    {
        SCOPED_TRACE("a silent server: the request's time-out, on the run loop's clock");
        site::Rule silent;
        silent.pathPrefix = "/views/art/item";
        silent.silent = true;
        // The silent rule holds each article request without answering it.
        site.addRule(site::ServerKind::Api, silent);
        recorder.clear();
        webView->loadRequest(pageRequest(url, 7));
        ASSERT_TRUE(waitForEvent("start"));
        // One held request shows that the request reached the server.
        ASSERT_TRUE(waitFor([&] { return site.heldCount() == 1; }));
        // At 6.9 s, under the 7-second time-out, nothing has failed; 0.2 s more (7.1 s) brings the
        // failure. The time-out counts on the run loop's clock, not real time.
        loop.advance(6.9);
        // Runs 0.3 real seconds so that any pending event would surface.
        loop.runUntil([] { return false; }, 0.3);
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"should other by app " + url, "start"}));
        loop.advance(0.2);
        EXPECT_EQ(recorder.events,
                  (std::vector<std::string>{"should other by app " + url, "start", "fail timed out " + url}));
        // The stopped load says nothing more.
        loop.runUntil([] { return false; }, 1);
        EXPECT_EQ(recorder.events.size(), 3u);
    }
    {
        SCOPED_TRACE("a newer load cancels the one in progress; the default time-out is a minute");
        recorder.clear();
        // Only the URL is given, so the default time-out applies: 59 s on the clock brings no
        // failure.
        webView->loadRequest({url});
        ASSERT_TRUE(waitForEvent("start"));
        loop.advance(59);
        loop.runUntil([] { return false; }, 0.3);
        EXPECT_EQ(recorder.count("fail timed out " + url), 0u);
        // Without rules the next request is answered, so the newer load can finish.
        site.clearRules();
        // Starting this load cancels the held one; the cancellation is the only error, and there
        // are two starts.
        webView->loadRequest(pageRequest(articleURL(article.related.front())));
        ASSERT_TRUE(waitForEvent("finish"));
        ASSERT_FALSE(recorder.errors.empty());
        EXPECT_EQ(recorder.errors.front().kind, WebError::Kind::Cancelled);
        EXPECT_TRUE(recorder.errors.front().isCancelled());
        EXPECT_EQ(recorder.count("start"), 2u);
        // The finished load disarmed its time-out.
        loop.advance(61);
        EXPECT_EQ(recorder.errors.size(), 1u);
    }
    {
        SCOPED_TRACE("the time-out ends when the page's document has come, not its pictures");
        test::TestHttpServer server;
        // Margin 0 with a 1234 px block and a 10 px picture gives a document height of 1244.
        server.on("/page", test::TestHttpServer::Answer{
                               200, "<html><body style=\"margin:0\"><div style=\"height:1234px\"></div>"
                                    "<img src=\"/slow.png\" style=\"display:block;height:10px\"></body></html>",
                               "text/html"});
        // The picture's request is held without an answer, so only the document has arrived.
        server.on("/slow.png", test::TestHttpServer::Answer::held());
        recorder.clear();
        webView->loadRequest(pageRequest(server.url("/page"), 7));
        // A height of 1244 shows the document is laid out while the picture is still held.
        ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1 && webView->scrollView().contentSize().height == 1244; }))
            << webView->scrollView().contentSize().height;
        // 8 s on the clock is past the 7-second time-out, yet nothing fails, because the document
        // has already come.
        loop.advance(8);
        loop.runUntil([] { return false; }, 0.3);
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"should other by app " + server.url("/page"), "start"}));
        // Releasing the picture lets the load finish: should, start, finish.
        server.releaseHeld();
        ASSERT_TRUE(waitForEvent("finish")) << ::testing::PrintToString(recorder.events);
        EXPECT_EQ(recorder.events.size(), 3u);
    }
    {
        SCOPED_TRACE("an HTTP error for the page: a failure with its status, and the page on show stays");
        test::TestHttpServer server;
        server.on("/good", test::TestHttpServer::Answer{
                               200, "<html><body><h1>good</h1><img src=\"/missing.png\"></body></html>", "text/html"});
        server.on("/gone", test::TestHttpServer::Answer{404, "<html><body><h1>Not Found</h1></body></html>", "text/html"});
        server.on("/broken", test::TestHttpServer::Answer{500, "<html><body><h1>Oops</h1></body></html>", "text/html"});
        // A picture that is missing fails nothing.
        loadAndFinish(pageRequest(server.url("/good")));
        // The page's missing picture raised no error.
        EXPECT_TRUE(recorder.errors.empty());
        // A 404 and a 500 each give an HTTPStatus failure with that code after a start, and the
        // "good" page stays on show.
        for (auto [path, status] : {std::pair{"/gone", 404}, std::pair{"/broken", 500}}) {
            recorder.clear();
            webView->loadRequest(pageRequest(server.url(path)));
            ASSERT_TRUE(waitFor([&] { return !recorder.errors.empty(); })) << path;
            loop.runUntil([] { return false; }, 0.3);
            EXPECT_EQ(recorder.events, (std::vector<std::string>{"should other by app " + server.url(path), "start",
                                                                 "fail http status " + server.url(path)}));
            EXPECT_EQ(recorder.errors.front().kind, WebError::Kind::HTTPStatus);
            EXPECT_EQ(recorder.errors.front().statusCode, status);
            EXPECT_EQ(eval("document.querySelector('h1').textContent"), "good");
        }
    }
    {
        SCOPED_TRACE("nothing listening: a network failure");
        auto closed = std::make_unique<test::TestHttpServer>();
        // The URL is read before the server is destroyed, so nothing listens at that address.
        const std::string deadURL = closed->url("/page");
        closed.reset();
        recorder.clear();
        webView->loadRequest({deadURL});
        ASSERT_TRUE(waitFor([&] { return !recorder.errors.empty(); }));
        EXPECT_EQ(recorder.errors.front().kind, WebError::Kind::Network) << recorder.errors.front().message;
        // A network failure brings no finish.
        EXPECT_EQ(recorder.count("finish"), 0u);
    }
}

TEST_F(WebViewDisplay, CachePolicyReachesTheServerAndTheViewMayDieInItsDelegate)
{
    test::TestHttpServer server;
    server.on("/page", test::TestHttpServer::Answer{200, "<html><body>page</body></html>", "text/html"});
    loadAndFinish(pageRequest(server.url("/page")));
    // The second load uses the request's default cache policy.
    loadAndFinish({server.url("/page")});
    const auto requests = server.requestsTo("/page");
    ASSERT_EQ(requests.size(), 2u);
    // ReloadIgnoringLocalCacheData reaches the server as no-cache headers.
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].header("Pragma"), "no-cache");
    EXPECT_NE(requests[1].header("Cache-Control"), "no-cache");

    // The screen that owns the view goes away while WebKit reports to it.
    bool answered = false;
    // Queues a script, then drops the fixture's web view from inside the finish callback.
    recorder.onFinish = [&] {
        webView->stringByEvaluatingJavaScript("1", [&](const std::string&) { answered = true; });
        webView.reset();
    };
    recorder.clear();
    webView->loadRequest({server.url("/page")});
    ASSERT_TRUE(waitForEvent("finish"));
    // The callback ran and cleared the pointer.
    EXPECT_EQ(webView, nullptr);
    RunLoop::main().runUntil([] { return false; }, 1);
    // The queued script's answer is never delivered once the view is gone.
    EXPECT_FALSE(answered);
    // No events follow the finish.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"should other by app " + server.url("/page"), "start", "finish"}));
}


TEST_F(WebViewDisplay, ScrollViewFollowsTheDocumentAndTheInsetExtendsThePage)
{
    const auto& article = linkedArticle();
    loadAndFinish(pageRequest(articleURL(article.id)));
    tk::ScrollView& scroll = webView->scrollView();
    double height = 0;
    ASSERT_TRUE(waitFor([&] {
        height = std::stod(eval("document.documentElement.scrollHeight"));
        return scroll.contentSize().height == height;
    }));
    // The scroll view fills the web view's bounds, with origin 0, 0.
    EXPECT_EQ(scroll.frame(), (tk::Rect{0, 0, 375, 667}));

    {
        SCOPED_TRACE("the bottom inset adds room under the document, outside its size");
        scroll.setContentInset({0, 0, 230, 0});
        // The inset is added to the page's scrollHeight without changing the document; the
        // innerHTML check shows that 230 is not in the markup.
        ASSERT_TRUE(waitFor([&] { return std::stod(eval("document.documentElement.scrollHeight")) == height + 230; }));
        EXPECT_EQ(eval("document.getElementsByTagName('html')[0].innerHTML.indexOf('230') < 0"), "true");
        RunLoop::main().runUntil([] { return false; }, 0.3);
        // The content size still reports the document's own height, without the inset.
        EXPECT_EQ(scroll.contentSize().height, height);

        // For example, a 2000 px document gives 2000 + 230 - 667 = 1563, the largest offset.
        const double bottom = height + 230 - 667;
        scroll.setContentOffset({0, bottom});
        ASSERT_TRUE(waitFor([&] { return eval("scrollY") == fmt::format("{}", bottom); }));
        // A row under the document, in content coordinates, scrolls with it.
        auto row = std::make_shared<tk::View>(tk::Rect{0, height + 20, 375, 60});
        scroll.addSubview(row);
        // The row at content y of height + 20 appears in the web view at that y minus the offset.
        EXPECT_EQ(row->convertRectTo(row->bounds(), webView.get()).y(), height + 20 - bottom);
    }
    {
        SCOPED_TRACE("overscroll stays on the toolkit side");
        // The page's scrollY stops at 0, while the toolkit offset stays at -50.
        scroll.setContentOffset({0, -50});
        ASSERT_TRUE(waitFor([&] { return eval("scrollY") == "0"; }));
        RunLoop::main().runUntil([] { return false; }, 0.3);
        EXPECT_EQ(scroll.contentOffset(), (tk::Point{0, -50}));
    }
    {
        SCOPED_TRACE("the page scrolling moves the offset");
        // The script returns '' so eval gets a string answer, and the offset should follow the
        // page's scroll to 120.
        eval("scrollTo(0, 120); document.body.appendChild(document.createElement('div')); ''");
        ASSERT_TRUE(waitFor([&] { return scroll.contentOffset() == tk::Point{0, 120}; }))
            << scroll.contentOffset().y;
    }
    {
        SCOPED_TRACE("a new size is the page's viewport, and the text reflows");
        // The scroll view takes the new size, and the page's viewport follows it.
        webView->setFrame({0, 64, 250, 500});
        EXPECT_EQ(scroll.frame(), (tk::Rect{0, 0, 250, 500}));
        ASSERT_TRUE(waitFor([&] { return eval("innerWidth + 'x' + innerHeight") == "250x500"; }));
        // A narrower viewport reflows the text into a taller document.
        ASSERT_TRUE(waitFor([&] { return scroll.contentSize().width == 250 && scroll.contentSize().height > height; }))
            << scroll.contentSize().width << "x" << scroll.contentSize().height;
    }
}

TEST_F(WebViewDisplay, TextSizeAdjustZoomsTheTextAndStaysInTheSavedPage)
{
    std::string paragraphs;
    // 40 paragraphs make the page taller than the 667 px viewport.
    for (int i = 0; i < 40; ++i)
        paragraphs += "<p>这是第" + std::to_string(i) + "段文字，用来撑开页面的高度。</p>";
    const std::string html = "<html><head><style>p{font-size:16px}</style></head><body>" + paragraphs + "</body></html>";
    const std::string fontSize = "getComputedStyle(document.getElementsByTagName('p')[0]).fontSize";
    tk::ScrollView& scroll = webView->scrollView();

    recorder.clear();
    webView->loadHTMLString(html);
    ASSERT_TRUE(waitForEvent("finish"));
    EXPECT_EQ(eval(fontSize), "16px");
    ASSERT_TRUE(waitFor([&] { return scroll.contentSize().height > 667; }));
    const double plainHeight = scroll.contentSize().height;

    // 125% of the 16 px base gives 20 px.
    eval("document.getElementsByTagName('body')[0].style.webkitTextSizeAdjust= '125%'");
    EXPECT_EQ(eval("document.body.getAttribute('style')"), "-webkit-text-size-adjust: 125%;");
    EXPECT_EQ(eval("document.body.style.webkitTextSizeAdjust"), "125%");
    ASSERT_TRUE(waitFor([&] { return eval(fontSize) == "20px"; }));
    // The document grew with its text.
    ASSERT_TRUE(waitFor([&] { return scroll.contentSize().height > plainHeight * 1.1; }));
    EXPECT_EQ(scroll.contentSize().width, 375);

    // The body's style attribute is part of the saved innerHTML, so the setting survives a reload.
    const std::string saved = eval("document.getElementsByTagName('html')[0].innerHTML");
    EXPECT_NE(saved.find("<body style=\"-webkit-text-size-adjust: 125%;\">"), std::string::npos) << saved;

    {
        SCOPED_TRACE("the saved page shows at its size again; a page without the style at 100 %");
        recorder.clear();
        // The saved page shows at 20 px again. The original HTML returns to 16 px and to its first
        // height.
        webView->loadHTMLString(saved);
        ASSERT_TRUE(waitForEvent("finish"));
        ASSERT_TRUE(waitFor([&] { return eval(fontSize) == "20px"; }));
        recorder.clear();
        webView->loadHTMLString(html);
        ASSERT_TRUE(waitForEvent("finish"));
        ASSERT_TRUE(waitFor([&] { return eval(fontSize) == "16px"; }));
        ASSERT_TRUE(waitFor([&] { return scroll.contentSize().height == plainHeight; }));
    }
    {
        SCOPED_TRACE("other declarations in the style attribute stay");
        // 150% gives 24 px; clearing the property returns to 16 px, and only the color stays in
        // the attribute.
        eval("document.body.setAttribute('style', 'color: red'); document.body.style.webkitTextSizeAdjust = '150%'");
        EXPECT_EQ(eval("document.body.getAttribute('style')"), "color: red; -webkit-text-size-adjust: 150%;");
        ASSERT_TRUE(waitFor([&] { return eval(fontSize) == "24px"; }));
        eval("document.body.style.webkitTextSizeAdjust = ''");
        EXPECT_EQ(eval("document.body.getAttribute('style')"), "color: red;");
        ASSERT_TRUE(waitFor([&] { return eval(fontSize) == "16px"; }));
    }
}

TEST_F(WebViewDisplay, APageOverTheMemoryLimitIsKilledAndTheNextLoadRunsInANewProcess)
{
    const auto& article = linkedArticle();
    const std::string url = articleURL(article.id);
    loadAndFinish(pageRequest(url));

    // The page takes and holds 512 MB, well past WebKit's limit and, with
    // what a web process holds anyway, still under the app's own hard limit
    // (WebProcessWatchdog.h), so WebKit is the one that kills it.
    static_assert(tk::web::webProcessMemoryLimitMB + 100 < 512 && 512 + 300 < tk::web::webProcessHardLimitMB);
    recorder.clear();
    // Eight blocks of 64 MB make 512 MB, each filled so the memory is written. The doubled braces
    // are fmt escapes, and {} fills in the limit for the visible text.
    webView->loadHTMLString(fmt::format(
        "<script>var held = []; for (var i = 0; i < 8; i++) {{ var block = new Uint8Array(64 << 20);"
        " block.fill(1); held.push(block); }}</script><p>{} MB</p>",
        tk::web::webProcessMemoryLimitMB));
    // WebKit measures once a second.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.count("terminated exceeded memory limit") == 1; }, 60))
        << ::testing::PrintToString(recorder.events);

    SCOPED_TRACE("the web view loads again");
    // The load after the termination finishes and shows the article.
    loadAndFinish(pageRequest(url));
    EXPECT_EQ(eval("document.querySelector('h1').textContent"), article.title);
    // The recorder was cleared by loadAndFinish, and no new termination came.
    EXPECT_EQ(recorder.count("terminated exceeded memory limit"), 0u);
}

TEST_F(WebViewDisplay, APageScriptThatAllocatesWithoutYieldingIsKilledFromOutside)
{
    const auto& article = linkedArticle();
    const std::string url = articleURL(article.id);
    loadAndFinish(pageRequest(url));

    // The page's main thread never comes back to WebKit's own measurement.
    // The loop stops 400 MB past the watchdog's limit and then spins, so a
    // watchdog that fails costs this machine no more than that.
    recorder.clear();
    // Blocks are added until held.length × 64 MB reaches the hard limit plus 400 MB, then the
    // script loops forever without yielding.
    webView->loadHTMLString(fmt::format(
        "<script>var held = []; while (held.length * 64 < {}) {{ var block = new Uint8Array(64 << 20);"
        " block.fill(1); held.push(block); }} for (;;) {{}}</script>",
        tk::web::webProcessHardLimitMB + 400));
    // A kill from outside the engine is reported as "crashed".
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.count("terminated crashed") == 1; }, 60))
        << ::testing::PrintToString(recorder.events);
    // Each web process still under this test process must be at or under the hard limit, converted
    // from MB to bytes by << 20.
    for (const auto& process : tk::web::webProcessesUnder(getpid()))
        EXPECT_LE(process.residentBytes, std::uint64_t(tk::web::webProcessHardLimitMB) << 20);

    SCOPED_TRACE("the web view loads again");
    loadAndFinish(pageRequest(url));
    EXPECT_EQ(eval("document.querySelector('h1').textContent"), article.title);
}

TEST_F(WebViewDisplay, InAWindowThePageScrollsTheOffsetAndCachesClear)
{
    // A real GTK window, so the page is rendered.
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 375, 667);
    std::vector<const tk::View*> attached;
    int detached = 0;
    // The attach hook records the view and makes its native widget the window's child. The detach
    // hook counts the call and empties the window.
    tk::web::setNativeWidgetHooks({[&](const tk::View& view, GtkWidget* widget) {
                                       attached.push_back(&view);
                                       gtk_window_set_child(GTK_WINDOW(window), widget);
                                   },
                                   [&](GtkWidget*) {
                                       ++detached;
                                       gtk_window_set_child(GTK_WINDOW(window), nullptr);
                                   }});
    gtk_window_present(GTK_WINDOW(window));

    const auto& article = linkedArticle();
    loadAndFinish(pageRequest(articleURL(article.id)));
    // Only this web view was attached, and its native widget now sits in the window.
    EXPECT_EQ(attached, std::vector<const tk::View*>{webView.get()});
    EXPECT_EQ(gtk_widget_get_parent(tk::web::nativeWidget(*webView)), window);

    // Rendered, the page's own scroll events move the offset.
    eval("window.scrollTo(0, 250); ''");
    // Once the page is rendered, a scroll made by the page moves the toolkit offset.
    ASSERT_TRUE(waitFor([&] { return webView->scrollView().contentOffset() == tk::Point{0, 250}; }))
        << webView->scrollView().contentOffset().y;

    {
        SCOPED_TRACE("the app's cache clear empties the engine's caches");
        WebKitWebsiteDataManager* manager =
            webkit_network_session_get_website_data_manager(tk::web::sharedNetworkSession());
        // The answer lives on the heap: a fetch that outlives its wait must
        // not write into a dead stack frame.
        auto cachedSites = [&] {
            // The count is shared with a heap holder handed to WebKit as user data. The callback
            // adopts it in a unique_ptr, so it is freed exactly once, even after the wait has
            // given up.
            auto count = std::make_shared<std::optional<int>>();
            auto holder = std::make_unique<std::shared_ptr<std::optional<int>>>(count);
            webkit_website_data_manager_fetch(
                manager,
                static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE),
                nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<std::shared_ptr<std::optional<int>>> owner(
                        static_cast<std::shared_ptr<std::optional<int>>*>(data));
                    GList* list = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                                           nullptr);
                    **owner = static_cast<int>(g_list_length(list));
                    // Each entry is released with webkit_website_data_unref, along with the list.
                    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
                },
                holder.release());
            EXPECT_TRUE(waitFor([&] { return count->has_value(); }));
            // A timed-out fetch counts as -1.
            return count->value_or(-1);
        };
        // The loaded page left something in the engine's caches.
        EXPECT_GT(cachedSites(), 0);
        URLCache::shared().removeAllCachedResponses();
        // One fetch at a time, never a fetch inside a wait's predicate.
        bool cleared = false;
        // Polls up to 50 times with 0.1 s pauses, starting each fetch only after the last one has
        // answered.
        for (int attempt = 0; attempt < 50 && !cleared; ++attempt) {
            cleared = cachedSites() == 0;
            if (!cleared)
                RunLoop::main().runUntil([] { return false; }, 0.1);
        }
        ASSERT_TRUE(cleared);
    }

    webView.reset();
    // Destroying the web view runs the detach hook once.
    EXPECT_EQ(detached, 1);
    // The hooks are reset before the window is destroyed, so no later view reaches this window.
    tk::web::setNativeWidgetHooks({});
    gtk_window_destroy(GTK_WINDOW(window));
}

} // namespace
