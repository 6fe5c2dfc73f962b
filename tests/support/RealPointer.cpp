/*
 * Clicks a GTK widget by sending XTEST motion, press and release requests over an xcb connection
 * of its own. clickWithRealPointer checks that the widget is mapped on an X surface and maps the
 * point into the native widget. It adds the surface transform and scales to X pixels. With the
 * server grabbed, it then finds the window's origin on the root, raises the window and sends the
 * three fake inputs in order, each checked before the next.
 */
#include "support/RealPointer.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace test {

namespace {

// XTEST's FakeInput request (xXTestFakeInputReq), 36 bytes.
struct FakeInput {
    std::uint8_t majorOpcode = 0; // filled in by xcb
    std::uint8_t minorOpcode = 0; // filled in by xcb
    std::uint16_t length = 0;     // filled in by xcb
    std::uint8_t type = 0;        // MotionNotify, ButtonPress or ButtonRelease
    std::uint8_t detail = 0;      // the button; for a motion, 0: absolute
    std::uint16_t pad0 = 0;
    std::uint32_t time = 0; // no delay
    std::uint32_t root = 0;
    std::uint32_t pad1 = 0;
    std::uint32_t pad2 = 0;
    std::int16_t rootX = 0;
    std::int16_t rootY = 0;
    std::uint32_t pad3 = 0;
    std::uint16_t pad4 = 0;
    std::uint8_t pad5 = 0;
    std::uint8_t deviceId = 0;
};
// The length xcb writes into the header comes from this size, so the struct must have no padding
// beyond the listed fields.
static_assert(sizeof(FakeInput) == 36);

xcb_extension_t& extension()
{
    // xcb identifies the extension by this object and keeps its lookup result there, so a single
    // static instance serves every call.
    static xcb_extension_t xtest{"XTEST", 0};
    return xtest;
}

bool fakeInput(xcb_connection_t* connection, std::uint8_t type, std::uint8_t detail, xcb_window_t root,
                      int x, int y)
{
    FakeInput request;
    request.type = type;
    request.detail = detail;
    request.root = root;
    request.rootX = static_cast<std::int16_t>(x);
    request.rootY = static_cast<std::int16_t>(y);
    // xcb writes the request's header in the two slots before the parts.
    iovec parts[4] = {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    xcb_protocol_request_t protocol{1, &extension(), 2 /* X_XTestFakeInput */, 1 /* no reply */};
    // Checked, so that xcb_request_check below waits for the server's verdict and returns any
    // error instead of it arriving later as an event.
    xcb_void_cookie_t cookie{xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol)};
    // The error is allocated by xcb and freed here; null means the server accepted the input.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(connection, cookie), &std::free);
    return !error;
}

// Lets unique_ptr close the connection on every return path.
struct ConnectionClose {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

} // namespace

bool clickWithRealPointer(GtkWidget* widget, double x, double y, std::string* error)
{
    // Stores the reason when the caller asked for one and returns false, so each check ends in a
    // single return.
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!widget || !gtk_widget_get_mapped(widget))
        return fail("the widget is not on screen");
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return fail("the widget's window is not an X window");
    graphene_point_t inWidget = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t inNative;
    // Fails when the widget and its native share no common ancestor or transform.
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &inWidget, &inNative))
        return fail("the point cannot be placed in the window");
    double surfaceX = 0;
    double surfaceY = 0;
    // Offset from the native widget's coordinates to its surface's, added before scaling.
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    const int scale = gdk_surface_get_scale_factor(surface);
    const auto window = static_cast<xcb_window_t>(gdk_x11_surface_get_xid(surface));

    // Connects to the same display name GDK is using, through a separate connection, so the grab
    // and checked requests below are this function's own.
    std::unique_ptr<xcb_connection_t, ConnectionClose> connection(
        xcb_connect(gdk_display_get_name(gdk_surface_get_display(surface)), nullptr));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c))
        return fail("cannot reach the X server");
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &extension());
    if (!xtest || !xtest->present)
        return fail("the X server has no XTEST");
    // Root of the first screen; the fake motion's coordinates are relative to it.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    // While grabbed, the server handles no other client's requests, so the origin read next and
    // the click refer to the same window position and stacking.
    xcb_grab_server(c);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr), &std::free);
    bool clicked = false;
    if (origin) {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // Logical points times the scale factor give X pixels: with offset (0, 0), point (10.4,
        // 20.6) and scale 2, lround gives 21 and 41, added to the window's root origin.
        const int rootX = origin->dst_x + static_cast<int>(std::lround((surfaceX + inNative.x) * scale));
        const int rootY = origin->dst_y + static_cast<int>(std::lround((surfaceY + inNative.y) * scale));
        // The && chain stops at the first refused request, so a press is never sent after a failed
        // motion, nor a release after a failed press.
        clicked = fakeInput(c, XCB_MOTION_NOTIFY, 0, root, rootX, rootY)
            && fakeInput(c, XCB_BUTTON_PRESS, 1, root, rootX, rootY)
            && fakeInput(c, XCB_BUTTON_RELEASE, 1, root, rootX, rootY);
    }
    // Ungrabbed on every path that grabbed, and flushed so the ungrab reaches the server before
    // the connection closes.
    xcb_ungrab_server(c);
    xcb_flush(c);
    if (!origin)
        return fail("the window has gone");
    return clicked || fail("the X server refused the click");
}

} // namespace test
