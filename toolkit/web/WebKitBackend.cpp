#include "web/WebKitBackend.h"

#include "foundation/Paths.h"
#include "ui/WebView.h"
#include "web/WebKitEngine.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>

namespace tk::web {

namespace {

// Never destroyed, like the engines' list below: an engine held by a static
// is destroyed at exit and still reads the hooks then.
NativeWidgetHooks& hooks()
{
    static auto* h = new NativeWidgetHooks;
    return *h;
}

void cachesCleared(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
    GError* error = nullptr;
    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
    if (error)
        g_error_free(error);
    if (*done)
        (*done)();
}

void clearCaches(std::function<void()> done)
{
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(sharedNetworkSession());
    auto pending = std::make_unique<std::function<void()>>(std::move(done));
    webkit_website_data_manager_clear(
        manager, static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE),
        0, nullptr, cachesCleared, pending.release());
}

} // namespace

bool installWebKitEngine(std::string* error)
{
    if (!gtk_is_initialized() && !gtk_init_check()) {
        if (error)
            *error = "GTK cannot start: no display (set DISPLAY, or run under xvfb-run -a)";
        return false;
    }
    WebEngine::install({[](WebEngine::Client& client) { return std::make_unique<WebKitEngine>(client); }, clearCaches});
    return true;
}

void setNativeWidgetHooks(NativeWidgetHooks newHooks)
{
    hooks() = std::move(newHooks);
    if (!hooks().attach)
        return;
    for (WebKitEngine* engine : liveEngines())
        if (engine->view())
            hooks().attach(*engine->view(), engine->widget());
}

const NativeWidgetHooks& nativeWidgetHooks()
{
    return hooks();
}

GtkWidget* nativeWidget(WebView& webView)
{
    auto* engine = dynamic_cast<WebKitEngine*>(webView.engine());
    return engine ? engine->widget() : nullptr;
}

WebKitNetworkSession* sharedNetworkSession()
{
    // Lives as long as the process: web processes outlive any one view.
    static WebKitNetworkSession* session = webkit_network_session_new(
        (Paths::dataFolder() + "/Library/WebKit").c_str(), (Paths::caches() + "/WebKit").c_str());
    return session;
}

WebKitWebContext* sharedWebContext()
{
    static WebKitWebContext* context = [] {
        WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(settings, webProcessMemoryLimitMB);
        // Killed at the limit itself, once releasing memory has not brought
        // it back under (0, WebKit's default, never kills).
        webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
        webkit_memory_pressure_settings_set_poll_interval(settings, webProcessMemoryPollSeconds);
        auto* made =
            WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
        webkit_memory_pressure_settings_free(settings);
        return made;
    }();
    return context;
}

std::vector<WebKitEngine*>& liveEngines()
{
    // Never destroyed: engines owned by statics erase themselves from it
    // during static destruction at exit, in an order nothing here controls.
    static auto* engines = new std::vector<WebKitEngine*>;
    return *engines;
}

} // namespace tk::web
