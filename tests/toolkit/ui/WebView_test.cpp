// The web view's own rules, over an engine that the test drives: answers
// coming back out of order, stale scroll reports, a timed-out load's late
// ending, and a process with no engine. The real engine is in the display
// tests.
#include "foundation/RunLoop.h"
#include "ui/WebEngine.h"
#include "ui/WebView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using tk::RunLoop;
using tk::WebError;
using tk::WebView;
using tk::WebViewNavigationType;

class FakeEngine : public tk::WebEngine {
public:
    // Keeps the client it was built with so each test can play the engine's side by calling the
    // client's callbacks directly.
    explicit FakeEngine(Client& c) : client(c) {}

    void load(const tk::URLRequest& request) override { calls.push_back("load " + request.url); }
    void loadHTML(const std::string&, const std::optional<std::string>&) override { calls.push_back("html"); }
    void loadApproved(const std::string& url) override { calls.push_back("approved " + url); }
    void stopLoading() override { calls.push_back("stop"); }
    bool canGoBack() const override { return false; }
    void goBack() override {}
    // Holds each completion instead of answering, so a test can answer the scripts in any order it
    // likes.
    void evaluate(const std::string& script, std::function<void(std::string)> completion) override
    {
        scripts.push_back({script, std::move(completion)});
    }
    void setViewportSize(tk::Size) override {}
    // Records the sequence number sent with each scroll; the scroll test echoes it back in
    // document reports to mark how recent a measurement is.
    void scrollTo(tk::Point offset, unsigned sequence) override { scrolls.push_back({offset, sequence}); }
    void setBottomInset(double inset) override { insets.push_back(inset); }
    void attachToView(const tk::View&) override {}

    // A reference: it must not outlive the client passed to the factory, which the web view
    // supplies.
    Client& client;
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::function<void(std::string)>>> scripts;
    std::vector<std::pair<tk::Point, unsigned>> scrolls;
    std::vector<double> insets;
};

// Turns every delegate call into a short string so a test can compare the whole history at once;
// it approves every navigation.
class Recorder : public tk::Object, public tk::WebViewDelegate {
public:
    bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType,
                                    tk::WebNavigationInitiator initiator) override
    {
        events.push_back(std::string("should ") + tk::toString(initiator) + " " + url);
        return true;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
    void didFailLoadWithError(WebView&, const WebError& error) override
    {
        events.push_back(std::string("fail ") + tk::toString(error.kind) + " " + error.url);
    }
    void webViewWebContentProcessDidTerminate(WebView&, tk::WebContentTermination reason) override
    {
        events.push_back(std::string("terminated ") + tk::toString(reason));
    }
    std::vector<std::string> events;
};

class WebViewRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory keeps a raw pointer to the fake it hands back, so tests can reach it after
        // the unique_ptr has moved out to whoever called the factory.
        tk::WebEngine::install({[this](tk::WebEngine::Client& client) {
                                    auto e = std::make_unique<FakeEngine>(client);
                                    engine = e.get();
                                    return e;
                                },
                                {}});
        webView = std::make_shared<WebView>(tk::Rect{0, 64, 375, 667});
        // The delegate is held weakly; recorder is declared before webView, so it is destroyed
        // after the web view and exists for as long as the web view does.
        webView->setDelegate(tk::WeakRef<tk::WebViewDelegate>(&recorder));
    }
    // Uninstalling here leaves nothing installed for the next test; the no-engine test asserts
    // exactly that before it starts.
    void TearDown() override { tk::WebEngine::uninstall(); }

    // Dereferences engine, so each test first makes the web view need its engine, by a load or a
    // script, before calling this.
    tk::WebEngine::Client& client() { return engine->client; }

    FakeEngine* engine = nullptr;
    Recorder recorder;
    std::shared_ptr<WebView> webView;
};

TEST_F(WebViewRules, AnswersComeInCallOrderWhateverOrderTheEngineAnswersIn)
{
    std::vector<std::string> answers;
    for (const char* script : {"a", "b", "c"})
        webView->stringByEvaluatingJavaScript(script, [&](const std::string& r) { answers.push_back(r); });
    ASSERT_EQ(engine->scripts.size(), 3u);
    // Answers arrive last-first; nothing may reach the caller until the first script's answer is
    // in.
    engine->scripts[2].second("C");
    engine->scripts[1].second("B");
    EXPECT_TRUE(answers.empty());
    // The first answer releases all three at once, in the order they were asked.
    engine->scripts[0].second("A");
    EXPECT_EQ(answers, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(WebViewRules, ATimedOutLoadSaysNothingMoreAndTheNextLoadReportsAgain)
{
    // The third field is the request's time-out, counted in the same units advance uses: advancing
    // 7 reaches it exactly.
    webView->loadRequest({"http://example.test/a", tk::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, 7});
    client().engineDidStartLoad("http://example.test/a");
    RunLoop::main().advance(7);
    // On time-out the web view tells the engine to stop, and nothing else is sent.
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"load http://example.test/a", "stop"}));
    client().engineDidFailLoad({WebError::Kind::Cancelled, "http://example.test/a", "stopped"});
    client().engineDidFinishLoad();
    // The engine's own Cancelled failure and its finish for the timed-out load are dropped; the
    // delegate hears the time-out as the failure.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "fail timed out http://example.test/a"}));

    // A link's load: the default time-out, disarmed once its document came.
    recorder.events.clear();
    // The engine starts this load itself, with no loadRequest, so it is armed with the default
    // time-out.
    client().engineDidStartLoad("http://example.test/b");
    client().engineDidReceiveDocument();
    // One past the default, so a timer still armed would have fired and reported a failure before
    // the finish.
    RunLoop::main().advance(tk::URLRequest::defaultTimeoutInterval + 1);
    client().engineDidFinishLoad();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "finish"}));
}

TEST_F(WebViewRules, AnAllowedCustomSchemeFailsLaterAndIsNotLoaded)
{
    webView->loadHTMLString("<p>x</p>");
    // The delegate approves this URL, yet the engine is told not to navigate, because the scheme
    // is not one the engine loads.
    EXPECT_FALSE(client().engineShouldNavigate("client:tag=k1%2Cnews", WebViewNavigationType::LinkClicked,
                                               tk::WebNavigationInitiator::User));
    EXPECT_TRUE(client().engineShouldNavigate("https://example.test/", WebViewNavigationType::LinkClicked,
                                              tk::WebNavigationInitiator::Page));
    EXPECT_TRUE(client().engineShouldNavigate("about:blank", WebViewNavigationType::Other,
                                              tk::WebNavigationInitiator::App));
    // The delegate hears who asked.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"should user client:tag=k1%2Cnews", "should page https://example.test/",
                                        "should app about:blank"}));
    // The unsupported-scheme failure is reported on a later run-loop turn, not during the
    // navigation check.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder.events.back(), "fail unsupported scheme client:tag=k1%2Cnews");
}

TEST_F(WebViewRules, ADeadContentProcessEndsTheLoadUnderWayAndTheNextLoadReportsAgain)
{
    webView->loadRequest({"http://example.test/a", tk::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, 7});
    client().engineDidStartLoad("http://example.test/a");
    // Termination ends the load under way: the delegate hears it at once, and no failure is
    // reported for the load.
    client().engineWebContentProcessDidTerminate(tk::WebContentTermination::ExceededMemoryLimit);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "terminated exceeded memory limit"}));
    // The load's time-out went with it, and whatever the engine still says
    // about that load goes unreported.
    RunLoop::main().advance(8);
    client().engineDidFailLoad({WebError::Kind::Network, "http://example.test/a", "gone"});
    client().engineDidFinishLoad();
    EXPECT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(engine->calls, std::vector<std::string>{"load http://example.test/a"});

    recorder.events.clear();
    // A fresh load after a termination arms a new time-out and is reported in full again.
    webView->loadRequest({"http://example.test/b", tk::URLRequest::CachePolicy::UseProtocolCachePolicy, 5});
    client().engineDidStartLoad("http://example.test/b");
    RunLoop::main().advance(5);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "fail timed out http://example.test/b"}));

    // With no load under way the delegate hears it all the same.
    recorder.events.clear();
    client().engineWebContentProcessDidTerminate(tk::WebContentTermination::Crashed);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"terminated crashed"});
}

TEST_F(WebViewRules, ScrollReportsMeasuredBeforeTheLastScrollDoNotMoveTheOffset)
{
    webView->loadHTMLString("<p>x</p>");
    tk::ScrollView& scroll = webView->scrollView();
    // The third argument is the sequence of the last scroll the measurement had seen; 0 comes
    // before any scroll was sent.
    client().engineDocumentDidChange({375, 2000}, {0, 0}, 0);
    EXPECT_EQ(scroll.contentSize(), (tk::Size{375, 2000}));

    scroll.setContentOffset({0, 300});
    ASSERT_EQ(engine->scrolls.size(), 1u);
    EXPECT_EQ(engine->scrolls[0].first, (tk::Point{0, 300}));
    // Measured before the page had scrolled: the offset stays.
    client().engineDocumentDidChange({375, 2000}, {0, 0}, engine->scrolls[0].second - 1);
    EXPECT_EQ(scroll.contentOffset(), (tk::Point{0, 300}));
    // The page scrolled by itself afterwards: the offset follows, and is not sent back.
    client().engineDocumentDidChange({375, 2000}, {0, 420}, engine->scrolls[0].second);
    EXPECT_EQ(scroll.contentOffset(), (tk::Point{0, 420}));
    // Taking the page's offset does not send another scrollTo back to the engine.
    EXPECT_EQ(engine->scrolls.size(), 1u);

    // Past the page's range the page goes to its edge; the range includes the bottom inset.
    scroll.setContentInset({0, 0, 230, 0});
    EXPECT_EQ(engine->insets, std::vector<double>{230});
    scroll.setContentOffset({0, 5000});
    // 5000 is clamped to content height plus bottom inset minus view height: 2000 + 230 - 667 =
    // 1563.
    EXPECT_EQ(engine->scrolls.back().first, (tk::Point{0, 2000 + 230 - 667}));
}

TEST(WebEngineLoader, RunsOnceWhenTheFirstWebViewNeedsAnEngineAndNotBefore)
{
    int loads = 0;
    FakeEngine* engine = nullptr;
    // The loader itself must install the engine; the count shows how often the web view asks for
    // it.
    tk::WebEngine::setLoader([&] {
        ++loads;
        tk::WebEngine::install({[&](tk::WebEngine::Client& client) {
                                    auto e = std::make_unique<FakeEngine>(client);
                                    engine = e.get();
                                    return e;
                                },
                                {}});
    });
    auto webView = std::make_shared<WebView>(tk::Rect{0, 0, 320, 480});
    EXPECT_EQ(loads, 0) << "making a web view loads nothing";
    // The first load is what runs the loader, and the load then reaches the engine it installed.
    webView->loadHTMLString("<p>x</p>");
    EXPECT_EQ(loads, 1);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->calls.size(), 1u);
    auto second = std::make_shared<WebView>(tk::Rect{0, 0, 320, 480});
    // With an engine already installed, a second web view does not run the loader again.
    second->loadHTMLString("<p>y</p>");
    EXPECT_EQ(loads, 1);
    webView.reset();
    second.reset();
    // Drops both views before uninstalling, so the next part starts with no engine and only the
    // new loader.
    tk::WebEngine::uninstall();

    // A loader that installs nothing is not tried again: web views fail as without an engine.
    tk::WebEngine::setLoader([&] { ++loads; });
    auto third = std::make_shared<WebView>(tk::Rect{0, 0, 320, 480});
    Recorder recorder;
    third->setDelegate(tk::WeakRef<tk::WebViewDelegate>(&recorder));
    third->loadHTMLString("<p>z</p>");
    // The second load does not run the loader again: loads goes from 1 to 2, not 3.
    third->loadHTMLString("<p>z</p>");
    EXPECT_EQ(loads, 2);
    RunLoop::main().runUntilIdle();
    ASSERT_FALSE(recorder.events.empty());
    // rfind at position 0 checks only that the last event starts with "fail".
    EXPECT_EQ(recorder.events.back().rfind("fail", 0), 0u) << recorder.events.back();
    EXPECT_EQ(tk::WebEngine::installed(), nullptr);
}

TEST(WebViewWithoutEngine, LoadsFailAndScriptsAnswerEmptyOnALaterTurn)
{
    ASSERT_EQ(tk::WebEngine::installed(), nullptr);
    auto webView = std::make_shared<WebView>(tk::Rect{0, 0, 320, 480});
    Recorder recorder;
    webView->setDelegate(tk::WeakRef<tk::WebViewDelegate>(&recorder));
    std::vector<std::string> answers;
    webView->loadRequest({"http://example.test/"});
    webView->stringByEvaluatingJavaScript("1", [&](const std::string& r) { answers.push_back("1:" + r); });
    webView->stringByEvaluatingJavaScript("2", [&](const std::string& r) { answers.push_back("2:" + r); });
    // Without an engine nothing is reported during the calls themselves; the failure and the empty
    // answers wait for the run loop.
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(answers.empty());
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"fail no engine http://example.test/"});
    // Each script is answered with an empty string, in the order the scripts were asked.
    EXPECT_EQ(answers, (std::vector<std::string>{"1:", "2:"}));
    EXPECT_FALSE(webView->canGoBack());
    bool cleared = false;
    // The completion runs before removeAllCachedData returns, since cleared is checked with no
    // run-loop turn in between.
    WebView::removeAllCachedData([&] { cleared = true; });
    EXPECT_TRUE(cleared);
}

} // namespace
