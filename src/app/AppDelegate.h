#pragma once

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

    tk::Window* window() const { return window_.get(); }
    LeftSlideViewController* LeftSlideVC() const { return LeftSlideVC_.get(); }
    tk::NavigationController* mainNavigationController() const { return mainNavigationController_.get(); }

private:
    std::shared_ptr<tk::Window> window_;
    std::shared_ptr<LeftSlideViewController> LeftSlideVC_;
    std::shared_ptr<tk::NavigationController> mainNavigationController_;
    // Never shown: kept for its network check.
    std::shared_ptr<ViewController> _viewC;
};
