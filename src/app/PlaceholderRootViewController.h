#pragma once

// TEMPORARY: the placeholder delegate's only screen (see AppEntry.cpp).

#include "ui/ViewController.h"

// A 64-point title bar in the app's bar colour over a white screen, with a
// line saying that the screens are still to come.
class PlaceholderRootViewController : public tk::ViewController {
public:
    const char* className() const override { return "PlaceholderRootViewController"; }
    void viewDidLoad() override;
};
