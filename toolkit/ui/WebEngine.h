#pragma once

#include "ui/Geometry.h"
#include "ui/URLRequest.h"
#include "ui/WebError.h"
#include "ui/WebViewDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tk {

class View;

// The web engine behind a WebView: loading, navigation, scripts and the
// page's geometry. The toolkit holds no engine of its own; a backend (the
// WebKitGTK one, toolkit/web) installs a factory at start, so the toolkit and
// the headless unit tests need no web engine. WebView keeps the rules
// (delegate, time-outs, unsupported schemes, answer order); an engine only
// carries out and reports, on the main thread, never from inside a call made
// on it.
class WebEngine {
public:
    // What an engine reports to its web view.
    class Client {
    public:
        virtual ~Client() = default;
        // Every navigation the engine is about to make; false: it makes none.
        virtual bool engineShouldNavigate(const std::string& url, WebViewNavigationType type,
                                          WebNavigationInitiator initiator) = 0;
        // The page's provisional start, with the address it loads.
        virtual void engineDidStartLoad(const std::string& url) = 0;
        // The page's own document has been read whole (its pictures and
        // other resources may still be loading).
        virtual void engineDidReceiveDocument() = 0;
        virtual void engineDidFinishLoad() = 0;
        virtual void engineDidFailLoad(const WebError& error) = 0;
        // The document's size (without the bottom inset) and its scroll
        // position. `scrollSequence` is the last scrollTo() the page had
        // applied when it measured.
        virtual void engineDocumentDidChange(Size contentSize, Point scrollOffset, unsigned scrollSequence) = 0;
        // The process that ran the page has gone; the engine reports nothing
        // more for the load under way.
        virtual void engineWebContentProcessDidTerminate(WebContentTermination reason) = 0;
    };

    virtual ~WebEngine() = default;

    // The navigations that load(), loadHTML() and goBack() start (and their
    // redirects) are asked about with the initiator App.
    virtual void load(const URLRequest& request) = 0;
    // No base address: the document's address is "about:blank".
    virtual void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) = 0;
    // Loads `url` as if the page had navigated there, asking the client
    // nothing more (a new-window link the client allowed).
    virtual void loadApproved(const std::string& url) = 0;
    virtual void stopLoading() = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    // Runs `script` in the page; `completion` gets the result as text ("" for
    // undefined, null, errors and values with no text form). Completions may
    // come in any order; WebView puts them back in call order.
    virtual void evaluate(const std::string& script, std::function<void(std::string)> completion) = 0;

    // The page's viewport: the web view's size in points.
    virtual void setViewportSize(Size size) = 0;
    // Scrolls the page; the page reports back with this sequence number.
    virtual void scrollTo(Point offset, unsigned sequence) = 0;
    // Room under the document that the page can scroll into.
    virtual void setBottomInset(double inset) = 0;

    // Tells the backend which view shows this engine (the host places the
    // engine's native widget at that view's window frame).
    virtual void attachToView(const View& view) = 0;

    // The installed backend; one per process.
    struct Backend {
        std::function<std::unique_ptr<WebEngine>(Client& client)> create;
        // Empties the engine's caches of web answers (memory and disk);
        // `done` runs when they are gone (may be empty).
        std::function<void(std::function<void()> done)> clearCaches;
    };
    static void install(Backend backend);
    // Forgets the installed backend and a loader not yet run.
    static void uninstall();
    // The backend; when none is installed and a loader is set, the loader
    // runs first (once: it installs the backend, or leaves none and says why
    // in its own way). Null when there is no backend.
    static const Backend* installed();
    // A backend installed when it is first needed: a process that never
    // makes a web view (nor clears the engine's caches) never loads the
    // engine. Replaces a loader not yet run.
    static void setLoader(std::function<void()> loader);
};

} // namespace tk
