/*
 * Drives the shared Application instance through launch, state moves, background tasks, remote
 * notifications, URLs, windows, memory warnings and the runApplication entry. A RecordingDelegate
 * logs each callback together with the state the app reports while inside it, so the expectations
 * also check when the state changes relative to each callback. Each fixture installs a fresh
 * delegate on the shared instance. Background-task timing rests on
 * Settings::shared().backgroundTime and the main run loop's virtual clock. The runApplication
 * tests post their work so that it runs once the loop is going, and then end the loop by
 * terminating.
 */
#include "toolkit/ui/ScreenLog.h"

#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "ui/Application.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace tk;
using test::Lines;

namespace {

// Turns a state into the word used in logged lines; "?" covers a value outside the three cases.
const char* name(ApplicationState s)
{
    switch (s) {
    case ApplicationState::Active: return "active";
    case ApplicationState::Inactive: return "inactive";
    case ApplicationState::Background: return "background";
    }
    return "?";
}

// Logs each callback with the state the application reports inside it.
class RecordingDelegate : public ApplicationDelegate {
public:
    Lines calls;
    std::function<void(Application&)> onBackground;

    // Appends the current state to the callback name, so "launch" logged while inactive becomes
    // "launch inactive".
    void add(std::string what, Application& app)
    {
        what.append(" ").append(name(app.applicationState()));
        calls.push_back(std::move(what));
    }
    bool didFinishLaunchingWithOptions(Application& app, const Json& options) override
    {
        // Non-empty launch options are logged as their JSON dump, for example {"k":1}.
        add(options.empty() ? std::string("launch") : std::string("launch ").append(options.dump()), app);
        return true;
    }
    void willResignActive(Application& app) override { add("willResignActive", app); }
    void didEnterBackground(Application& app) override
    {
        add("didEnterBackground", app);
        // Lets a test start a background task from inside didEnterBackground.
        if (onBackground)
            onBackground(app);
    }
    void willEnterForeground(Application& app) override { add("willEnterForeground", app); }
    void didBecomeActive(Application& app) override { add("didBecomeActive", app); }
    std::function<void(Application&)> onTerminate;
    void willTerminate(Application& app) override
    {
        add("willTerminate", app);
        // Lets the termination tests begin work from inside willTerminate.
        if (onTerminate)
            onTerminate(app);
    }
    void didRegisterForRemoteNotificationsWithDeviceToken(Application& app, const std::string& token) override
    {
        add(std::string("token ").append(token), app);
    }
    void didFailToRegisterForRemoteNotificationsWithError(Application& app, const std::string& error) override
    {
        add(std::string("failed ").append(error), app);
    }
    void didReceiveRemoteNotification(Application& app, const Json& userInfo,
                                      std::function<void(BackgroundFetchResult)> completion) override
    {
        add(std::string("notification ").append(userInfo.dump()), app);
        // Always answers NewData, so the test can tell the delegate's answer from the NoData given
        // when there is no delegate.
        completion(BackgroundFetchResult::NewData);
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    Application& app = Application::shared();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    void SetUp() override { app.setDelegate(delegate); }
    // Returns the recorded lines and clears them, so each check sees only the calls since the last
    // take.
    Lines take() { return std::exchange(delegate->calls, {}); }
};

} // namespace

TEST_F(ApplicationTest, LaunchThenStateMovesSendTheirCallbacksInOrder)
{
    // Launch logs while inactive, then moves to active; a second launch returns false and sends
    // nothing.
    EXPECT_TRUE(app.launch({{"k", 1}}));
    EXPECT_EQ(take(), (Lines{"launch {\"k\":1} inactive", "didBecomeActive active"}));
    EXPECT_FALSE(app.launch());
    EXPECT_TRUE(take().empty());

    // Plain functions rather than pointers to members: GCC 12 with the
    // sanitizers misreads a call through a member-pointer table.
    using Move = void (*)(Application&);
    const Move becomeActive = [](Application& a) { a.becomeActive(); };
    const Move resignActive = [](Application& a) { a.resignActive(); };
    const Move enterBackground = [](Application& a) { a.enterBackground(); };
    const Move enterForeground = [](Application& a) { a.enterForeground(); };
    const Move terminate = [](Application& a) { a.terminate(); };
    struct Step {
        Move move;
        Lines expected;
    };
    // A move into the state the app is already in sends nothing. Going to the background from
    // active passes through willResignActive. becomeActive from the background first sends
    // willEnterForeground. Terminate logs while active, and a second terminate sends nothing.
    const Step steps[] = {
        {becomeActive, {}},
        {resignActive, {"willResignActive inactive"}},
        {resignActive, {}},
        {becomeActive, {"didBecomeActive active"}},
        {enterBackground, {"willResignActive inactive", "didEnterBackground background"}},
        {enterBackground, {}},
        {resignActive, {}},
        {enterForeground, {"willEnterForeground inactive"}},
        {becomeActive, {"didBecomeActive active"}},
        {enterForeground, {}},
        {enterBackground, {"willResignActive inactive", "didEnterBackground background"}},
        {becomeActive, {"willEnterForeground inactive", "didBecomeActive active"}},
        {terminate, {"willTerminate active"}},
        {terminate, {}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].move(app);
        // The step index in the message names the move that broke the sequence.
        EXPECT_EQ(take(), steps[i].expected) << "step " << i;
    }
}

TEST_F(ApplicationTest, BackgroundTaskExpiresOnTheClockAfterTheAllowedTime)
{
    // Keeps backgroundTime − 0.5 a positive advance, so the two advances fall on either side of
    // the limit.
    ASSERT_GT(Settings::shared().backgroundTime, 1);
    app.launch();
    int expiries = 0;
    Application::BackgroundTaskIdentifier task = Application::invalidBackgroundTask;
    // The task begins inside didEnterBackground; its remaining time then starts at the full
    // backgroundTime.
    delegate->onBackground = [&](Application& a) {
        // The expiration handler ends its own task, which closes it.
        task = a.beginBackgroundTaskWithExpirationHandler([&] {
            ++expiries;
            a.endBackgroundTask(task);
        });
    };
    app.enterBackground();
    ASSERT_NE(task, Application::invalidBackgroundTask);
    EXPECT_TRUE(app.isBackgroundTaskOpen(task));
    EXPECT_NEAR(*app.backgroundTimeRemaining(), Settings::shared().backgroundTime, 1e-9);

    // Half a second before the limit nothing expires; one more second passes the limit and the
    // handler runs once.
    RunLoop::main().advance(Settings::shared().backgroundTime - 0.5);
    EXPECT_EQ(expiries, 0);
    RunLoop::main().advance(1);
    EXPECT_EQ(expiries, 1);
    EXPECT_FALSE(app.isBackgroundTaskOpen(task));
    app.endBackgroundTask(task); // ending again does nothing
    // An identifier never returned by begin is passed too; the count that follows is expected to
    // be unaffected.
    app.endBackgroundTask(12345);
    // Twice the allowed time more brings no second expiry, since the task is closed.
    RunLoop::main().advance(Settings::shared().backgroundTime * 2);
    EXPECT_EQ(expiries, 1);
}

TEST_F(ApplicationTest, ReturningToTheForegroundStopsTheCountAndTheTaskStaysOpen)
{
    app.launch();
    int expiries = 0;
    // Begun while active; the following advance of twice the limit expires nothing because time
    // only counts in the background.
    auto task = app.beginBackgroundTaskWithExpirationHandler([&] { ++expiries; });
    RunLoop::main().advance(Settings::shared().backgroundTime * 2); // in front: no count
    app.enterBackground();
    RunLoop::main().advance(10);
    // Becoming active again stops the count, so no remaining time is reported.
    app.becomeActive();
    EXPECT_FALSE(app.backgroundTimeRemaining().has_value());
    RunLoop::main().advance(Settings::shared().backgroundTime * 2);
    EXPECT_EQ(expiries, 0);
    EXPECT_TRUE(app.isBackgroundTaskOpen(task));

    // A new stay in the background counts afresh; the test hook expires it at once.
    app.enterBackground();
    app.expireBackgroundTasks();
    EXPECT_EQ(expiries, 1);
    // A handler that did not end its task runs only once.
    app.expireBackgroundTasks();
    EXPECT_EQ(expiries, 1);
    EXPECT_TRUE(app.isBackgroundTaskOpen(task));
    app.endBackgroundTask(task);
    // The open count drops to zero once the last open task is ended.
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
}

TEST_F(ApplicationTest, RemoteNotificationsReachTheDelegateInTheCurrentState)
{
    unsigned asked = 0;
    // The handler receives the type mask given to registerForRemoteNotifications, which
    // registeredNotificationTypes then reports as well.
    app.setRemoteNotificationRegistrationHandler([&](unsigned types) { asked = types; });
    app.registerForRemoteNotifications(RemoteNotificationBadge | RemoteNotificationSound | RemoteNotificationAlert);
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
    EXPECT_EQ(asked, 7u);
    EXPECT_EQ(app.registeredNotificationTypes(), 7u);

    app.launch();
    take();
    // Registration results are passed through as given, with the current state appended.
    app.deliverDeviceToken("\x01\x02");
    app.deliverRegistrationFailure("no service");
    EXPECT_EQ(take(), (Lines{"token \x01\x02 active", "failed no service active"}));
    // Opened from the background: it arrives while the state is inactive.
    app.enterBackground();
    app.enterForeground();
    take();
    BackgroundFetchResult result = BackgroundFetchResult::Failed;
    // The delegate calls the completion before returning, so result is already set when the next
    // lines check it.
    app.deliverRemoteNotification({{"articleid", "42"}}, [&](BackgroundFetchResult r) { result = r; });
    EXPECT_EQ(take(), (Lines{"notification {\"articleid\":\"42\"} inactive"}));
    EXPECT_EQ(result, BackgroundFetchResult::NewData);

    // Without a delegate nothing breaks and the fetch reports no data.
    app.setDelegate(nullptr);
    EXPECT_EQ(app.delegate(), nullptr);
    app.deliverRemoteNotification(Json::object(), [&](BackgroundFetchResult r) { result = r; });
    EXPECT_EQ(result, BackgroundFetchResult::NoData);
    app.enterBackground();
}

TEST_F(ApplicationTest, BadgeUrlsAndWindowsAreRecorded)
{
    app.setApplicationIconBadgeNumber(3);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 3);

    std::vector<std::string> handled;
    // With no handler set, openURL still returns true and records the URL.
    EXPECT_TRUE(app.openURL("prefs:root=NOTIFICATI_ID"));
    app.setOpenURLHandler([&](const std::string& url) {
        handled.push_back(url);
        return true;
    });
    EXPECT_TRUE(app.openURL("http://127.0.0.1/review"));
    // An empty URL returns false and is neither recorded nor passed to the handler.
    EXPECT_FALSE(app.openURL(""));
    // openedURLs keeps every accepted URL in order, including the one opened before the handler
    // existed.
    EXPECT_EQ(app.openedURLs(), (Lines{"prefs:root=NOTIFICATI_ID", "http://127.0.0.1/review"}));
    EXPECT_EQ(handled, (Lines{"http://127.0.0.1/review"}));

    auto first = std::make_shared<Window>();
    auto last = std::make_shared<Window>();
    last->makeKeyAndVisible();
    ASSERT_FALSE(app.windows().empty());
    // The expectations take the last window made key to be both last in windows() and the key
    // window.
    EXPECT_EQ(app.windows().back(), last.get());
    EXPECT_EQ(app.keyWindow(), last.get());
}

TEST_F(ApplicationTest, MemoryWarningReachesRootsChildrenAndPresentedScreens)
{
    // Counts warnings in place of the base behaviour.
    struct Warned : ViewController {
        int warnings = 0;
        void didReceiveMemoryWarning() override { ++warnings; }
    };
    auto root = std::make_shared<Warned>();
    auto child = std::make_shared<Warned>();
    auto modal = std::make_shared<Warned>();
    root->addChildViewController(child);
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    window->setRootViewController(root);
    root->presentViewController(modal, false);
    // The one call is expected to reach the root, its child and the screen it presented, once
    // each.
    app.sendMemoryWarning();
    EXPECT_EQ(root->warnings, 1);
    EXPECT_EQ(child->warnings, 1);
    EXPECT_EQ(modal->warnings, 1);
}

TEST(RunApplicationTest, AnUnknownDelegateClassEndsAtOnce)
{
    char arg0[] = "newsreader";
    char* argv[] = {arg0, nullptr};
    // A delegate class name that was never registered makes runApplication return 1.
    EXPECT_EQ(runApplication(1, argv, "NoSuchDelegate"), 1);
}

TEST(RunApplicationTest, TheNamedDelegateLaunchesAndTerminateEndsTheLoop)
{
    // Registers a factory under a name, so runApplication can build the delegate from that string.
    Application::registerDelegateClass("Recording", [] { return std::make_shared<RecordingDelegate>(); });
    // Runs on the turn after the launch.
    RunLoop::main().post([] {
        RunLoop::main().post([] {
            // The cast relies on the registered factory having made a RecordingDelegate.
            auto* d = static_cast<RecordingDelegate*>(Application::shared().delegate());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->calls, (Lines{"launch inactive", "didBecomeActive active"}));
            // Terminating from inside the loop makes runApplication return 0.
            Application::shared().terminate();
        });
    });
    char arg0[] = "newsreader";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(runApplication(1, argv, "Recording"), 0);
    EXPECT_TRUE(Application::shared().isTerminated());
}

// Termination as the program entry runs it: the loop ends when the task that
// willTerminate began has ended, or when the grace runs out. Returns what
// happened before runApplication returned.
static Lines runTermination(bool beginTask, bool endTask)
{
    Lines log;
    auto delegate = std::make_shared<RecordingDelegate>();
    Application::BackgroundTaskIdentifier task = Application::invalidBackgroundTask;
    // willTerminate may begin a task whose expiration handler ends it, then posts the work to a
    // later turn.
    delegate->onTerminate = [&](Application& app) {
        log.push_back("willTerminate");
        if (!beginTask)
            return;
        task = app.beginBackgroundTaskWithExpirationHandler([&] {
            log.push_back("expired");
            Application::shared().endBackgroundTask(task);
        });
        // The work goes on over later turns of the loop.
        RunLoop::main().post([&] {
            log.push_back("work done");
            if (endTask) {
                Application::shared().endBackgroundTask(task);
                log.push_back("ended");
                return;
            }
            // When the work does not end the task, the clock moves to just short of
            // terminationGrace and then past it, so the expiry runs inside the second advance.
            RunLoop::main().advance(Application::terminationGrace - 0.5);
            log.push_back("before the grace");
            RunLoop::main().advance(1);
        });
    };
    // Terminate is posted two turns deep, so it runs only after the launch inside runApplication.
    RunLoop::main().post([] { RunLoop::main().post([] { Application::shared().terminate(); }); });
    char arg0[] = "newsreader";
    char* argv[] = {arg0, nullptr};
    // This overload takes the delegate factory directly rather than a registered name.
    EXPECT_EQ(runApplication(1, argv, [delegate] { return delegate; }), 0);
    return log;
}

TEST(RunApplicationTest, TerminationWithoutOpenTasksEndsTheLoopAtOnce)
{
    // With no task begun, the loop ends right after willTerminate.
    EXPECT_EQ(runTermination(false, false), (Lines{"willTerminate"}));
}

TEST(RunApplicationTest, TerminationWaitsUntilTheTaskItBeganEnds)
{
    // The loop keeps turning until the posted work ends the task, then returns.
    EXPECT_EQ(runTermination(true, true), (Lines{"willTerminate", "work done", "ended"}));
}

TEST(RunApplicationTest, TerminationWaitsNoLongerThanTheGrace)
{
    // The expiry comes after the "before the grace" line, within the one second that passes the
    // grace.
    EXPECT_EQ(runTermination(true, false), (Lines{"willTerminate", "work done", "before the grace", "expired"}));
}
