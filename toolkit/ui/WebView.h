#pragma once

#include "foundation/RunLoop.h"
#include "ui/ScrollView.h"
#include "ui/URLRequest.h"
#include "ui/View.h"
#include "ui/WebEngine.h"
#include "ui/WebError.h"
#include "ui/WebViewDelegate.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tk {

// A view that shows a web page, through the installed web engine (WebEngine;
// the WebKitGTK one in the app and the display tests). The engine is made at
// the first load or script; with no engine installed every load fails with
// NoEngine and every script answers "".
//
// Headless the engine loads pages and runs scripts with no window; in the
// host its native widget stands at this view's window frame. The view draws
// nothing itself: with no background colour and opaque NO, what lies behind
// it shows until the page paints (the engine's own background is clear).
//
// Loads and the delegate (weak), see WebViewDelegate:
//  - should-start is asked before every navigation: the first load,
//    links, forms, redirects, goBack (BackForward) and reloads; frames'
//    navigations too, which the engine does not tell apart.
//  - An allowed address whose scheme is not http, https, about, data, blob
//    or file ("client:tag=...") is not loaded: it fails with
//    UnsupportedScheme, with no start before it, and the page stays.
//  - did-start comes at the provisional start of the page itself (the
//    request has gone out; the old document is still the one shown and the
//    one a script reaches); did-finish when the page and its resources have
//    loaded; did-fail instead of did-finish. Frames' loads report nothing.
//  - A page whose server answers with a status outside 2xx (a 404 or 500
//    error page) is not shown: the load fails with HTTPStatus and the page
//    on show stays. Frames and resources (pictures) are not held to this.
//  - Every load of the page has a time-out on the run loop's clock, armed at
//    its provisional start: the request's (loadRequest), else
//    URLRequest::defaultTimeoutInterval. It stops when the page's own
//    document has arrived. Past it the load is stopped and fails with
//    TimedOut; nothing more is reported for that load.
//  - should-start tells who made the navigation (WebNavigationInitiator):
//    the user's input in the page, the app through this view, or the page
//    by itself.
//  - When the process that runs the page dies (a crash, or the engine's
//    memory limit: see the backend), the delegate hears
//    webViewWebContentProcessDidTerminate; the load under way, if any, ends
//    there (its time-out is disarmed, nothing more is reported for it).
//
// Scripts (stringByEvaluatingJavaScript) run in the page asynchronously; the
// answers come in call order, each on a later turn of the run loop, never
// inside the call. A web view that dies drops the answers still due.
//
// Text size: desktop engines ignore -webkit-text-size-adjust. Here a page
// may still ask for it: setting document.body.style.webkitTextSizeAdjust
// (or the html element's) to "N%" writes "-webkit-text-size-adjust: N%;"
// into that element's style attribute, so a saved copy of the page carries
// it, and while the body's (else the html element's) style attribute holds
// it, the engine zooms the page's text alone by N/100 (layout widths and
// pictures keep their size). Every new document starts at 100 %; a stored
// page that carries the style shows at its size again.
//
// scrollView() stands for the page's scrolling. Its frame is this view's
// bounds; coordinates in it are the document's, one CSS pixel to a point.
//  - contentSize: the document's size as the page measures it (the
//    document element's scroll width and height, the bottom inset left out,
//    at least the viewport), reported by a script of the web view's own in
//    a script world apart from the page's. It is reported as the document
//    is built and changes, when its pictures load, and whenever the web
//    view's size, inset or text zoom changes; in a window also on every
//    resize the page renders. Observers of ContentSizeChanged hear each real
//    change (the height grows as the page loads).
//  - contentOffset follows the page's scroll position both ways: the page
//    scrolling (the user in the host, a page script in a window) moves it,
//    and setting it (code, or a drag through the toolkit) scrolls the page,
//    clamped to the page's range; overscroll past an edge shows only on the
//    toolkit side. A report measured before the page had applied the last
//    offset sent to it does not move contentOffset back.
//  - contentInset.bottom extends the page's own scroll range: the engine
//    adds that much room under the document (a user style sheet, not in the
//    document's markup, so the page's HTML is unchanged). The other insets
//    act on the toolkit side only.
//  - Subviews added to the scroll view stand in content coordinates (a view
//    at y = contentSize.height + 20 lies 20 points under the document's end,
//    in the bottom inset); they scroll with the page. The host draws them over
//    the engine's widget.
class WebView : public View, private WebEngine::Client {
public:
    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;
    const char* className() const override { return "WebView"; }

    WebViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(WeakRef<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadRequest(const URLRequest& request);
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL = std::nullopt);
    bool canGoBack() const;
    void goBack();
    void stringByEvaluatingJavaScript(const std::string& script, std::function<void(const std::string&)> completion);

    ScrollView& scrollView() const { return *scrollView_; }

    // Empties the web engine's caches of web answers (memory and disk), for
    // every web view; `done` runs once they are gone (at once with no engine).
    static void removeAllCachedData(std::function<void()> done = {});

    // The engine, made on first use; null when none is installed.
    WebEngine* engine();

protected:
    void boundsSizeDidChange(Size oldSize) override;

private:
    struct PendingScript {
        std::uint64_t id = 0;
        std::optional<std::string> result;
        std::function<void(const std::string&)> completion;
    };

    bool engineShouldNavigate(const std::string& url, WebViewNavigationType type,
                              WebNavigationInitiator initiator) override;
    void engineDidStartLoad(const std::string& url) override;
    void engineDidReceiveDocument() override;
    void engineDidFinishLoad() override;
    void engineDidFailLoad(const WebError& error) override;
    void engineDocumentDidChange(Size contentSize, Point scrollOffset, unsigned scrollSequence) override;
    void engineWebContentProcessDidTerminate(WebContentTermination reason) override;

    void scrollViewOffsetChanged();
    void scrollViewInsetChanged();
    Point clampToPage(Point offset) const;
    void answerScript(std::uint64_t id, std::string result);
    void failLater(WebError error);
    void timeoutFired();
    void disarmTimeout();

    std::shared_ptr<ScrollView> scrollView_;
    WeakRef<WebViewDelegate> delegate_;
    std::unique_ptr<WebEngine> engine_;

    // The time-out of the next load to start, set by loadRequest.
    struct PendingLoad {
        std::string url;
        Seconds timeout = URLRequest::defaultTimeoutInterval;
    };
    std::optional<PendingLoad> pendingLoad_;
    std::string loadingURL_;
    TimerRef timeout_;
    // The load in progress has already ended for the delegate (it timed out,
    // or the page's process died): its ending goes unreported.
    bool loadAbandoned_ = false;

    std::deque<PendingScript> scripts_;
    std::uint64_t nextScriptId_ = 0;

    bool applyingPageScroll_ = false;
    unsigned scrollSequence_ = 0;
    std::optional<Point> lastPageOffset_;
    double bottomInsetSent_ = 0;
};

} // namespace tk
