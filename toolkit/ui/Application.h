#pragma once

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "ui/ApplicationDelegate.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tk {

class Timer;
class Window;

enum class ApplicationState { Active, Inactive, Background };

// Kinds of remote notifications the app asks for (a mask).
enum RemoteNotificationType : unsigned { RemoteNotificationBadge = 1, RemoteNotificationSound = 2, RemoteNotificationAlert = 4 };

// The running application: one per process (shared()). It owns the app's
// delegate and tells it about lifecycle and notification events. On this
// machine nothing outside moves the application between states by itself: the
// host (window shown, minimised, closed) and tests call the methods below,
// and each one sends the delegate the callbacks of the way it takes, in order.
//
// States and moves:
//   launch():           (Inactive) didFinishLaunchingWithOptions, then
//                       didBecomeActive (Active). Only the first call acts.
//   resignActive():     Active -> Inactive: willResignActive.
//   enterBackground():  Active -> willResignActive (Inactive) ->
//                       didEnterBackground (Background); from Inactive only
//                       the second step.
//   enterForeground():  Background -> willEnterForeground (Inactive). A
//                       notification opened from the background arrives here.
//   becomeActive():     Background -> (enterForeground) -> didBecomeActive;
//                       Inactive -> didBecomeActive (Active).
//   terminate():        willTerminate once, then the run loop quits: at once
//                       when no background task is open, else as soon as
//                       the last one ends, or when terminationGrace has passed
//                       on the run loop's clock (then the expiry handlers of
//                       the tasks still open run first, as below).
// A move that does not apply from the current state does nothing. The state
// has already changed when the callback of a move runs (applicationState()
// reads Background inside didEnterBackground).
//
// Background tasks: the time allowed in the background is
// Settings::shared().backgroundTime seconds, counted on the run loop's clock
// from entering the background. When it runs out, the expiry handler of every
// task still open runs once, in the order the tasks began; a task that its
// handler does not end stays open (logged). Returning to the foreground stops
// the count; the tasks stay open, and the next stay in the background starts a
// new count. Ending a task that has ended (or an unknown id) does nothing.
//
// Termination: the delegate may begin a background task in willTerminate for
// work that must finish before the process ends (the answers to requests it
// sent), and end it when the work is done. The process gets the platform's
// grace for that, terminationGrace, and no more. A task left open from a stay
// in the background holds termination the same way; no background expiry
// count runs once termination has begun.
class Application {
public:
    static Application& shared();

    // How long termination waits for open background tasks.
    static constexpr Seconds terminationGrace = 5;

    // --- The delegate ---
    // Null before one is set (screens must check).
    ApplicationDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    using DelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;
    // Delegate classes by name, for the program entry (runApplication).
    static void registerDelegateClass(const std::string& name, DelegateFactory factory);
    static DelegateFactory delegateClass(const std::string& name);

    // --- Lifecycle (the host and tests move it) ---
    ApplicationState applicationState() const { return state_; }
    bool isLaunched() const { return launched_; }
    bool launch(const Json& launchOptions = Json::object());
    void resignActive();
    void enterBackground();
    void enterForeground();
    void becomeActive();
    void terminate();
    bool isTerminated() const { return terminated_; }

    // --- Icon badge (recorded; the host shows it) ---
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long number) { badge_ = number; }

    // --- Background tasks ---
    using BackgroundTaskIdentifier = std::uint64_t;
    static constexpr BackgroundTaskIdentifier invalidBackgroundTask = 0;
    BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    bool isBackgroundTaskOpen(BackgroundTaskIdentifier identifier) const { return tasks_.count(identifier) != 0; }
    std::size_t openBackgroundTaskCount() const { return tasks_.size(); }
    // Seconds left in the background; none while in the foreground.
    std::optional<Seconds> backgroundTimeRemaining() const;
    // The background time runs out now (tests; the host's "kill soon").
    void expireBackgroundTasks();

    // --- URLs ---
    // The URL that opens the app's own page of the system settings. Its value
    // is the platform's, "app-settings:", so a recorded open reads as it would
    // on the phone. A desktop has no such page: it is only recorded.
    static constexpr const char* openSettingsURLString = "app-settings:";

    // Recorded in openedURLs(); the host's handler (if any) opens it.
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    void setOpenURLHandler(std::function<bool(const std::string&)> handler) { openURLHandler_ = std::move(handler); }

    // --- Remote notifications ---
    // Records the types; the push service stand-in, told through the
    // registration handler, answers later with deliverDeviceToken or
    // deliverRegistrationFailure.
    void registerForRemoteNotifications(unsigned types);
    bool isRegisteredForRemoteNotifications() const { return registered_; }
    unsigned registeredNotificationTypes() const { return notificationTypes_; }
    void setRemoteNotificationRegistrationHandler(std::function<void(unsigned types)> handler)
    {
        registrationHandler_ = std::move(handler);
    }
    void deliverDeviceToken(const std::string& token);
    void deliverRegistrationFailure(const std::string& error);
    // Hands a notification to the delegate in the current state. Without a
    // delegate the completion gets NoData.
    void deliverRemoteNotification(const Json& userInfo,
                                   std::function<void(BackgroundFetchResult)> completion = nullptr);

    // --- Windows ---
    // Live windows, oldest first (the last one is "the last window").
    std::vector<Window*> windows() const;
    Window* keyWindow() const;

    // Sends didReceiveMemoryWarning to every screen in the windows: roots,
    // their children and presented screens, depth first.
    void sendMemoryWarning();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    Application() = default;
    void startExpiryCount();
    void stopExpiryCount();
    void quitAfterTermination();

    struct Task {
        std::function<void()> handler;
        bool expired = false;
    };

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    bool terminated_ = false;
    long badge_ = 0;
    std::map<BackgroundTaskIdentifier, Task> tasks_;
    BackgroundTaskIdentifier lastTask_ = invalidBackgroundTask;
    std::optional<Seconds> backgroundDeadline_;
    std::shared_ptr<Timer> expiryTimer_;
    std::shared_ptr<Timer> graceTimer_;
    // willTerminate has returned: the last task to end quits the loop.
    bool awaitingTasks_ = false;
    bool quitting_ = false;
    std::vector<std::string> openedURLs_;
    std::function<bool(const std::string&)> openURLHandler_;
    bool registered_ = false;
    unsigned notificationTypes_ = 0;
    std::function<void(unsigned)> registrationHandler_;
};

// The program entry: makes the delegate, launches the application on the
// first run-loop turn and runs the main loop until terminate() (or quit).
// Returns the exit status (0; 1 when the named delegate class is unknown).
// It opens no desktop window itself: the host, set up before this call,
// shows the windows the delegate makes and moves the application's state.
int runApplication(int argc, char** argv, Application::DelegateFactory factory);
int runApplication(int argc, char** argv, const std::string& delegateClassName);

} // namespace tk
