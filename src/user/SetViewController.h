#pragma once

#include "ui/ViewController.h"

// The settings drawer, shown by the side-menu container at the left under the
// main screen. A plain screen, not a base-screen subclass: no title bar,
// loading picture or network check.
//
// So far it is only the drawer's empty panel (its grey background); the
// header with the login button and label, and the settings table whose rows
// the container moves and scales, come with the settings work.
class SetViewController : public tk::ViewController {
public:
    const char* className() const override { return "SetViewController"; }

    void viewDidLoad() override;
};
