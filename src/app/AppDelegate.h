#pragma once

#include "ui/Application.h"
#include "ui/AlertView.h"
#include "platform/ShareTypes.h"
#include "ui/ApplicationDelegate.h"

#include <map>
#include <memory>
#include <vector>

namespace tk {
class NavigationController;
class Window;
} // namespace tk

class LeftSlideViewController;
class ViewController;

// The application's delegate: builds the window and the screen tree at launch
// and keeps the references through which screens reach the side-menu
// container, the main navigation stack and the window.
//
// When the network check at launch passes, it sends the start-up statistics
// events and registers the sharing kit; a run that starts offline has no
// sharing. The channels' visit counters are flushed when the background time
// runs out and at termination; termination waits (for the platform's grace at
// most) until the counters' requests have their answers, those of an earlier
// flush still out too, which it does not send again.
//
// Remote notifications each point to one article. One that arrives while the
// app is in front asks first, with an alert of its own ("查看" opens it); one that arrives in any other
// state (tapped from the background, or delivered there) opens the article at
// once. Either way the icon badge goes back to 0. The article is presented
// without animation from the top-most screen the container presents, since
// a screen that presents one cannot present a second; a sharing or login
// sheet on show is cancelled first, so nothing is left over the article.
//
// Screens reach it with AppDelegate::shared(). Every accessor is null until
// launch has set it (and shared() is null while another delegate, or none,
// is installed), so callers check before use.
class AppDelegate : public tk::ApplicationDelegate, public tk::AlertViewDelegate {
public:
    AppDelegate();
    ~AppDelegate() override;

    // The running application's delegate when it is an AppDelegate.
    static AppDelegate* shared();

    // Builds the window and the screens: the home screen at the root of the
    // main navigation stack, the settings drawer, and the container holding
    // both as the window's root, closed; then the base screen kept for
    // network checks.
    bool didFinishLaunchingWithOptions(tk::Application& application, const tk::Json& launchOptions) override;

    // Begins the background task whose expiry flushes the counters. A task
    // left open by an earlier stay is ended first, so one expiry flushes once.
    void didEnterBackground(tk::Application& application) override;
    void willTerminate(tk::Application& application) override;
    void willResignActive(tk::Application& application) override;
    void willEnterForeground(tk::Application& application) override;
    void didBecomeActive(tk::Application& application) override;

    void didRegisterForRemoteNotificationsWithDeviceToken(tk::Application& application,
                                                          const std::string& token) override;
    // A failed registration is ignored: no message, no retry.
    void didFailToRegisterForRemoteNotificationsWithError(tk::Application& application,
                                                          const std::string& error) override;
    void didReceiveRemoteNotification(tk::Application& application, const tk::Json& userInfo,
                                      std::function<void(tk::BackgroundFetchResult)> completion) override;
    // The push alert: "查看" (1) opens the notification that alert was shown
    // for; "忽略" (0) does nothing.
    void clickedButtonAtIndex(tk::AlertView& alert, int buttonIndex) override;
    void didDismissWithButtonIndex(tk::AlertView& alert, int buttonIndex) override;
    // Opens the payload's article; a missing key leaves its value unset. A
    // payload without a usable "articleid" (text or an integer, not empty)
    // opens nothing (ArticleHandOver::fromPushPayload).
    void goToMessageViewBy(const tk::Json& payload);

    // Registers the app with the comment kit; anonymous comments stay off.
    void changYanComm();
    // Registers the app and its share platforms with the sharing kit.
    static void prepareShare();
    // The platforms the app shares to, in the sheet's order, and what each is
    // given from the settings at registration.
    static const std::vector<SharePlatform>& sharePlatforms();
    static void configureSharePlatform(SharePlatform platform, SharePlatformConfig& config);
    // The visit-counter flush: when the network check passes, uploads the four
    // counters of every channel that holds them, in channel order. Offline,
    // the counters wait for the next flush. A channel whose upload from an
    // earlier flush is still out is not sent again. `finished`, when given,
    // runs once every channel's upload has its answers, the one already out
    // too (at once when nothing is out).
    void postData(std::function<void()> finished = nullptr);

    tk::Window* window() const { return window_.get(); }
    LeftSlideViewController* LeftSlideVC() const { return LeftSlideVC_.get(); }
    tk::NavigationController* mainNavigationController() const { return mainNavigationController_.get(); }

private:
    std::shared_ptr<tk::Window> window_;
    std::shared_ptr<LeftSlideViewController> LeftSlideVC_;
    std::shared_ptr<tk::NavigationController> mainNavigationController_;
    // Never shown: kept for its network check.
    std::shared_ptr<ViewController> _viewC;
    // The latest notification that arrived in front.
    tk::Json infoDic;
    // The notification of each push alert on show, until it is answered.
    std::map<const tk::AlertView*, tk::Json> alertPayloads_;
    tk::Application::BackgroundTaskIdentifier backgroundTask_ = tk::Application::invalidBackgroundTask;
};
