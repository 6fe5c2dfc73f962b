#pragma once

// The app launched as on the phone, against the stand-in site on loopback,
// with a screen of the settings drawer pushed on the main navigation stack as
// the drawer pushes it. Touches go through the window; the clock is manual.

#include "app/AppDelegate.h"
#include "app/LeftSlideViewController.h"
#include "news/ScreenFactory.h"
#include "platform/HttpClient.h"
#include "platform/ImageLoader.h"
#include "site/Site.h"

#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace drawer {

inline void advance(tk::Seconds s) { tk::RunLoop::main().advance(s); }

class DrawerScreenTest : public ::testing::Test {
protected:
    static constexpr double W = 320;
    static constexpr double H = 568;

    std::unique_ptr<site::Site> site;
    std::shared_ptr<AppDelegate> app;
    LeftSlideViewController* menu = nullptr;
    tk::NavigationController* nav = nullptr;
    tk::ViewController* home = nullptr;
    std::unique_ptr<tk::TouchDriver> finger;
    // The network the app launches with (offline: the home page loads nothing).
    tk::NetworkStatus launchNetwork = tk::NetworkStatus::ReachableViaWiFi;

    void SetUp() override
    {
        tk::Screen::setSizeOverride(tk::Size{W, H});
        site = std::make_unique<site::Site>(site::SiteOptions::fromSettings(tk::Settings::shared(), true));
        std::string error;
        ASSERT_TRUE(site->start(&error)) << error;
        tk::Settings::shared().apiBase = site->apiBase();
        tk::Settings::shared().configBase = site->configBase();
        tk::Settings::shared().statsA = site->statsABase();
        tk::Settings::shared().statsB = site->statsBBase();
        tk::Reachability::setOverride(launchNetwork);

        app = std::make_shared<AppDelegate>();
        tk::Application::shared().setDelegate(app);
        ASSERT_TRUE(tk::Application::shared().launch());
        menu = app->LeftSlideVC();
        nav = app->mainNavigationController();
        ASSERT_TRUE(menu && nav);
        home = nav->topViewController();
        finger = std::make_unique<tk::TouchDriver>(*app->window());
        // Let the launch's own requests (home page, configuration, statistics) finish,
        // so a test sees only the traffic its screen makes.
        ASSERT_TRUE(tk::RunLoop::main().runUntil(
            [] {
                return HttpClient::shared().requestsInFlight() == 0 && ImageLoader::shared().decodesInFlight() == 0 &&
                       !tk::RunLoop::main().hasPostedTasks();
            },
            10));
    }

    void TearDown() override
    {
        ScreenFactory::setDetailMaker(nullptr);
        tk::Reachability::setOverride(std::nullopt);
        tk::Screen::setSizeOverride(std::nullopt);
    }

    // As the drawer does it: the drawer is closed, the screen pushed, animated.
    void push(const std::shared_ptr<tk::ViewController>& screen)
    {
        ASSERT_TRUE(menu->closed());
        nav->pushViewController(screen, true);
        advance(1);
        ASSERT_EQ(nav->topViewController(), screen.get());
    }

    // The messages of the alerts on show, oldest first.
    static std::vector<std::string> alertMessages()
    {
        std::vector<std::string> messages;
        for (const auto& alert : tk::AlertView::visibleAlerts())
            messages.push_back(alert->message());
        return messages;
    }

    // Taps the back button at (0, 20, 44, 44), where all three screens have it.
    void tapBack() { finger->tap(tk::Point{22, 42}); }

    // A full-screen back swipe, left to right across the middle of the screen.
    void swipeBack()
    {
        finger->drag({40, H / 2}, {W - 20, H / 2}, 0.2, 10);
        advance(1);
    }
};

} // namespace drawer
