/*
 * Runs the application's life cycle (launch, activity and background changes, termination,
 * background tasks, URL opening, notification delivery and memory warnings) and passes each event
 * to the delegate. State moves along Active, Inactive and Background, and a step that skips a
 * state calls the one between, so an active app sees willResignActive before didEnterBackground
 * and willEnterForeground comes before didBecomeActive. Background tasks share one expiry timer
 * set to the background deadline. Termination waits for open tasks up to a grace period before
 * quitting the run loop. runApplication installs a delegate, posts launch onto the main run loop
 * and runs it.
 */
#include "ui/Application.h"

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/WindowContent.h"

#include <algorithm>

namespace tk {

namespace {

// Delegate factories by name; registering a name again replaces the earlier factory.
std::map<std::string, Application::DelegateFactory>& delegateClasses()
{
    static std::map<std::string, Application::DelegateFactory> classes;
    return classes;
}

// Holds the controller while its handler runs; the child list is copied after that, so a child's
// handler changing the list does not disturb the depth-first walk.
void warnScreens(ViewController& controller)
{
    auto keep = controller.weak_from_this().lock();
    controller.didReceiveMemoryWarning();
    auto children = controller.childViewControllers();
    for (auto& child : children)
        warnScreens(*child);
}

} // namespace

Application& Application::shared()
{
    static Application application;
    return application;
}

void Application::registerDelegateClass(const std::string& name, DelegateFactory factory)
{
    delegateClasses()[name] = std::move(factory);
}

Application::DelegateFactory Application::delegateClass(const std::string& name)
{
    auto it = delegateClasses().find(name);
    return it == delegateClasses().end() ? nullptr : it->second;
}

// Only the first call launches; later ones return false. With no delegate the result is true, and
// keep holds the delegate in case its callback replaces it.
bool Application::launch(const Json& launchOptions)
{
    if (launched_)
        return false;
    launched_ = true;
    state_ = ApplicationState::Inactive;
    auto keep = delegate_;
    bool result = keep ? keep->didFinishLaunchingWithOptions(*this, launchOptions) : true;
    becomeActive();
    return result;
}

// Only an active app resigns, so repeated calls send willResignActive once.
void Application::resignActive()
{
    if (state_ != ApplicationState::Active)
        return;
    state_ = ApplicationState::Inactive;
    if (auto keep = delegate_)
        keep->willResignActive(*this);
}

// The deadline is now plus the configured background time; the expiry count starts only if the
// delegate left the app in the background during its callback.
void Application::enterBackground()
{
    if (state_ == ApplicationState::Background)
        return;
    resignActive();
    state_ = ApplicationState::Background;
    backgroundDeadline_ = RunLoop::main().now() + Settings::shared().backgroundTime;
    if (auto keep = delegate_)
        keep->didEnterBackground(*this);
    if (state_ == ApplicationState::Background)
        startExpiryCount();
}

// Clears the deadline and the expiry timer before telling the delegate, so backgroundTimeRemaining
// is empty inside willEnterForeground.
void Application::enterForeground()
{
    if (state_ != ApplicationState::Background)
        return;
    state_ = ApplicationState::Inactive;
    backgroundDeadline_.reset();
    stopExpiryCount();
    if (auto keep = delegate_)
        keep->willEnterForeground(*this);
}

// From the background it passes through Inactive via enterForeground; an app already active is
// left alone.
void Application::becomeActive()
{
    enterForeground();
    if (state_ != ApplicationState::Inactive)
        return;
    state_ = ApplicationState::Active;
    if (auto keep = delegate_)
        keep->didBecomeActive(*this);
}

// Runs once; awaitingTasks_ makes the last endBackgroundTask quit, and with no open tasks the loop
// quits at once.
void Application::terminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    stopExpiryCount();
    backgroundDeadline_.reset();
    if (auto keep = delegate_)
        keep->willTerminate(*this);
    awaitingTasks_ = true;
    if (tasks_.empty()) {
        quitAfterTermination();
        return;
    }
    // The loop runs on while tasks are open, for the grace at most: work that
    // willTerminate started (requests whose answers count) can finish.
    graceTimer_ = RunLoop::main().after(terminationGrace, [this] {
        graceTimer_.reset();
        expireBackgroundTasks();
        quitAfterTermination();
    });
}

// Reached from the grace timer and from endBackgroundTask; the timer is cancelled, and quitting_
// makes the loop quit only once.
void Application::quitAfterTermination()
{
    if (graceTimer_) {
        graceTimer_->invalidate();
        graceTimer_.reset();
    }
    if (quitting_)
        return;
    quitting_ = true;
    RunLoop::main().quit();
}

// Each call takes the next identifier; a task begun in the background starts the expiry count
// unless termination has begun.
Application::BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler)
{
    BackgroundTaskIdentifier id = ++lastTask_;
    tasks_[id] = Task{std::move(handler), false};
    if (state_ == ApplicationState::Background && !terminated_)
        startExpiryCount();
    return id;
}

// An unknown or already ended identifier changes nothing; when the last task ends the expiry timer
// stops and, after terminate(), the app quits.
void Application::endBackgroundTask(BackgroundTaskIdentifier identifier)
{
    tasks_.erase(identifier);
    if (tasks_.empty()) {
        stopExpiryCount();
        if (awaitingTasks_)
            quitAfterTermination();
    }
}

// Empty outside the background and never negative: deadline 30 at now 35 reads 0.
std::optional<Seconds> Application::backgroundTimeRemaining() const
{
    if (!backgroundDeadline_)
        return std::nullopt;
    return std::max(0.0, *backgroundDeadline_ - RunLoop::main().now());
}

// At most one timer, set only with open tasks and a deadline: deadline 30 at now 25 gives a
// 5-second delay, and a passed deadline gives 0.
void Application::startExpiryCount()
{
    if (expiryTimer_ || tasks_.empty() || !backgroundDeadline_)
        return;
    Seconds delay = std::max(0.0, *backgroundDeadline_ - RunLoop::main().now());
    expiryTimer_ = RunLoop::main().after(delay, [this] {
        expiryTimer_.reset();
        expireBackgroundTasks();
    });
}

void Application::stopExpiryCount()
{
    if (expiryTimer_) {
        expiryTimer_->invalidate();
        expiryTimer_.reset();
    }
}

// Ids are gathered first because a handler may end tasks, erasing from tasks_; each is looked up
// again and skipped if gone or expired. Tasks still open afterwards are logged, and expired keeps
// their handlers from running twice.
void Application::expireBackgroundTasks()
{
    stopExpiryCount();
    std::vector<BackgroundTaskIdentifier> due;
    for (auto& [id, task] : tasks_)
        if (!task.expired)
            due.push_back(id);
    for (BackgroundTaskIdentifier id : due) {
        auto it = tasks_.find(id);
        if (it == tasks_.end() || it->second.expired)
            continue;
        it->second.expired = true;
        auto handler = it->second.handler;
        if (handler)
            handler();
    }
    for (BackgroundTaskIdentifier id : due)
        if (tasks_.count(id))
            log("background task " + std::to_string(id) + " was not ended when its time ran out");
}

// Every non-empty URL is recorded even if the handler refuses it; with no handler, opening counts
// as success.
bool Application::openURL(const std::string& url)
{
    if (url.empty())
        return false;
    openedURLs_.push_back(url);
    return openURLHandler_ ? openURLHandler_(url) : true;
}

void Application::registerForRemoteNotifications(unsigned types)
{
    registered_ = true;
    notificationTypes_ = types;
    if (registrationHandler_)
        registrationHandler_(types);
}

void Application::deliverDeviceToken(const std::string& token)
{
    if (auto keep = delegate_)
        keep->didRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::deliverRegistrationFailure(const std::string& error)
{
    if (auto keep = delegate_)
        keep->didFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void Application::deliverRemoteNotification(const Json& userInfo,
                                            std::function<void(BackgroundFetchResult)> completion)
{
    if (auto keep = delegate_) {
        keep->didReceiveRemoteNotification(*this, userInfo, std::move(completion));
        return;
    }
    // Without a delegate the completion still runs, with NoData, so the sender is not left
    // waiting.
    if (completion)
        completion(BackgroundFetchResult::NoData);
}

std::vector<Window*> Application::windows() const
{
    return Window::allWindows();
}

Window* Application::keyWindow() const
{
    return Window::keyWindow();
}

void Application::sendMemoryWarning()
{
    // Warns the screens that WindowContent::chain lists from each window's root controller, each
    // with its children.
    for (Window* window : Window::allWindows())
        for (ViewController* screen : WindowContent::chain(window->rootViewController().get()))
            warnScreens(*screen);
}

int runApplication(int argc, char** argv, Application::DelegateFactory factory)
{
    (void)argc;
    (void)argv;
    Application& app = Application::shared();
    if (factory)
        app.setDelegate(factory());
    // Posted rather than called, so launch runs from inside the loop once run() starts; app is a
    // static, so the reference stays valid.
    RunLoop::main().post([&app] { app.launch(); });
    RunLoop::main().run();
    return 0;
}

int runApplication(int argc, char** argv, const std::string& delegateClassName)
{
    auto factory = Application::delegateClass(delegateClassName);
    // An unknown name returns 1 without running the loop.
    if (!factory) {
        log("runApplication: no delegate class named " + delegateClassName);
        return 1;
    }
    return runApplication(argc, argv, std::move(factory));
}

} // namespace tk
