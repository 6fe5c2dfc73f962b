#pragma once

#include "ui/Application.h"
#include "ui/ApplicationDelegate.h"

#include <memory>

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
// runs out and at termination.
//
// Screens reach it with AppDelegate::shared(). Every accessor is null until
// launch has set it (and shared() is null while another delegate, or none,
// is installed), so callers check before use.
class AppDelegate : public tk::ApplicationDelegate {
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

    // Registers the app with the comment kit; anonymous comments stay off.
    void changYanComm();
    // Registers the app and its share platforms with the sharing kit.
    void prepareShare();
    // The visit-counter flush: when the network check passes, uploads the four
    // counters of every channel that holds them, in channel order. Offline,
    // the counters wait for the next flush.
    void postData();

    tk::Window* window() const { return window_.get(); }
    LeftSlideViewController* LeftSlideVC() const { return LeftSlideVC_.get(); }
    tk::NavigationController* mainNavigationController() const { return mainNavigationController_.get(); }

private:
    std::shared_ptr<tk::Window> window_;
    std::shared_ptr<LeftSlideViewController> LeftSlideVC_;
    std::shared_ptr<tk::NavigationController> mainNavigationController_;
    // Never shown: kept for its network check.
    std::shared_ptr<ViewController> _viewC;
    tk::Application::BackgroundTaskIdentifier backgroundTask_ = tk::Application::invalidBackgroundTask;
};
