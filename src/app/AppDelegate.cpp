#include "app/AppDelegate.h"

#include "app/LeftSlideViewController.h"
#include "common/ViewController.h"
#include "news/NewsViewController.h"
#include "user/SetViewController.h"

#include "ui/Application.h"
#include "ui/Color.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

AppDelegate* AppDelegate::shared() { return dynamic_cast<AppDelegate*>(tk::Application::shared().delegate()); }

bool AppDelegate::didFinishLaunchingWithOptions(tk::Application& application, const tk::Json& launchOptions)
{
    (void)application;
    (void)launchOptions;

    window_ = std::make_shared<tk::Window>(tk::Screen::bounds());
    window_->setBackgroundColor(tk::Color::white());
    window_->makeKeyAndVisible();

    auto home = std::make_shared<NewsViewController>();
    mainNavigationController_ = std::make_shared<tk::NavigationController>(home);
    auto drawer = std::make_shared<SetViewController>();
    LeftSlideVC_ = LeftSlideViewController::initWithLeftView(drawer, mainNavigationController_);
    window_->setRootViewController(LeftSlideVC_);

    _viewC = std::make_shared<ViewController>();
    return true;
}
