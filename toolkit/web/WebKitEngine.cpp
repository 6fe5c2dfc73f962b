/*
 * Drives one WebKitGTK web view for a Client: load calls go to WebKit, and WebKit's signals come
 * back as client calls through the Signals handlers. Each navigation is put to the client,
 * labelled User, App or Page by initiatorOf, which matches it against the apiNavigation_ that
 * load, loadHTML and goBack record. documentMessage turns the observer's posted measures into zoom
 * changes, a once-per-load document-received call and document changes carrying the scroll
 * sequence. Engines share one web context and network session, register in liveEngines, and
 * release their web view on an idle turn after destruction.
 */
#include "web/WebKitEngine.h"

#include "foundation/Json.h"
#include "web/PageScripts.h"
#include "web/WebKitBackend.h"
#include "web/WebProcessWatchdog.h"

#include <fmt/format.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tk::web {

namespace {

// Values outside the switch are treated as Other.
WebViewNavigationType toNavigationType(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WebViewNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WebViewNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WebViewNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WebViewNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WebViewNavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER: return WebViewNavigationType::Other;
    }
    return WebViewNavigationType::Other;
}

// A null error counts as a network failure. Policy errors mean the content cannot be shown, except
// a restricted port, which counts as a network failure; a GIO cancel counts as Cancelled.
WebError::Kind errorKind(const GError* error)
{
    if (!error)
        return WebError::Kind::Network;
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED: return WebError::Kind::Cancelled;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return WebError::Kind::UnsupportedScheme;
        default: return WebError::Kind::Network;
        }
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        if (error->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT)
            return WebError::Kind::Network;
        return WebError::Kind::CannotShow;
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return WebError::Kind::Cancelled;
    return WebError::Kind::Network;
}

// Reasons outside the switch count as a crash.
WebContentTermination toTermination(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return WebContentTermination::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return WebContentTermination::ExceededMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return WebContentTermination::TerminatedByApp;
    }
    return WebContentTermination::Crashed;
}

// The address as WebKit writes it in the navigations it asks about.
std::string canonicalURI(const std::string& url)
{
    WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
    const char* uri = webkit_uri_request_get_uri(request);
    // Falls back to the input when WebKit gives no URI.
    std::string canonical = uri ? uri : url;
    g_object_unref(request);
    return canonical;
}

// A missing, non-numeric, NaN or infinite member yields the fallback, so a malformed field reads
// as its default.
double number(const Json& object, const char* key, double fallback)
{
    const Json* value = member(object, key);
    if (!value || !value->is_number())
        return fallback;
    double d = value->get<double>();
    return std::isfinite(d) ? d : fallback;
}

// The status of an answer to the page itself (the main frame's document)
// over HTTP that is not a success; 0 for every other answer (frames,
// resources, documents of other schemes).
int httpErrorStatus(WebKitResponsePolicyDecision* decision)
{
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision))
        return 0;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    if (!uri || (!g_str_has_prefix(uri, "http://") && !g_str_has_prefix(uri, "https://")))
        return 0;
    const guint status = webkit_uri_response_get_status_code(response);
    if (status >= 200 && status <= 299)
        return 0;
    // Any status outside 200–299 is an error; 404 passes through, while 0 or 1200 becomes 599.
    return status == 0 || status > 999 ? 599 : static_cast<int>(status);
}

// Heap box handed to WebKit as user data; scriptFinished takes ownership back and frees it.
struct PendingScript {
    std::function<void(std::string)> completion;
};

void scriptFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::string text;
    // A cancel drops the completion without calling it; any other error calls it with an empty
    // string, as undefined and null results do.
    if (error) {
        // Cancelled: the engine has gone, and its web view with it.
        bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        if (cancelled)
            return;
    } else if (value) {
        if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            char* s = jsc_value_to_string(value);
            text = s ? s : "";
            g_free(s);
        }
        g_object_unref(value);
    }
    if (pending->completion)
        pending->completion(std::move(text));
}

// Idle callback for the destructor's deferred unref; G_SOURCE_REMOVE makes it run once.
gboolean unrefLater(gpointer object)
{
    g_object_unref(object);
    return G_SOURCE_REMOVE;
}

// The text-size script goes in the page's world at document start and the observer in kScriptWorld
// at document end, both in the top frame only. The handler is registered in that world, and
// documentMessage listens to it.
WebKitUserContentManager* makeContentManager()
{
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* textSize = webkit_user_script_new(PageScripts::textSizeAdjust(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, textSize);
    webkit_user_script_unref(textSize);
    WebKitUserScript* observer = webkit_user_script_new_for_world(
        PageScripts::documentObserver(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        kScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, observer);
    webkit_user_script_unref(observer);
    webkit_user_content_manager_register_script_message_handler(content, kDocumentHandler, kScriptWorld);
    return content;
}

} // namespace

// WebKit emits these on the main context. A client call may end the engine
// (its web view dies with the delegate's screen): after one, a handler
// touches the engine only when `alive` says it still stands.
struct WebKitEngine::Signals {
    // Handles response decisions (HTTP error status, unsupported MIME type), navigation actions
    // (client approval) and new-window requests (ignored, then perhaps loaded in place). Every
    // path returns TRUE, so WebKit keeps the decision made here.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data)
    {
        auto* self = static_cast<WebKitEngine*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // The page itself answered with an HTTP error: the server's error
            // page is no page to show (nor to store), so the load fails with
            // the status and the page on show stays.
            if (int status = httpErrorStatus(response)) {
                // Held until loadFailed turns the ignored response into an HTTPStatus error; the
                // next load start clears it.
                self->httpStatus_ = status;
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            // What cannot be shown is not downloaded either: the load fails.
            if (webkit_response_policy_decision_is_mime_type_supported(response))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string url = uri ? uri : "";
        WebViewNavigationType kind = toNavigationType(webkit_navigation_action_get_navigation_type(action));

        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            // A URL already approved through the new-window path is used without asking again;
            // clearing the mark lets only that one navigation pass.
            if (!self->approvedURL_.empty() && self->approvedURL_ == url) {
                self->approvedURL_.clear();
                webkit_policy_decision_use(decision);
                return TRUE;
            }
            const WebNavigationInitiator initiator = self->initiatorOf(action, url, kind);
            // Referenced across the client call, which may end the engine and its web view, so the
            // decision stays valid for use or ignore.
            g_object_ref(decision);
            bool allowed = self->client_.engineShouldNavigate(url, kind, initiator);
            if (allowed)
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            g_object_unref(decision);
            return TRUE;
        }

        // A new window (target="_blank", window.open): there are no windows
        // here, so an allowed one loads in place.
        webkit_policy_decision_ignore(decision);
        // Checked after the client call because that call can destroy this engine, and
        // loadApproved would then touch a dead object.
        std::weak_ptr<char> alive = self->alive_;
        bool allowed = self->client_.engineShouldNavigate(url, kind, self->initiatorOf(action, url, kind));
        if (allowed && !alive.expired())
            self->loadApproved(url);
        return TRUE;
    }

    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<WebKitEngine*>(data);
        switch (event) {
        // Resets the per-load state and marks a first document report as pending.
        case WEBKIT_LOAD_STARTED: {
            self->failed_ = false;
            self->httpStatus_ = 0;
            self->committed_ = false;
            self->documentPending_ = true;
            const char* uri = webkit_web_view_get_uri(view);
            self->client_.engineDidStartLoad(uri ? uri : "");
            break;
        }
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED: {
            // Scrolls sent before the new document came went to the old one.
            self->sequenceAtCommit_ = self->lastSentSequence_;
            self->committed_ = true;
            // Zoom returns to 1, so a first report carrying a different text zoom triggers
            // setZoom.
            self->setZoom(1);
            // A page back from the back-forward cache runs no document-end
            // script again: it reports its size and text zoom when asked.
            self->requestReport();
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            self->documentPending_ = false;
            self->requestReport();
            // A failed load has already told the client through loadFailed, so no finish is
            // reported.
            if (!self->failed_)
                self->client_.engineDidFinishLoad();
            break;
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
    {
        auto* self = static_cast<WebKitEngine*>(data);
        self->failed_ = true;
        self->documentPending_ = false;
        WebError failure{errorKind(error), uri ? uri : "", error ? error->message : ""};
        // A held HTTP status replaces the kind and message unless the load was cancelled. Example:
        // a 404 main document fails as HTTPStatus, status 404, 'the server answered 404'.
        if (self->httpStatus_ != 0 && failure.kind != WebError::Kind::Cancelled) {
            failure.kind = WebError::Kind::HTTPStatus;
            failure.statusCode = self->httpStatus_;
            failure.message = "the server answered " + std::to_string(self->httpStatus_);
        }
        self->httpStatus_ = 0;
        self->client_.engineDidFailLoad(failure);
        // Handled: WebKit shows no error page, so the page on show stays.
        return TRUE;
    }

    static void webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        auto* self = static_cast<WebKitEngine*>(data);
        self->documentPending_ = false;
        // Drops the recorded app navigation, so a later navigation to that URL is not labelled
        // App.
        self->apiNavigation_.reset();
        self->client_.engineWebContentProcessDidTerminate(toTermination(reason));
    }

    static void documentMessage(WebKitUserContentManager*, JSCValue* value, gpointer data)
    {
        auto* self = static_cast<WebKitEngine*>(data);
        if (!jsc_value_is_string(value))
            return;
        char* text = jsc_value_to_string(value);
        std::optional<Json> json = parseJson(text ? text : "");
        g_free(text);
        if (!json || !json->is_object())
            return;
        // Negative sizes clamp to 0, and zoom to the range 0.25–5.0.
        Size size{std::max(0.0, number(*json, "w", 0)), std::max(0.0, number(*json, "h", 0))};
        Point offset{number(*json, "x", 0), number(*json, "y", 0)};
        double sequence = number(*json, "s", 0);
        double zoom = std::clamp(number(*json, "z", 1), 0.25, 5.0);
        // A changed zoom is applied and a fresh report requested, without telling the client; the
        // next report, measured at the new zoom, goes through.
        if (std::abs(zoom - self->zoom_) > 1e-9) {
            // The text grows or shrinks: the size in this report is stale.
            self->setZoom(zoom);
            self->requestReport();
            return;
        }
        // Both flags hold only between commit and the first report before finish, so
        // engineDidReceiveDocument fires at most once per load.
        if (self->committed_ && self->documentPending_) {
            // The first report of the new document: it has been read whole.
            self->documentPending_ = false;
            std::weak_ptr<char> alive = self->alive_;
            self->client_.engineDidReceiveDocument();
            if (alive.expired())
                return;
        }
        // Sequences outside (0, 4e9) read as 0. Example: s = 7 with sequenceAtCommit_ = 9 reports
        // 9, because scrolls up to 9 went to the old document.
        unsigned applied = sequence > 0 && sequence < 4e9 ? static_cast<unsigned>(sequence) : 0;
        self->client_.engineDocumentDidChange(size, offset, std::max(applied, self->sequenceAtCommit_));
    }
};

// Sets text-only zoom, so setZoom scales text rather than the whole page. It also gives the view a
// transparent background, connects every signal with this as data, and registers in liveEngines.
WebKitEngine::WebKitEngine(Client& client)
    : client_(client)
    , content_(makeContentManager())
    , cancellable_(g_cancellable_new())
{
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_zoom_text_only(settings, TRUE);
    webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sharedWebContext(), "network-session",
                                            sharedNetworkSession(), "user-content-manager", content_, "settings",
                                            settings, nullptr));
    g_object_unref(settings);
    // Sinks the floating reference, so the engine owns the view until the destructor's deferred
    // unref.
    g_object_ref_sink(webView_);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(webView_, &clear);

    g_signal_connect(webView_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
    g_signal_connect(webView_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
    g_signal_connect(webView_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
    g_signal_connect(webView_, "web-process-terminated", G_CALLBACK(Signals::webProcessTerminated), this);
    std::string message = std::string("script-message-received::") + kDocumentHandler;
    g_signal_connect(content_, message.c_str(), G_CALLBACK(Signals::documentMessage), this);
    liveEngines().push_back(this);
    watchWebProcesses();
}

// Leaves liveEngines first, so setNativeWidgetHooks can no longer attach it, and detaches the
// widget if a view was attached. Disconnecting the handlers that carry this as data keeps signals
// from reaching the dead engine. Cancelling ends pending evaluations, whose callbacks then drop
// their completions.
WebKitEngine::~WebKitEngine()
{
    std::erase(liveEngines(), this);
    if (view_ && nativeWidgetHooks().detach)
        nativeWidgetHooks().detach(widget());
    g_signal_handlers_disconnect_by_data(webView_, this);
    g_signal_handlers_disconnect_by_data(content_, this);
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    webkit_web_view_stop_loading(webView_);
    // WebKit may be emitting one of our signals right now: the view goes on
    // a later turn.
    g_idle_add(unrefLater, webView_);
    g_object_unref(content_);
}

GtkWidget* WebKitEngine::widget() const
{
    return GTK_WIDGET(webView_);
}

void WebKitEngine::load(const URLRequest& request)
{
    WebKitURIRequest* uriRequest = webkit_uri_request_new(request.url.c_str());
    // Only a cache-bypassing request gets the no-cache headers; other policies send it unchanged.
    if (request.cachePolicy == URLRequest::CachePolicy::ReloadIgnoringLocalCacheData) {
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest)) {
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
            soup_message_headers_replace(headers, "Pragma", "no-cache");
        }
    }
    const char* uri = webkit_uri_request_get_uri(uriRequest);
    // Records the URI as WebKit normalised it, so initiatorOf can match the navigation action
    // exactly and label it App.
    apiNavigation_ = ApiNavigation{uri ? uri : request.url, WebViewNavigationType::Other};
    webkit_web_view_load_request(webView_, uriRequest);
    g_object_unref(uriRequest);
}

void WebKitEngine::loadHTML(const std::string& html, const std::optional<std::string>& baseURL)
{
    // Without a base URL the page loads as about:blank, which is the URL recorded for the match.
    apiNavigation_ = ApiNavigation{baseURL ? canonicalURI(*baseURL) : "about:blank", WebViewNavigationType::Other};
    webkit_web_view_load_html(webView_, html.c_str(), baseURL ? baseURL->c_str() : nullptr);
}

// Marks the URL so that the navigation action it raises skips the client, which approved it in the
// new-window path.
void WebKitEngine::loadApproved(const std::string& url)
{
    approvedURL_ = url;
    webkit_web_view_load_uri(webView_, url.c_str());
}

void WebKitEngine::stopLoading()
{
    webkit_web_view_stop_loading(webView_);
}

bool WebKitEngine::canGoBack() const
{
    return webkit_web_view_can_go_back(webView_);
}

void WebKitEngine::goBack()
{
    // Records the back item's URI as BackForward; with no back item nothing is recorded, and
    // go_back still runs.
    WebKitBackForwardListItem* item =
        webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(webView_));
    const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
    if (uri)
        apiNavigation_ = ApiNavigation{uri, WebViewNavigationType::BackForward};
    webkit_web_view_go_back(webView_);
}

WebNavigationInitiator WebKitEngine::initiatorOf(WebKitNavigationAction* action, const std::string& url,
                                                 WebViewNavigationType type)
{
    // A user gesture beats a redirect, and a redirect beats an API match; anything else is Page. A
    // match consumes apiNavigation_, so only the first navigation to that URL counts as the app's.
    WebNavigationInitiator initiator = WebNavigationInitiator::Page;
    if (webkit_navigation_action_is_user_gesture(action)) {
        initiator = WebNavigationInitiator::User;
    } else if (webkit_navigation_action_is_redirect(action)) {
        // A redirect goes on with the navigation it redirects.
        initiator = lastInitiator_;
    } else if (apiNavigation_ && apiNavigation_->url == url && apiNavigation_->type == type) {
        initiator = WebNavigationInitiator::App;
        apiNavigation_.reset();
    }
    lastInitiator_ = initiator;
    return initiator;
}

void WebKitEngine::evaluate(const std::string& script, std::function<void(std::string)> completion)
{
    auto pending = std::make_unique<PendingScript>(PendingScript{std::move(completion)});
    // Runs in the page's world with the engine's cancellable, so the destructor's cancel ends
    // pending calls.
    webkit_web_view_evaluate_javascript(webView_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        cancellable_, scriptFinished, pending.release());
}

void WebKitEngine::runInOwnWorld(const std::string& script)
{
    // No callback and no cancellable; it runs in kScriptWorld, where the observer's
    // window.__tkWebView lives.
    webkit_web_view_evaluate_javascript(webView_, script.c_str(), static_cast<gssize>(script.size()), kScriptWorld,
                                        nullptr, nullptr, nullptr, nullptr);
}

void WebKitEngine::requestReport()
{
    // The guard makes this harmless before the observer script has run.
    runInOwnWorld("window.__tkWebView && window.__tkWebView.report(true);");
}

void WebKitEngine::setViewportSize(Size size)
{
    GtkWidget* w = widget();
    // Once the host has parented the widget, GTK allocates it.
    if (!gtk_widget_get_parent(w)) {
        // Example: a size of 320.6 × -5 gives a 321 × 0 allocation.
        GtkAllocation allocation{0, 0, static_cast<int>(std::lround(std::max(0.0, size.width))),
                                 static_cast<int>(std::lround(std::max(0.0, size.height)))};
        gtk_widget_size_allocate(w, &allocation, -1);
    }
    requestReport();
}

void WebKitEngine::scrollTo(Point offset, unsigned sequence)
{
    // Kept for commit, which takes it as the last sequence aimed at the outgoing document.
    lastSentSequence_ = sequence;
    // scrolled stores the sequence in the page and posts a forced report, so the client learns
    // which scroll the offset reflects.
    runInOwnWorld(fmt::format("window.scrollTo({}, {}); window.__tkWebView && window.__tkWebView.scrolled({});",
                              offset.x, offset.y, sequence));
}

void WebKitEngine::setBottomInset(double inset)
{
    // Every user style sheet is removed, so the inset sheet is the only one left; a zero or
    // negative inset leaves none.
    webkit_user_content_manager_remove_all_style_sheets(content_);
    if (inset > 0) {
        // Room after everything in the document, outside its markup.
        std::string css = fmt::format("html::after{{content:\"\" !important;display:block !important;"
                                      "height:{}px !important;margin:0 !important;padding:0 !important;"
                                      "border:0 !important;float:none !important;position:static !important}}",
                                      inset);
        WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(content_, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    // The observer subtracts the html::after height again, so the reported height excludes the
    // inset.
    requestReport();
}

void WebKitEngine::attachToView(const View& view)
{
    view_ = &view;
    // Hooks set later reach this engine through setNativeWidgetHooks, which walks liveEngines for
    // engines with a view.
    if (nativeWidgetHooks().attach)
        nativeWidgetHooks().attach(view, widget());
}

void WebKitEngine::setZoom(double zoom)
{
    // Differences of 1e-9 or less make no WebKit call; with text-only zoom the level scales text.
    if (std::abs(zoom - zoom_) <= 1e-9)
        return;
    zoom_ = zoom;
    webkit_web_view_set_zoom_level(webView_, zoom);
}

} // namespace tk::web
