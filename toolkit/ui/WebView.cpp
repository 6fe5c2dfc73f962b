/*
 * Implements the web view on an engine made on first use from the installed backend. loadRequest
 * records a pending time-out, and engineDidStartLoad turns it into a run-loop timer. The engine's
 * callbacks reach the weak delegate unless loadAbandoned_ says the delegate has already heard the
 * load end. Script answers wait in a queue in call order and are released from the front. Scroll
 * offset and bottom inset are mirrored between the scroll view and the engine, with a sequence
 * number so that a stale page report does not undo a newer offset. Callbacks that can outlive the
 * view check lifetime() before touching it.
 */
#include "ui/WebView.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tk {

namespace {

bool isSupportedScheme(const std::string& url)
{
    static constexpr std::array<std::string_view, 6> supported = {"http", "https", "about", "data", "blob", "file"};
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.'))
            return false;
        scheme += static_cast<char>(std::tolower(c));
    }
    return std::find(supported.begin(), supported.end(), scheme) != supported.end();
}

} // namespace

WebView::WebView()
    : WebView(Rect{})
{
}

WebView::WebView(const Rect& frame)
    : View(frame)
    , scrollView_(std::make_shared<ScrollView>(Rect{Point{}, frame.size}))
{
    addSubview(scrollView_);
    scrollView_->addObserver(this, &WebView::scrollViewOffsetChanged, ScrollView::ContentOffsetChanged);
    scrollView_->addObserver(this, &WebView::scrollViewInsetChanged, ScrollView::ContentInsetChanged);
}

WebView::~WebView()
{
    disarmTimeout();
    engine_.reset();
}

WebEngine* WebView::engine()
{
    if (engine_)
        return engine_.get();
    // With no backend, or a create that returns null, engine_ stays null, so every later call
    // tries again.
    const WebEngine::Backend* backend = WebEngine::installed();
    if (!backend || !backend->create)
        return nullptr;
    engine_ = backend->create(*this);
    if (!engine_)
        return nullptr;
    // The engine gets the size and bottom inset set before it existed. bottomInsetSent_ records
    // the inset so scrollViewInsetChanged does not send the same value twice.
    engine_->setViewportSize(bounds().size);
    bottomInsetSent_ = std::max(0.0, scrollView_->contentInset().bottom);
    if (bottomInsetSent_ > 0)
        engine_->setBottomInset(bottomInsetSent_);
    engine_->attachToView(*this);
    return engine_.get();
}

// --- Loading ---

void WebView::loadRequest(const URLRequest& request)
{
    WebEngine* e = engine();
    if (!e) {
        // The failure is posted, so the delegate hears it on a later turn, never inside
        // loadRequest.
        failLater({WebError::Kind::NoEngine, request.url, "no web engine in this process"});
        return;
    }
    // Held until engineDidStartLoad arms the timer with this time-out.
    pendingLoad_ = PendingLoad{request.url, request.timeoutInterval};
    e->load(request);
}

void WebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
    WebEngine* e = engine();
    if (!e) {
        failLater({WebError::Kind::NoEngine, baseURL.value_or("about:blank"), "no web engine in this process"});
        return;
    }
    // An HTML string has no time-out of its own. Clearing an earlier loadRequest's pending
    // time-out makes this load use the default.
    pendingLoad_.reset();
    e->loadHTML(html, baseURL);
}

bool WebView::canGoBack() const
{
    return engine_ && engine_->canGoBack();
}

void WebView::goBack()
{
    if (engine_)
        engine_->goBack();
}

void WebView::removeAllCachedData(std::function<void()> done)
{
    const WebEngine::Backend* backend = WebEngine::installed();
    if (backend && backend->clearCaches) {
        backend->clearCaches(std::move(done));
        return;
    }
    // With no backend cache hook, `done` runs at once, inside the call.
    if (done)
        done();
}

void WebView::failLater(WebError error)
{
    // The task holds a raw `this`, checked through the weak lifetime. If the view dies before the
    // turn comes, nothing is reported.
    std::weak_ptr<void> life = lifetime();
    RunLoop::main().post([this, life, error = std::move(error)] {
        if (life.expired())
            return;
        if (auto* d = delegate_.get())
            d->didFailLoadWithError(*this, error);
    });
}

// --- What the engine reports ---

bool WebView::engineShouldNavigate(const std::string& url, WebViewNavigationType type,
                                   WebNavigationInitiator initiator)
{
    bool allowed = true;
    std::weak_ptr<void> life = lifetime();
    if (auto* d = delegate_.get())
        allowed = d->shouldStartLoadWithRequest(*this, url, type, initiator);
    // The delegate may have destroyed the view; no member is touched after that.
    if (life.expired())
        return false;
    // The delegate is asked first, so it sees unsupported addresses too. Only an allowed one
    // yields the posted UnsupportedScheme failure.
    if (allowed && !isSupportedScheme(url)) {
        failLater({WebError::Kind::UnsupportedScheme, url, "unsupported URL"});
        allowed = false;
    }
    // A refused loadRequest never starts: its time-out must not pass to the
    // next load.
    if (!allowed && type == WebViewNavigationType::Other)
        pendingLoad_.reset();
    return allowed;
}

void WebView::engineDidStartLoad(const std::string& url)
{
    // A new load is reported again even after the previous one was abandoned.
    loadAbandoned_ = false;
    loadingURL_ = url;
    // A load not started by loadRequest (a link, a reload) uses the default interval. The pending
    // time-out is used once, then cleared.
    Seconds interval = pendingLoad_ ? pendingLoad_->timeout : URLRequest::defaultTimeoutInterval;
    pendingLoad_.reset();
    // An earlier timer is disarmed so that only this load's time-out can fire.
    disarmTimeout();
    std::weak_ptr<void> life = lifetime();
    timeout_ = RunLoop::main().after(interval, [this, life] {
        if (!life.expired())
            timeoutFired();
    });
    if (auto* d = delegate_.get())
        d->webViewDidStartLoad(*this);
}

void WebView::engineDidReceiveDocument()
{
    // The document has arrived: the time-out stops, but finish or fail is still reported.
    disarmTimeout();
}

void WebView::engineDidFinishLoad()
{
    // After a time-out or a process death, the engine's later finish or fail for that load is
    // swallowed.
    if (loadAbandoned_)
        return;
    disarmTimeout();
    if (auto* d = delegate_.get())
        d->webViewDidFinishLoad(*this);
}

void WebView::engineDidFailLoad(const WebError& error)
{
    if (loadAbandoned_)
        return;
    disarmTimeout();
    if (auto* d = delegate_.get())
        d->didFailLoadWithError(*this, error);
}

void WebView::timeoutFired()
{
    timeout_.reset();
    // This is set before stopLoading, so a failure that stopLoading reports back through
    // engineDidFailLoad is dropped. The delegate hears TimedOut alone.
    loadAbandoned_ = true;
    if (engine_)
        engine_->stopLoading();
    if (auto* d = delegate_.get())
        d->didFailLoadWithError(*this, {WebError::Kind::TimedOut, loadingURL_, "The request timed out."});
}

void WebView::engineWebContentProcessDidTerminate(WebContentTermination reason)
{
    disarmTimeout();
    // A load asked for but not yet started loses its time-out, so it cannot carry over to the next
    // start.
    pendingLoad_.reset();
    loadAbandoned_ = true;
    if (auto* d = delegate_.get())
        d->webViewWebContentProcessDidTerminate(*this, reason);
}

void WebView::disarmTimeout()
{
    if (timeout_) {
        timeout_->invalidate();
        timeout_.reset();
    }
}

// The size is always applied. The offset is applied only when the report carries the sequence last
// sent by scrollViewOffsetChanged: after sending 5, a report tagged 4 updates the size alone.
void WebView::engineDocumentDidChange(Size contentSize, Point scrollOffset, unsigned scrollSequence)
{
    std::weak_ptr<void> life = lifetime();
    scrollView_->setContentSize(contentSize);
    // Setting the size can notify observers that destroy the view.
    if (life.expired() || scrollSequence != scrollSequence_)
        return;
    lastPageOffset_ = scrollOffset;
    // Compared after clamping, so a report equal to where the scroll view already stands sets
    // nothing.
    if (clampToPage(scrollView_->contentOffset()) == scrollOffset)
        return;
    // This keeps scrollViewOffsetChanged from sending the page's own offset back to the engine. It
    // is cleared only if the view survived the observers.
    applyingPageScroll_ = true;
    scrollView_->setContentOffset(scrollOffset);
    if (!life.expired())
        applyingPageScroll_ = false;
}

// --- Scripts ---

void WebView::stringByEvaluatingJavaScript(const std::string& script,
                                           std::function<void(const std::string&)> completion)
{
    std::uint64_t id = ++nextScriptId_;
    // Queued before evaluation, so answers that arrive out of order are still delivered in call
    // order.
    scripts_.push_back({id, std::nullopt, std::move(completion)});
    std::weak_ptr<void> life = lifetime();
    if (WebEngine* e = engine()) {
        e->evaluate(script, [this, life, id](std::string result) {
            if (!life.expired())
                answerScript(id, std::move(result));
        });
    } else {
        // With no engine the answer "" still comes on a later turn.
        RunLoop::main().post([this, life, id] {
            if (!life.expired())
                answerScript(id, "");
        });
    }
}

void WebView::answerScript(std::uint64_t id, std::string result)
{
    for (auto& s : scripts_)
        if (s.id == id)
            s.result = std::move(result);
    std::weak_ptr<void> life = lifetime();
    // Only the front is delivered, and only once it has a result. If script 2 answers before
    // script 1, script 2 waits; script 1's answer then releases both.
    while (!scripts_.empty() && scripts_.front().result) {
        // Taken out of the queue before its completion runs, so a completion that queues another
        // script sees a consistent queue.
        PendingScript entry = std::move(scripts_.front());
        scripts_.pop_front();
        if (entry.completion)
            entry.completion(*entry.result);
        // A completion may destroy the view; the rest of the queue is dropped then.
        if (life.expired())
            return;
    }
}

// --- Geometry ---

void WebView::boundsSizeDidChange(Size oldSize)
{
    View::boundsSizeDidChange(oldSize);
    scrollView_->setFrame(bounds());
    // Without an engine, engine() sends the size when it makes one.
    if (engine_)
        engine_->setViewportSize(bounds().size);
}

// Limits the offset to 0 … content − viewport on each axis, with the vertical range extended by
// the bottom inset (negative taken as 0). Content 1000 high, inset 50, viewport 600: maxY = 450,
// so 500 clamps to 450 and -30 to 0. Content smaller than the viewport gives a maximum of 0.
Point WebView::clampToPage(Point offset) const
{
    Size content = scrollView_->contentSize();
    Size viewport = scrollView_->bounds().size;
    double maxX = std::max(0.0, content.width - viewport.width);
    double maxY = std::max(0.0, content.height + std::max(0.0, scrollView_->contentInset().bottom) - viewport.height);
    return {std::clamp(offset.x, 0.0, maxX), std::clamp(offset.y, 0.0, maxY)};
}

void WebView::scrollViewOffsetChanged()
{
    if (applyingPageScroll_ || !engine_)
        return;
    Point target = clampToPage(scrollView_->contentOffset());
    // Skipped when equal to the last offset sent or reported. An overscroll past an edge clamps to
    // the same target, so nothing is sent.
    if (lastPageOffset_ && *lastPageOffset_ == target)
        return;
    lastPageOffset_ = target;
    // Each send gets the next sequence, which the engine hands back in engineDocumentDidChange.
    engine_->scrollTo(target, ++scrollSequence_);
}

void WebView::scrollViewInsetChanged()
{
    // Only a changed bottom inset is sent, with negative values taken as 0.
    double bottom = std::max(0.0, scrollView_->contentInset().bottom);
    if (!engine_ || bottom == bottomInsetSent_)
        return;
    bottomInsetSent_ = bottom;
    engine_->setBottomInset(bottom);
}

} // namespace tk
