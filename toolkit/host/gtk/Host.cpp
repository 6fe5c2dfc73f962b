#include "host/gtk/Host.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "host/AutomationServer.h"
#include "host/Idle.h"
#include "host/Screenshot.h"
#include "host/gtk/HostWindow.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <glib.h>

#include <cmath>
#include <csignal>
#include <memory>
#include <cstdio>

namespace tk::host {

namespace {

double monotonicSeconds()
{
    return static_cast<double>(g_get_monotonic_time()) / 1e6;
}

// Closing the window (or a signal) ends the app; a second one while the app
// still finishes its termination (Application::terminationGrace) ends the loop
// at once.
void terminateApplication()
{
    auto& app = Application::shared();
    if (app.isTerminated())
        RunLoop::main().quit();
    else
        app.terminate();
}

// The end of the automation input ends the app too, but it is no second
// request: a termination under way runs on. That includes a "terminate" just
// before it whose hook has not run yet: a peer that closes its end right after
// the reply can have the end of input read first, and the hook would then
// find the app terminated and take itself for a second request, ending the
// loop at once (cutting short the work willTerminate started).
void terminateAtEndOfInput(const Automation& automation)
{
    auto& app = Application::shared();
    if (!app.isTerminated() && !automation.isTerminateRequested())
        app.terminate();
}

// What the desktop does with a URL the app opens: a web page goes to the
// desktop's browser; the phone's own addresses (its settings pages) have
// nothing to open them here and are only logged.
bool openURLOnDesktop(const std::string& url)
{
    if (!g_str_has_prefix(url.c_str(), "http://") && !g_str_has_prefix(url.c_str(), "https://")) {
        log("host: nothing on this desktop opens " + url);
        return false;
    }
    auto* copy = new std::string(url);
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::string> opened(static_cast<std::string*>(data));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error))
                log("host: opened " + *opened + " in the browser");
            else
                log("host: no browser opened " + *opened + ": " + (error ? error->message : "unknown error"));
            g_clear_error(&error);
        },
        copy);
    return true;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

} // namespace

Host::Host(HostOptions options)
    : options_(std::move(options))
{
    Automation::Hooks hooks;
    hooks.background = [] { Application::shared().enterBackground(); };
    hooks.foreground = [] { Application::shared().becomeActive(); };
    hooks.expireBackground = [] { Application::shared().expireBackgroundTasks(); };
    hooks.terminate = [] { terminateApplication(); };
    hooks.push = [this](const Json& payload) {
        if (pushHandler_)
            pushHandler_(payload);
        else
            Application::shared().deliverRemoteNotification(payload);
    };
    Automation::Options automationOptions;
    automationOptions.screenshotScale = options_.screenshotScale();
    automation_ = std::make_unique<Automation>(std::move(hooks), automationOptions);
}

Host::~Host()
{
    if (screenshotSource_)
        g_source_remove(screenshotSource_);
    if (launchWatch_)
        g_source_remove(launchWatch_);
    if (headlessFrame_)
        g_source_remove(headlessFrame_);
    if (options_.firstContentExit && options_.headless)
        View::setDisplayInvalidationHandler(nullptr);
    for (unsigned id : signalSources_)
        if (id)
            g_source_remove(id);
    server_.reset();
    window_.reset();
}

void Host::prepareEnvironment(const HostOptions& options)
{
    if (options.headless)
        return;
    if (options.scale && !g_getenv("GDK_SCALE")) {
        // GTK's scale factor is a whole number.
        std::string scale = std::to_string(std::max(1L, std::lround(*options.scale)));
        g_setenv("GDK_SCALE", scale.c_str(), TRUE);
    }
    // With no session bus there is no accessibility bus either; without
    // this GTK warns about it at every start.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS") && !g_getenv("GTK_A11Y"))
        g_setenv("GTK_A11Y", "none", TRUE);
}

bool Host::start(std::string& error)
{
    // A reader of our standard output that goes away must not kill the app.
    std::signal(SIGPIPE, SIG_IGN);

    if (options_.settingsFile) {
        if (!Settings::load(*options_.settingsFile)) {
            error = "cannot read the settings file " + *options_.settingsFile;
            return false;
        }
    } else if (!Settings::load()) {
        log("host: no settings file found; using the built-in defaults");
    }
    if (options_.dataFolder) {
        if (!makeFolders(*options_.dataFolder)) {
            error = "cannot create the data folder " + *options_.dataFolder;
            return false;
        }
        Paths::setDataFolder(*options_.dataFolder);
    }
    if (options_.size)
        Screen::setSizeOverride(*options_.size);
    if (options_.scale)
        Screen::setScale(*options_.scale);

    if (!options_.headless) {
        if (!HostWindow::initializeGtk(error))
            return false;
        window_ = std::make_unique<HostWindow>("News reader");
        Application::shared().setOpenURLHandler(&openURLOnDesktop);
        window_->setCloseHandler([] { terminateApplication(); });
        window_->present();
    }

    server_ = std::make_unique<AutomationServer>(*automation_);
    if (options_.automationSocket && !server_->listen(*options_.automationSocket, error))
        return false;
    if (options_.automationOnStandardInput)
        server_->readStandardInput([this] { terminateAtEndOfInput(*automation_); });

    auto onSignal = +[](gpointer) -> gboolean {
        terminateApplication();
        return G_SOURCE_CONTINUE;
    };
    signalSources_[0] = g_unix_signal_add(SIGINT, onSignal, nullptr);
    signalSources_[1] = g_unix_signal_add(SIGTERM, onSignal, nullptr);

    if (options_.screenshotFile)
        startScreenshotWatch();
    if (options_.firstContentExit)
        watchFirstContent();
    return true;
}

// Launch timing: the first frame that shows the app's first content. In a
// window that is the first frame GTK hands to the display once the ready
// condition holds; headless, where nothing is shown, every change of the
// tree is answered (coalesced) with one frame rendered off screen at the
// screenshot scale, and the first one drawn with the condition holding counts.
void Host::watchFirstContent()
{
    if (window_) {
        window_->setFramePaintedHandler([this] { checkFirstContent(true); });
        return;
    }
    View::setDisplayInvalidationHandler([this] {
        if (headlessFrame_ || firstContentStamped_)
            return;
        headlessFrame_ = g_idle_add_full(
            G_PRIORITY_HIGH_IDLE + 20,
            +[](gpointer data) -> gboolean {
                auto* host = static_cast<Host*>(data);
                host->headlessFrame_ = 0;
                host->checkFirstContent(false);
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    });
}

void Host::checkFirstContent(bool painted)
{
    if (firstContentStamped_ || !Application::shared().isLaunched() || (ready_ && !ready_()))
        return;
    if (!painted) {
        Window* window = Automation::targetWindow();
        if (!window)
            return;
        window->layoutIfNeeded();
        CairoSurfacePtr frame = Screenshot::render(*window, options_.screenshotScale());
        if (!frame)
            return;
    }
    firstContentPainted();
}

void Host::firstContentPainted()
{
    firstContentStamped_ = true;
    std::printf("first-content %lld\n", static_cast<long long>(g_get_monotonic_time()));
    std::fflush(stdout);
    terminateApplication();
}

int Host::run(int argc, char** argv, Application::DelegateFactory factory)
{
    // runApplication launches on the loop's first turn; automation commands
    // wait until then, so that they find the app's window.
    automation_->setHeld(true);
    launchWatch_ = g_timeout_add(10, &Host::onLaunchPoll, this);
    int status = runApplication(argc, argv, std::move(factory));
    return exitStatus_ != 0 ? exitStatus_ : status;
}

int Host::onLaunchPoll(void* self)
{
    auto* host = static_cast<Host*>(self);
    auto& app = Application::shared();
    if (!app.isLaunched() && !app.isTerminated())
        return G_SOURCE_CONTINUE;
    host->launchWatch_ = 0;
    host->automation_->setHeld(false);
    if (host->options_.firstContentExit && !host->window_)
        host->checkFirstContent(false);
    return G_SOURCE_REMOVE;
}

void Host::startScreenshotWatch()
{
    watchStarted_ = monotonicSeconds();
    screenshotSource_ = g_timeout_add(50, &Host::onScreenshotPoll, this);
}

int Host::onScreenshotPoll(void* self)
{
    auto* host = static_cast<Host*>(self);
    if (host->pollScreenshot())
        return G_SOURCE_CONTINUE;
    host->screenshotSource_ = 0;
    return G_SOURCE_REMOVE;
}

bool Host::pollScreenshot()
{
    double now = monotonicSeconds();
    auto& app = Application::shared();
    std::vector<std::string> busy = Idle::busyReasons();
    if (!app.isLaunched())
        busy.insert(busy.begin(), "not launched");
    else if (ready_ && !ready_())
        busy.insert(busy.begin(), "first content not on screen");
    if (!busy.empty()) {
        readySince_ = -1;
        if (now - watchStarted_ > startupTimeout) {
            fail("screenshot: the app did not settle within " + formatNumber(startupTimeout) + " s (" + joined(busy) + ")");
            return false;
        }
        return true;
    }
    if (readySince_ < 0)
        readySince_ = now;
    if (now - readySince_ < settleTime)
        return true;

    Window* window = Automation::targetWindow();
    if (!window) {
        fail("screenshot: the app made no window");
        return false;
    }
    window->layoutIfNeeded();
    // The host lives until the loop has ended, and with it any picture still on its way.
    Screenshot::capture(*window, options_.screenshotScale(), [this](CairoSurfacePtr picture) {
        std::string error = "the window went away";
        if (!picture || !Screenshot::writePng(picture.get(), *options_.screenshotFile, &error)) {
            fail("screenshot: " + error);
            return;
        }
        log("screenshot written to " + *options_.screenshotFile);
        terminateApplication();
    });
    return false;
}

void Host::fail(const std::string& message)
{
    std::fprintf(stderr, "newsreader: %s\n", message.c_str());
    exitStatus_ = 1;
    terminateApplication();
}

} // namespace tk::host
