#pragma once

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tk {
class View;
class WebView;
} // namespace tk

namespace tk::web {

class WebKitEngine;

// Makes every tk::WebView use WebKitGTK 6.0. GTK must be able to start (a
// display; tests run under Xvfb); false, with the reason in `error`, when it
// cannot. Calling it again does no harm.
bool installWebKitEngine(std::string* error = nullptr);

// How the host shows engines: `attach` ties an engine's widget to the web
// view it belongs to (the host places it at that view's window frame and
// allocates it; until then the engine sizes the widget itself), `detach`
// unties it when the engine goes. Engines alive when the hooks are set are
// attached at once. Empty hooks: engines stay unparented.
struct NativeWidgetHooks {
    std::function<void(const View& view, GtkWidget* widget)> attach;
    std::function<void(GtkWidget* widget)> detach;
};
void setNativeWidgetHooks(NativeWidgetHooks hooks);
const NativeWidgetHooks& nativeWidgetHooks();

// The WebKit widget of `webView` (its engine is made if need be); null when
// the WebKit engine is not the one installed.
GtkWidget* nativeWidget(WebView& webView);

// The network session every engine shares: its data under the data folder's
// Library/WebKit, its cache under Library/Caches/WebKit.
WebKitNetworkSession* sharedNetworkSession();

// The web context every engine shares. Each web view's page runs in a web
// process of its own, held to WebKit's memory-pressure limit: past
// webProcessMemoryLimitMB (measured every webProcessMemoryPollSeconds, on
// the page's main thread, so a script that never yields is not measured:
// WebProcessWatchdog.h bounds that one) the process first lets go of its
// caches, and when that is not enough WebKit kills it (the web view reports
// ExceededMemoryLimit).
inline constexpr unsigned webProcessMemoryLimitMB = 400;
inline constexpr double webProcessMemoryPollSeconds = 1;
WebKitWebContext* sharedWebContext();

// The engines alive now; each adds and removes itself.
std::vector<WebKitEngine*>& liveEngines();

} // namespace tk::web
