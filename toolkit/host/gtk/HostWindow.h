#pragma once

#include "host/Renderer.h"
#include "host/Screenshot.h"
#include "host/gtk/CoverLayer.h"
#include "host/gtk/NativeOverlays.h"
#include "host/gtk/TextInputBridge.h"
#include "foundation/Clock.h"
#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GdkFrameClock GdkFrameClock;

namespace tk {
class Window;
}

namespace tk::host {

// The desktop window: a GTK 4 window the size of the screen (Screen::size()
// in points, not resizable; GTK's own scale factor makes it sharp on HiDPI
// displays) that shows the key tk::Window (else the newest one) with the
// Renderer and turns the pointer into touches.
//
// Drawing is on demand: the toolkit's display invalidation (any visible change)
// lays the tree out, places the native overlays and queues one redraw. While a
// view animation runs or a GIF plays, a tick on GTK's frame clock redraws every
// frame; the tick stops when nothing moves. Nothing polls.
//
// Input, in window points:
//  - the primary button (or a touchscreen finger) is one touch: press, moves
//    while held, release; the toolkit's recognisers decide between tap, pan
//    and scrolling, so pulling a list down past its top works as on a phone;
//  - the wheel or touchpad scrolls the innermost scroll view under the pointer
//    that can scroll that way and is not yet at its edge (clamped to its
//    range; paging scroll views are left to drags, which snap to pages);
//  - keyboard text goes to the native input over the first responder
//    (TextInputBridge).
// Native widgets (a web page, a text input being edited) stand over the drawn
// tree; views the tree draws after them are drawn again on the cover layer
// above them (CoverLayer), which takes the pointer only over those views.
// GTK's signal handlers call the public input functions below, which tests
// may call directly.
class HostWindow {
public:
    // GTK must be initialised (initializeGtk) before a HostWindow is made.
    static bool initializeGtk(std::string& error);

    explicit HostWindow(const std::string& title = "News reader");
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void present();
    GtkWindow* gtkWindow() const;
    GtkWidget* drawingArea() const { return area_; }

    // The tk::Window on show: the key window, else the newest one.
    static Window* shownWindow();

    void pointerPressed(Point at);
    void pointerMoved(Point at);
    void pointerReleased(Point at);
    void pointerCancelled();
    // dx, dy in points; true when a scroll view moved.
    bool scrolled(Point at, double dx, double dy);
    static constexpr double pointsPerWheelStep = 40;

    // The window was minimised (true) or shown again (false): a launched
    // application goes to the background and comes back active, as when the
    // user leaves an app on the phone and returns to it.
    void minimizedChanged(bool minimized);

    // Called when the user closes the window (the app terminates).
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    // Called after each frame has been drawn, once GTK has handed that frame
    // to the display (the frame clock's after-paint).
    void setFramePaintedHandler(std::function<void()> handler);

    // Lays out, places native overlays and queues a redraw; keeps the frame
    // tick running while something moves.
    void refresh();
    bool isTicking() const { return tickId_ != 0; }
    std::size_t framesDrawn() const { return framesDrawn_; }

    // What the native widgets on show over `root` show, for screenshots
    // (Screenshot's native picture source while this window lives), handed
    // to `done` exactly once: none when `root` is not the window on show or
    // the window is not mapped. A web page's picture is the one its engine
    // renders of the page's visible part, which comes on a later turn of the
    // loop (the widget's own last frame may be empty at any moment); the
    // other widgets are pictured as they show when the pages' pictures have
    // come.
    void nativePictures(const View& root, double scale, Screenshot::NativePicturesDone done);

    Renderer& renderer() { return renderer_; }
    NativeOverlays& overlays() { return *overlays_; }
    CoverLayer& cover() { return *cover_; }
    TextInputBridge& textInput() { return *textInput_; }

private:
    struct WindowDestroy {
        void operator()(GtkWindow* w) const;
    };
    bool needsFrames() const;
    void addInputControllers(GtkWidget* widget);
    void draw(void* cr);
    static void onDraw(GtkWidget* area, void* cr, int width, int height, void* self);
    static int onTick(GtkWidget* widget, GdkFrameClock* clock, void* self);

    std::unique_ptr<GtkWindow, WindowDestroy> window_;
    GtkWidget* fixed_ = nullptr;
    GtkWidget* area_ = nullptr;
    Renderer renderer_;
    std::unique_ptr<NativeOverlays> overlays_;
    std::unique_ptr<TextInputBridge> textInput_;
    std::unique_ptr<CoverLayer> cover_;
    std::function<void()> closeHandler_;
    std::function<void()> framePainted_;
    unsigned long afterPaintHandler_ = 0;
    bool drawnSincePaint_ = false;
    unsigned tickId_ = 0;
    Seconds lastTickTime_ = -1; // the run loop's time at the last tick
    bool minimized_ = false;
    std::size_t framesDrawn_ = 0;
    Point pointer_;
    Point dragStart_;
    bool pointerDown_ = false;
    // Closures posted from drawing, and pictures of pages that come late,
    // check it: the window may be gone when they run.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    struct Capture;
    void captured(Capture& capture);
    static constexpr int pointerTouchId = -1;
};

} // namespace tk::host
