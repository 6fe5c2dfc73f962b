#pragma once

#include "ui/ApplicationDelegate.h"

#include <memory>

// The app's side of the program entry (src/main.cpp), which runs it in the
// desktop host.

// The application delegate the program runs.
std::shared_ptr<tk::ApplicationDelegate> makeAppDelegate();

// True once the app shows what a start-up screenshot should capture (the
// host's --screenshot waits for this and for the app to settle): the screen
// tree is built and the channel page on show is past its first load (no
// loading picture on screen).
bool appStartupComplete();
