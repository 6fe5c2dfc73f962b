// The news reader on the desktop: the app's delegate run by the host (window,
// automation, screenshots). `newsreader --help` lists the options.
#include "app/AppEntry.h"
#include "foundation/Log.h"
#include "host/HostOptions.h"
#include "host/Idle.h"
#include "host/gtk/Host.h"
#include "host/gtk/NativeOverlays.h"
#include "foundation/Settings.h"
#include "platform/HttpClient.h"
#include "platform/ImageLoader.h"
#include "platform/RemoteNotificationService.h"
#include "ui/FontWarmUp.h"
#include "ui/WebEngine.h"
#include "ui/WebEngineModule.h"
#include "web/WebKitBackend.h" // the module's hooks: a plain struct, nothing linked

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    tk::host::HostOptions options;
    std::string error;
    if (!tk::host::HostOptions::parse(argc, argv, options, error)) {
        std::fprintf(stderr, "newsreader: %s\n%s", error.c_str(), tk::host::HostOptions::usage(argv[0]).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(tk::host::HostOptions::usage(argv[0]).c_str(), stdout);
        return 0;
    }

    // Every change of the environment comes before the first thread.
    tk::host::Host::prepareEnvironment(options);

    // The fonts load on a thread of their own while the host starts GTK:
    // those of the first screen (the channel bar's, the list rows' titles and
    // comment counts, the banner's caption) and the text views'.
    tk::FontWarmUp::start({tk::Font::systemFont(15), tk::Font::boldSystemFont(18), tk::Font::boldSystemFont(16),
                           tk::Font::systemFont(13), tk::Font::systemFont(16), tk::Font::systemFont(12)});

    tk::host::Host host(options);
    if (!host.start(error)) {
        std::fprintf(stderr, "newsreader: %s\n", error.c_str());
        return 1;
    }
    // Web views run on WebKit (headless too, given a display), loaded when
    // the first web view needs it; in a window the overlays place each
    // engine's widget at its view's frame.
    tk::WebEngine::setLoader([] {
        static const tk::web::NativeWidgetHooks hooks{[](const tk::View& view, GtkWidget* widget) {
                                                          if (auto* overlays = tk::host::NativeOverlays::current())
                                                              overlays->attach(view, widget);
                                                      },
                                                      [](GtkWidget* widget) {
                                                          if (auto* overlays = tk::host::NativeOverlays::current())
                                                              overlays->detach(widget);
                                                      }};
        std::string error;
        if (!tk::WebEngineModule::load(tk::WebEngineModule::besideProgram(tk::WebEngineModule::fileName), &hooks,
                                       error))
            tk::log("web views have no engine: " + error);
    });
    // The platform's push service: the site's stand-in, over a connection of its own.
    std::unique_ptr<RemoteNotificationService> pushService;
    if (!tk::Settings::shared().pushBase.empty()) {
        pushService = std::make_unique<RemoteNotificationService>(tk::Settings::shared().pushBase);
        pushService->install();
    }
    tk::host::Idle::setBusyProbe("http", [] { return HttpClient::shared().requestsInFlight() > 0; });
    tk::host::Idle::setBusyProbe("images", [] { return ImageLoader::shared().decodesInFlight() > 0; });
    host.setReadyCondition([] { return appStartupComplete(); });
    return host.run(argc, argv, [] { return makeAppDelegate(); });
}
