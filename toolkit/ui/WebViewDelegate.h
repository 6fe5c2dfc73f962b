#pragma once

#include <string>

namespace tk {

class WebView;
struct WebError;

// What started a navigation.
enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// Who made a navigation happen.
enum class WebNavigationInitiator {
    // The page by itself: its scripts and timers, a refresh, a frame's load.
    Page,
    // The user's own input in the page (a tap or click, a key), as the
    // engine tells it. A script that the app runs in the page
    // (stringByEvaluatingJavaScript) counts as the user's too: the engine
    // runs it as a user gesture, and timers it sets within a second inherit it.
    User,
    // The app through the web view: loadRequest, loadHTMLString, goBack, and
    // the redirects of those loads.
    App,
};

// Why the engine's content process (the one that runs the page) went away.
enum class WebContentTermination { Crashed, ExceededMemoryLimit, TerminatedByApp };

// What a web view asks and tells its delegate. Every method is optional.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    // Asked before every navigation, with the absolute address: the first
    // load (loadRequest and loadHTMLString; an HTML string without a base
    // address asks with "about:blank"), links, forms, redirects, goBack and
    // reloads. Navigations of a page's frames are asked too: the engine does
    // not tell them apart from the page's own. NO: nothing is loaded and
    // nothing more is reported. YES by default.
    virtual bool shouldStartLoadWithRequest(WebView& webView, const std::string& url,
                                            WebViewNavigationType navigationType, WebNavigationInitiator initiator)
    {
        (void)webView;
        (void)url;
        (void)navigationType;
        (void)initiator;
        return true;
    }
    // The page's provisional start: its request has gone out, and the page on
    // show (or nothing, at the first load) is still the document. A script run
    // now runs in that document, not in the one that is coming.
    virtual void webViewDidStartLoad(WebView& webView) { (void)webView; }
    // The page and what it needs (pictures, style sheets) have loaded.
    virtual void webViewDidFinishLoad(WebView& webView) { (void)webView; }
    // The load ended without a page; no finish follows. An allowed address of
    // an unsupported scheme fails here (UnsupportedScheme) with no start
    // before it, and the page on show stays.
    virtual void didFailLoadWithError(WebView& webView, const WebError& error)
    {
        (void)webView;
        (void)error;
    }
    // The process that ran the page has gone (crashed, killed for using too
    // much memory): the web view shows nothing now. A load under way ends
    // here with nothing more reported for it, and the scripts still due
    // answer "". The next load starts a new process.
    virtual void webViewWebContentProcessDidTerminate(WebView& webView, WebContentTermination reason)
    {
        (void)webView;
        (void)reason;
    }
};

} // namespace tk
