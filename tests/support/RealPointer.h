#pragma once

// Clicks as a person's mouse does: the X server's test extension (XTEST)
// moves the pointer and presses and releases the button, so the events come
// from the server as from a device, and the widget under the point (a web
// page) takes them for the user's own. A script's click() is no such click.
// It needs the X display that GTK runs on (Xvfb).
//
// Test processes may share one X server, and with no window manager every
// window stands at the top-left corner: the click holds the server for the
// moment it takes, raises the widget's window, then clicks, so that no other
// window can come between.
//
// Display tests only: RealPointer.cpp is built into them alone (with xcb).

typedef struct _GtkWidget GtkWidget;

#include <string>

namespace test {

// Clicks the primary button at (x, y) in `widget`'s coordinates. False, with
// the reason in `error`, when the widget is not in a mapped window of an X
// display or the server refuses.
bool clickWithRealPointer(GtkWidget* widget, double x, double y, std::string* error = nullptr);

} // namespace test
