/*
 * Sets up the launch window over the full screen bounds and shows PlaceholderRootViewController as
 * its only screen.
 */
#include "app/PlaceholderAppDelegate.h"

#include "app/PlaceholderRootViewController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

bool PlaceholderAppDelegate::didFinishLaunchingWithOptions(tk::Application&, const tk::Json&)
{
    // The window is sized to the whole screen and shown before its root screen is set.
    window_ = std::make_shared<tk::Window>(tk::Screen::bounds());
    window_->setBackgroundColor(tk::Color::white());
    window_->makeKeyAndVisible();
    window_->setRootViewController(std::make_shared<PlaceholderRootViewController>());
    // Returning true lets the launch go on.
    return true;
}
