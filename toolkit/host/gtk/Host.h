#pragma once

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "host/Automation.h"
#include "host/HostOptions.h"
#include "ui/Application.h"

#include <functional>
#include <memory>
#include <string>

namespace tk::host {

class AutomationServer;
class HostWindow;

// Runs the app on the desktop as HostOptions say: applies the settings, data
// folder and screen, opens the window (unless headless), serves automation
// commands, takes the start-up screenshot, and runs the application until it
// terminates.
//
// The application's state follows the host: closing the window, SIGINT or
// SIGTERM, the end of automation input and the automation's "terminate"
// terminate it (willTerminate, then the loop ends); "background",
// "foreground" and "expire-background" move it through tk::Application.
//
// The start-up screenshot is taken once the application has launched, the
// ready condition holds (the app's own "first content is on screen"; by
// default nothing) and Idle reports idle, all continuously for settleTime;
// then the application terminates. Waiting longer than startupTimeout fails
// the run (exit status 1) with what kept the app busy.
class Host {
public:
    static constexpr Seconds settleTime = 0.2;
    static constexpr Seconds startupTimeout = 60;

    explicit Host(HostOptions options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Sets the environment GTK reads for these options (its scale, no
    // accessibility bus without a session bus). Call it before any thread of
    // the process starts: the C library's setenv is not safe against a
    // getenv on another thread (fontconfig reads the environment).
    static void prepareEnvironment(const HostOptions& options);

    // Applies the options, opens the window and starts the automation
    // transports. False with `error` set when one of them cannot be done.
    bool start(std::string& error);

    void setReadyCondition(std::function<bool()> ready) { ready_ = std::move(ready); }
    // Who receives "push" payloads; by default the application delegate
    // (Application::deliverRemoteNotification).
    void setPushHandler(std::function<void(const Json&)> handler) { pushHandler_ = std::move(handler); }

    // Runs the application until it terminates; returns the exit status.
    int run(int argc, char** argv, Application::DelegateFactory factory);

    Automation& automation() { return *automation_; }
    HostWindow* window() { return window_.get(); }
    const HostOptions& options() const { return options_; }

private:
    void startScreenshotWatch();
    static int onScreenshotPoll(void* self);
    static int onLaunchPoll(void* self);
    bool pollScreenshot();
    void fail(const std::string& message);
    void watchFirstContent();
    void checkFirstContent(bool painted);
    void firstContentPainted();

    HostOptions options_;
    std::unique_ptr<Automation> automation_;
    std::unique_ptr<AutomationServer> server_;
    std::unique_ptr<HostWindow> window_;
    std::function<bool()> ready_;
    std::function<void(const Json&)> pushHandler_;
    unsigned screenshotSource_ = 0;
    unsigned launchWatch_ = 0;
    unsigned headlessFrame_ = 0; // a pending off-screen frame (--first-content-exit, headless)
    bool firstContentStamped_ = false;
    unsigned signalSources_[2] = {0, 0};
    double watchStarted_ = 0;
    double readySince_ = -1;
    int exitStatus_ = 0;
};

} // namespace tk::host
