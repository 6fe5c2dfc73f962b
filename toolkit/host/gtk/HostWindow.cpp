/*
 * Shows the app's window in a GTK window whose fixed container stacks a drawing area (the renderer
 * paints the view tree into it), the native overlay widgets, and a cover layer on top. Any view
 * invalidation calls refresh(), which lays out the shown window, syncs text input, overlays and
 * cover, queues a draw, and starts a tick callback while anything animates. Pointer gestures on
 * the drawing area and the cover become touches under one touch id, wheel and touchpad scrolls
 * move the innermost scroll view that can still move, and minimising moves the application to the
 * background. For screenshots it gathers the native widgets' pictures, asking web page widgets'
 * engine for theirs asynchronously before handing all of them over; a weak pointer to alive_ keeps
 * posted and late work from touching a destroyed window.
 */
#include "host/gtk/HostWindow.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace tk::host {

// Deleter for window_: the GtkWindow is destroyed only when the HostWindow releases it, since
// close-request never lets GTK destroy it itself.
void HostWindow::WindowDestroy::operator()(GtkWindow* w) const
{
    gtk_window_destroy(w);
}

// Can be called more than once; gtk_init_check fails when no display can be opened, which is why
// the error names DISPLAY and headless mode.
bool HostWindow::initializeGtk(std::string& error)
{
    if (gtk_is_initialized())
        return true;
    if (!gtk_init_check()) {
        error = "cannot open a display (is DISPLAY set? run under xvfb-run, or use --headless)";
        return false;
    }
    return true;
}

// The key window if there is one, else the last entry of allWindows(); null when the app has no
// window. Every drawing, input and capture path goes through this.
Window* HostWindow::shownWindow()
{
    if (Window* key = Window::keyWindow())
        return key;
    auto all = Window::allWindows();
    return all.empty() ? nullptr : all.back();
}

HostWindow::HostWindow(const std::string& title)
{
    // Screen points rounded to whole widget pixels: a 390.4-point width gives a 390-pixel window
    // and drawing area.
    Size size = Screen::size();
    int width = static_cast<int>(std::lround(size.width));
    int height = static_cast<int>(std::lround(size.height));

    window_.reset(GTK_WINDOW(gtk_window_new()));
    gtk_window_set_title(window_.get(), title.c_str());
    gtk_window_set_resizable(window_.get(), FALSE);
    gtk_window_set_default_size(window_.get(), width, height);

    fixed_ = gtk_fixed_new();
    area_ = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area_), width);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area_), height);
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(area_),
        [](GtkDrawingArea* a, cairo_t* cr, int w, int h, gpointer self) {
            onDraw(GTK_WIDGET(a), cr, w, h, self);
        },
        this, nullptr);
    gtk_fixed_put(GTK_FIXED(fixed_), area_, 0, 0);
    gtk_window_set_child(window_.get(), fixed_);

    // Order matters: the text input bridge works through the overlays, the renderer's
    // native-content test asks the bridge whether a view is being edited natively, and the cover
    // draws with that renderer. The destructor resets them in reverse.
    overlays_ = std::make_unique<NativeOverlays>(GTK_FIXED(fixed_));
    textInput_ = std::make_unique<TextInputBridge>(*overlays_);
    renderer_.setNativeContentTest([this](const View& v) { return textInput_->isEditingNatively(v); });
    cover_ = std::make_unique<CoverLayer>(GTK_FIXED(fixed_), renderer_, width, height);
    // Keeps the cover widget above every native overlay widget so its patches and pointer handling
    // stay on top.
    overlays_->setTopmost(cover_->widget());

    // The cover passes through pointer events it does not take, so the ones it takes must be
    // handled exactly like those reaching the drawing area.
    addInputControllers(area_);
    addInputControllers(cover_->widget());

    g_signal_connect(window_.get(), "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                         auto* self = static_cast<HostWindow*>(data);
                         if (self->closeHandler_)
                             self->closeHandler_();
                         else
                             RunLoop::main().quit();
                         // TRUE stops GTK from destroying the window; without a close handler the
                         // run loop simply quits.
                         return TRUE; // the HostWindow's owner destroys it
                     }),
                     this);

    // Takes over the single global invalidation handler and native-picture source; the destructor
    // clears both before anything else is torn down.
    View::setDisplayInvalidationHandler([this] { refresh(); });
    Screenshot::setNativePictureSource([this](const View& root, double scale, Screenshot::NativePicturesDone done) {
        nativePictures(root, scale, std::move(done));
    });
    // Lays out and draws the current tree once, so the first frame does not wait for an
    // invalidation.
    refresh();
}

// The drawing area and the cover layer take the pointer alike.
void HostWindow::addInputControllers(GtkWidget* widget)
{
    // One touch from the primary button or a finger.
    GtkGesture* drag = gtk_gesture_drag_new();
    // drag-begin gives the press point in widget coordinates; update and end give offsets from it,
    // so dragStart_ is added back: start (10, 20) with offset (5, -3) is (15, 17).
    g_signal_connect(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag*, double x, double y, gpointer self) {
                         static_cast<HostWindow*>(self)->pointerPressed({x, y});
                     }),
                     this);
    g_signal_connect(drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag*, double dx, double dy, gpointer data) {
                         auto* self = static_cast<HostWindow*>(data);
                         self->pointerMoved({self->dragStart_.x + dx, self->dragStart_.y + dy});
                     }),
                     this);
    g_signal_connect(drag, "drag-end", G_CALLBACK(+[](GtkGestureDrag*, double dx, double dy, gpointer data) {
                         auto* self = static_cast<HostWindow*>(data);
                         self->pointerReleased({self->dragStart_.x + dx, self->dragStart_.y + dy});
                     }),
                     this);
    g_signal_connect(drag, "cancel", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, gpointer self) {
                         static_cast<HostWindow*>(self)->pointerCancelled();
                     }),
                     this);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(drag));

    GtkEventController* motion = gtk_event_controller_motion_new();
    // Scroll events carry no position, so enter and motion record where the pointer is for
    // scrolled() to hit-test.
    auto track = +[](GtkEventControllerMotion*, double x, double y, gpointer self) {
        static_cast<HostWindow*>(self)->pointer_ = {x, y};
    };
    g_signal_connect(motion, "enter", G_CALLBACK(track), this);
    g_signal_connect(motion, "motion", G_CALLBACK(track), this);
    gtk_widget_add_controller(widget, motion);

    GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(scroll, "scroll", G_CALLBACK(+[](GtkEventControllerScroll* c, double dx, double dy, gpointer data) {
                         auto* self = static_cast<HostWindow*>(data);
                         // Wheel notches are turned into points by pointsPerWheelStep; touchpad
                         // deltas are already in surface units and pass as they are.
                         double factor = gtk_event_controller_scroll_get_unit(c) == GDK_SCROLL_UNIT_WHEEL
                                             ? pointsPerWheelStep
                                             : 1.0;
                         // Returning false when nothing scrolled lets GTK hand the event on.
                         return static_cast<gboolean>(self->scrolled(self->pointer_, dx * factor, dy * factor));
                     }),
                     this);
    gtk_widget_add_controller(widget, scroll);
}

HostWindow::~HostWindow()
{
    // Clearing the global hooks first keeps an invalidation or screenshot from reaching a window
    // being torn down.
    View::setDisplayInvalidationHandler(nullptr);
    Screenshot::setNativePictureSource(nullptr);
    if (afterPaintHandler_)
        if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_.get())))
            g_signal_handler_disconnect(clock, afterPaintHandler_);
    if (tickId_)
        gtk_widget_remove_tick_callback(area_, tickId_);
    // Drops every handler connected with this as data on the window and its surface
    // (close-request, notify::state), so none fires into freed memory.
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get())))
        g_signal_handlers_disconnect_by_data(surface, this);
    cover_.reset();
    textInput_.reset();
    overlays_.reset();
}

void HostWindow::present()
{
    gtk_window_present(window_.get());
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
    // Connects notify::state only once per surface: the handler search by data keeps a second
    // present() from adding a duplicate.
    if (surface && GDK_IS_TOPLEVEL(surface) && !g_signal_handler_find(surface, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this))
        g_signal_connect(surface, "notify::state", G_CALLBACK(+[](GdkSurface* s, GParamSpec*, gpointer self) {
                             bool minimized = gdk_toplevel_get_state(GDK_TOPLEVEL(s)) & GDK_TOPLEVEL_STATE_MINIMIZED;
                             static_cast<HostWindow*>(self)->minimizedChanged(minimized);
                         }),
                         this);
}

void HostWindow::setFramePaintedHandler(std::function<void()> handler)
{
    framePainted_ = std::move(handler);
}

void HostWindow::minimizedChanged(bool minimized)
{
    // Repeated reports of the same state do nothing; before launch or after termination the state
    // is only recorded and the application is not moved.
    if (minimized == minimized_)
        return;
    minimized_ = minimized;
    auto& app = Application::shared();
    if (!app.isLaunched() || app.isTerminated())
        return;
    if (minimized)
        app.enterBackground();
    else
        app.becomeActive();
}

GtkWindow* HostWindow::gtkWindow() const
{
    return window_.get();
}

void HostWindow::refresh()
{
    // Layout comes first so the text input, overlays and cover all see current frames; the tick
    // callback is added only when none is running and something animates.
    Window* shown = shownWindow();
    if (shown)
        shown->layoutIfNeeded();
    textInput_->update(shown);
    overlays_->update(shown);
    cover_->update(shown, *overlays_);
    gtk_widget_queue_draw(area_);
    if (!tickId_ && needsFrames())
        tickId_ = gtk_widget_add_tick_callback(area_, &HostWindow::onTick, this, nullptr);
}

bool HostWindow::needsFrames() const
{
    return Animation::isAnimatingAnything() || renderer_.isAnimating();
}

int HostWindow::onTick(GtkWidget*, GdkFrameClock*, void* data)
{
    auto* self = static_cast<HostWindow*>(data);
    // Whether more frames are needed is read before this tick's updates; when false the callback
    // removes itself and clears tickId_ so a later refresh() can start a new one.
    bool more = self->needsFrames();
    Window* shown = shownWindow();
    if (shown)
        shown->layoutIfNeeded();
    self->overlays_->update(shown);
    self->cover_->update(shown, *self->overlays_);
    // Animations move with the run loop's clock: a tick at the same time as
    // the last one draws the same picture, so none is drawn (a manual clock
    // stands still between steps; a frame that takes longer than the frame
    // interval would otherwise be redrawn back to back for nothing). Changes
    // themselves come through refresh(), which draws. One more frame after
    // the last tick draws the end state.
    const Seconds now = RunLoop::main().now();
    // With a manual clock reading 1.0 on two ticks in a row, the second queues no draw; once
    // animations stop, one last draw shows the end state whatever the clock says.
    if (!more || now != self->lastTickTime_)
        gtk_widget_queue_draw(self->area_);
    self->lastTickTime_ = now;
    if (!more) {
        self->tickId_ = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void HostWindow::onDraw(GtkWidget*, void* cr, int, int, void* self)
{
    static_cast<HostWindow*>(self)->draw(cr);
}

void HostWindow::draw(void* raw)
{
    auto* cr = static_cast<cairo_t*>(raw);
    ++framesDrawn_;
    // Clears to black first so areas the renderer leaves untouched never show a stale frame.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (Window* shown = shownWindow())
        renderer_.draw(cr, *shown);
    // The after-paint handler is connected once; drawnSincePaint_ makes the frame-painted handler
    // fire only for paints in which this area was actually drawn, not on every frame clock cycle.
    if (framePainted_) {
        // The frame clock exists once the window is realised, which drawing implies.
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_.get()));
        if (clock && !afterPaintHandler_)
            afterPaintHandler_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                                      auto* self = static_cast<HostWindow*>(data);
                                                      if (!self->drawnSincePaint_)
                                                          return;
                                                      self->drawnSincePaint_ = false;
                                                      if (self->framePainted_)
                                                          self->framePainted_();
                                                  }),
                                                  this);
        drawnSincePaint_ = true;
    }
    // A switch flip starts the renderer's own transition while drawing.
    if (!tickId_ && renderer_.isAnimating())
        RunLoop::main().post([this, alive = std::weak_ptr<char>(alive_)] {
            if (!alive.expired())
                refresh();
        });
}

void HostWindow::pointerPressed(Point at)
{
    // The press point is recorded even without a shown window, but pointerDown_ stays false then,
    // so that press's moves and release are dropped.
    dragStart_ = at;
    pointer_ = at;
    Window* shown = shownWindow();
    if (!shown)
        return;
    pointerDown_ = true;
    shown->sendTouch(TouchPhase::Began, at, pointerTouchId);
}

void HostWindow::pointerMoved(Point at)
{
    pointer_ = at;
    if (!pointerDown_)
        return;
    if (Window* shown = shownWindow())
        shown->sendTouch(TouchPhase::Moved, at, pointerTouchId);
}

void HostWindow::pointerReleased(Point at)
{
    pointer_ = at;
    if (!pointerDown_)
        return;
    pointerDown_ = false;
    if (Window* shown = shownWindow())
        shown->sendTouch(TouchPhase::Ended, at, pointerTouchId);
}

void HostWindow::pointerCancelled()
{
    // Only a touch that actually began is cancelled, with the same fixed touch id.
    if (!pointerDown_)
        return;
    pointerDown_ = false;
    if (Window* shown = shownWindow())
        shown->touchCancel(pointerTouchId);
}

bool HostWindow::scrolled(Point at, double dx, double dy)
{
    Window* shown = shownWindow();
    // A zero delta or no shown window leaves the event unhandled.
    if (!shown || (dx == 0 && dy == 0))
        return false;
    shown->layoutIfNeeded();
    View* hit = shown->hitTest(shown->convertPointFrom(at, nullptr));
    // Walks from the hit view up through its superviews; disabled, paging or currently dragged
    // scroll views are skipped.
    for (View* v = hit; v; v = v->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(v);
        if (!scroll || !scroll->isScrollEnabled() || scroll->isPagingEnabled() || scroll->isDragging())
            continue;
        Point offset = scroll->contentOffset();
        Point min = scroll->minimumContentOffset();
        Point max = scroll->maximumContentOffset();
        Point next = offset;
        if (dx != 0 && scroll->canScrollHorizontally())
            next.x = std::clamp(offset.x + dx, min.x, std::max(min.x, max.x));
        if (dy != 0 && scroll->canScrollVertically())
            next.y = std::clamp(offset.y + dy, min.y, std::max(min.y, max.y));
        // A scroll view already at its edge passes the event on, so nested scrolling reaches the
        // outer view.
        if (next == offset)
            continue; // at its edge: an outer scroll view may take it
        // Moved without animation, so consecutive wheel steps apply at once.
        scroll->setContentOffset(next, false);
        scroll->flashScrollIndicators();
        return true;
    }
    return false;
}

namespace {

// A texture's pixels, in Cairo's ARGB32 (GDK's default memory layout).
// Null when Cairo cannot make a surface that size.
CairoSurfacePtr download(GdkTexture* texture)
{
    CairoSurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture),
                                                       gdk_texture_get_height(texture)));
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Flushing before writing raw pixels and marking dirty after keeps Cairo's view of the surface
    // consistent; the stride keeps rows aligned with Cairo's padding.
    cairo_surface_flush(picture.get());
    gdk_texture_download(texture, cairo_image_surface_get_data(picture.get()),
                         static_cast<gsize>(cairo_image_surface_get_stride(picture.get())));
    cairo_surface_mark_dirty(picture.get());
    return picture;
}

int pixels(int points, double scale)
{
    // Device pixels rounded up, with a small tolerance so floating error does not add a pixel: 101
    // points at 1.5 give 152, while a product that should be exactly 780 but comes out 780.0000001
    // stays 780.
    return static_cast<int>(std::ceil(points * scale - 1e-6));
}

// A widget as it shows now, through the window's own renderer, `scale`
// device pixels to a point; null when it shows nothing.
CairoSurfacePtr widgetPicture(GtkWidget* widget, GskRenderer* renderer, double scale)
{
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    // An unallocated widget or a window without a renderer gives no picture.
    if (width <= 0 || height <= 0 || !renderer)
        return nullptr;
    GObjectPtr<GdkPaintable> paintable(gtk_widget_paintable_new(widget));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // The scale goes into the snapshot, so the node is drawn in device pixels and the viewport
    // below is sized with pixels().
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return nullptr;
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(pixels(width, scale)),
                                                  static_cast<float>(pixels(height, scale)));
    GObjectPtr<GdkTexture> texture(gsk_renderer_render_texture(renderer, node, &viewport));
    // The node is freed whether or not rendering produced a texture.
    gsk_render_node_unref(node);
    return texture ? download(texture.get()) : nullptr;
}

// A page's picture from its engine, stretched over the widget's size at `scale`.
CairoSurfacePtr pagePicture(GdkTexture* texture, GtkWidget* widget, double scale)
{
    // A 400×300 widget at scale 1.5 gives a 600×450 picture; an 800×600 engine texture is then
    // drawn at 0.75 in both directions.
    const int wide = pixels(gtk_widget_get_width(widget), scale);
    const int high = pixels(gtk_widget_get_height(widget), scale);
    if (wide <= 0 || high <= 0)
        return nullptr;
    CairoSurfacePtr page = download(texture);
    CairoSurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wide, high));
    if (!page || cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    CairoPtr cr(cairo_create(picture.get()));
    cairo_scale(cr.get(), static_cast<double>(wide) / gdk_texture_get_width(texture),
                static_cast<double>(high) / gdk_texture_get_height(texture));
    cairo_set_source_surface(cr.get(), page.get(), 0, 0);
    cairo_paint(cr.get());
    cairo_surface_flush(picture.get());
    return picture;
}

// WebKit's own rendering of a page's visible part (webkit_web_view_get_snapshot
// and its finish). The program does not link WebKit, which the web module
// brings in, so both are looked up in the library that defines the page
// widget's class.
struct PageSnapshotCalls {
    static constexpr int visibleRegion = 0; // WEBKIT_SNAPSHOT_REGION_VISIBLE
    static constexpr int noOptions = 0;     // WEBKIT_SNAPSHOT_OPTIONS_NONE
    using Start = void (*)(GtkWidget*, int region, int options, GCancellable*, GAsyncReadyCallback, gpointer);
    using Finish = GdkTexture* (*)(GtkWidget*, GAsyncResult*, GError**);
    Start start = nullptr;
    Finish finish = nullptr;
};

const PageSnapshotCalls* pageSnapshotCalls(GtkWidget* widget)
{
    // g_type_from_name returns 0 until the page class is registered, so without the web module no
    // widget counts as a page.
    const GType pageType = g_type_from_name("WebKitWebView");
    if (!pageType || !g_type_is_a(G_OBJECT_TYPE(widget), pageType))
        return nullptr;
    // Looked up once per process, on the first page widget: dladdr on the class's finalize
    // function names the library file, and RTLD_NOLOAD only returns a handle if it is already
    // loaded. A failed lookup is not retried.
    static const PageSnapshotCalls calls = [pageType] {
        PageSnapshotCalls found;
        auto* pageClass = static_cast<GObjectClass*>(g_type_class_peek(pageType));
        Dl_info library{};
        if (!pageClass || !dladdr(reinterpret_cast<void*>(pageClass->finalize), &library) || !library.dli_fname)
            return found;
        if (void* handle = dlopen(library.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
            found.start = reinterpret_cast<PageSnapshotCalls::Start>(dlsym(handle, "webkit_web_view_get_snapshot"));
            found.finish =
                reinterpret_cast<PageSnapshotCalls::Finish>(dlsym(handle, "webkit_web_view_get_snapshot_finish"));
            dlclose(handle); // it was loaded before, and stays
        }
        return found;
    }();
    // Null unless both functions were found, so callers can call either without checking.
    return calls.start && calls.finish ? &calls : nullptr;
}

} // namespace

// One screenshot's native pictures while the pages' pictures are on their way.
struct HostWindow::Capture {
    // Widgets and textures are held by reference, so a page removed from the overlays while its
    // picture is pending stays valid until the capture ends.
    struct Page {
        GObjectPtr<GtkWidget> widget;
        GObjectPtr<GdkTexture> picture; // null until it comes, or when the engine gave none
    };
    HostWindow* owner = nullptr;
    std::weak_ptr<char> ownerAlive;
    WeakRef<const View> root;
    double scale = 1;
    Screenshot::NativePicturesDone done;
    std::vector<Page> pages;
    // How many page snapshots have not yet come back; the callback that brings it to zero finishes
    // the capture.
    std::size_t waiting = 0;
};

void HostWindow::nativePictures(const View& root, double scale, Screenshot::NativePicturesDone done)
{
    auto capture = std::make_shared<Capture>();
    capture->owner = this;
    capture->ownerAlive = alive_;
    capture->root = WeakRef<const View>(&root);
    capture->scale = scale;
    capture->done = std::move(done);
    // Page snapshots are asked for only when the root is the shown window and the GTK window is
    // mapped; otherwise no page is collected and the capture finishes at once.
    if (&root == shownWindow() && gtk_widget_get_mapped(GTK_WIDGET(window_.get())))
        for (const auto& shown : overlays_->shownWidgets()) {
            GtkWidget* widget = overlays_->widgetFor(*shown.first);
            if (widget && pageSnapshotCalls(widget))
                capture->pages.push_back({GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref(widget))), nullptr});
        }
    capture->waiting = capture->pages.size();
    // With no pages the done callback runs synchronously, inside this call.
    if (capture->waiting == 0) {
        captured(*capture);
        return;
    }
    // Each request owns one heap Pending holding the shared capture and its page index; the
    // callback takes ownership and frees it, and the capture lives until the last Pending is gone.
    struct Pending {
        std::shared_ptr<Capture> capture;
        std::size_t page;
    };
    for (std::size_t i = 0; i < capture->pages.size(); ++i) {
        GtkWidget* widget = capture->pages[i].widget.get();
        const PageSnapshotCalls* calls = pageSnapshotCalls(widget);
        calls->start(
            widget, PageSnapshotCalls::visibleRegion, PageSnapshotCalls::noOptions, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                Capture& capture = *pending->capture;
                GError* error = nullptr;
                // A failed snapshot leaves the picture null, so captured() falls back to the
                // widget's own rendering for that page.
                capture.pages[pending->page].picture.reset(
                    pageSnapshotCalls(GTK_WIDGET(source))->finish(GTK_WIDGET(source), result, &error));
                g_clear_error(&error);
                if (--capture.waiting > 0)
                    return;
                // If the HostWindow was destroyed while pictures were pending, done still runs
                // once, with an empty list.
                if (capture.ownerAlive.expired()) {
                    auto finished = std::move(capture.done);
                    finished({});
                    return;
                }
                capture.owner->captured(capture);
            },
            std::make_unique<Pending>(Pending{capture, i}).release());
    }
}

// The pictures of the widgets on show now: a page's from its engine when it
// gave one, else the widget's own.
void HostWindow::captured(Capture& capture)
{
    std::vector<NativePicture> pictures;
    const View* root = capture.root.get();
    // Checked again because the shown window, its mapping or the root itself may have changed
    // while pages were pending; any of these gives an empty list. Pictures come from the widgets
    // shown now, not those at request time.
    if (root && root == shownWindow() && gtk_widget_get_mapped(GTK_WIDGET(window_.get()))) {
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window_.get()));
        for (const auto& [view, clip] : overlays_->shownWidgets()) {
            GtkWidget* widget = overlays_->widgetFor(*view);
            if (!widget)
                continue;
            NativePicture native;
            native.view = view;
            native.frame = overlays_->placedFrame(widget);
            native.clip = clip;
            auto page = std::find_if(capture.pages.begin(), capture.pages.end(),
                                     [&](const Capture::Page& p) { return p.widget.get() == widget; });
            if (page != capture.pages.end() && page->picture)
                native.picture = pagePicture(page->picture.get(), widget, capture.scale);
            else
                native.picture = widgetPicture(widget, renderer, capture.scale);
            // Widgets that render nothing (zero size, no renderer, failed surface) are left out of
            // the list.
            if (native.picture)
                pictures.push_back(std::move(native));
        }
    }
    // done is moved out before being called, so it runs once and the capture is left without it.
    auto finished = std::move(capture.done);
    finished(std::move(pictures));
}

} // namespace tk::host
