#pragma once

#include "ui/WebEngine.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _GCancellable GCancellable;
typedef struct _WebKitNavigationAction WebKitNavigationAction;

namespace tk::web {

// One WebKitGTK web view behind a tk::WebView. Unparented it still loads
// and runs scripts (it renders nothing, so the page's scroll and resize
// events do not fire: the document script also measures on DOM changes and
// loads, and the engine asks it to after every change it makes); the host
// parents its widget at the view's window frame (WebKitBackend's hooks).
class WebKitEngine : public WebEngine {
public:
    explicit WebKitEngine(Client& client);
    ~WebKitEngine() override;
    WebKitEngine(const WebKitEngine&) = delete;
    WebKitEngine& operator=(const WebKitEngine&) = delete;

    void load(const URLRequest& request) override;
    void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override;
    void loadApproved(const std::string& url) override;
    void stopLoading() override;
    bool canGoBack() const override;
    void goBack() override;
    void evaluate(const std::string& script, std::function<void(std::string)> completion) override;
    void setViewportSize(Size size) override;
    void scrollTo(Point offset, unsigned sequence) override;
    void setBottomInset(double inset) override;
    void attachToView(const View& view) override;

    GtkWidget* widget() const;
    const View* view() const { return view_; }
    double textZoom() const { return zoom_; }

private:
    struct Signals; // the GLib signal handlers
    friend struct Signals;

    // Who made the navigation that WebKit asks about (see WebEngine::load).
    WebNavigationInitiator initiatorOf(WebKitNavigationAction* action, const std::string& url,
                                       WebViewNavigationType type);
    void runInOwnWorld(const std::string& script);
    void requestReport();
    void setZoom(double zoom);

    Client& client_;
    WebKitWebView* webView_ = nullptr;            // referenced
    WebKitUserContentManager* content_ = nullptr; // referenced
    GCancellable* cancellable_ = nullptr;         // cancels our own script calls at death
    const View* view_ = nullptr;

    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    bool failed_ = false; // the load in progress failed: WebKit's finish after it is not reported
    int httpStatus_ = 0;  // the page's answer was refused for this HTTP error status
    bool committed_ = false;
    bool documentPending_ = false; // from the start until the new document's first report
    std::string approvedURL_;
    // The navigation the last load() / loadHTML() / goBack() asked WebKit
    // for, until WebKit asks about it. A page that navigates to that very
    // address meanwhile is taken for it: it loads what the app asked for.
    struct ApiNavigation {
        std::string url;
        WebViewNavigationType type;
    };
    std::optional<ApiNavigation> apiNavigation_;
    WebNavigationInitiator lastInitiator_ = WebNavigationInitiator::Page;
    unsigned lastSentSequence_ = 0;
    unsigned sequenceAtCommit_ = 0;
    double zoom_ = 1;
};

} // namespace tk::web
