#pragma once

#include <string>

namespace tk {

class WebView;
struct WebError;

// What started a navigation.
enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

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
                                            WebViewNavigationType navigationType)
    {
        (void)webView;
        (void)url;
        (void)navigationType;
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
};

} // namespace tk
