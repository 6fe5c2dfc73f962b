#pragma once

// TEMPORARY: stands in for the app's delegate until that exists (see AppEntry.cpp).

#include "ui/ApplicationDelegate.h"

#include <memory>

namespace tk {
class Window;
}

// Makes the window and shows PlaceholderRootViewController in it.
class PlaceholderAppDelegate : public tk::ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions(tk::Application& application, const tk::Json& launchOptions) override;
    tk::Window* window() const { return window_.get(); }

private:
    std::shared_ptr<tk::Window> window_;
};
