#include "host/gtk/HostWindow.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace tk::host {

void HostWindow::WindowDestroy::operator()(GtkWindow* w) const
{
    gtk_window_destroy(w);
}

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

Window* HostWindow::shownWindow()
{
    if (Window* key = Window::keyWindow())
        return key;
    auto all = Window::allWindows();
    return all.empty() ? nullptr : all.back();
}

HostWindow::HostWindow(const std::string& title)
{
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

    overlays_ = std::make_unique<NativeOverlays>(GTK_FIXED(fixed_));
    textInput_ = std::make_unique<TextInputBridge>(*overlays_);
    renderer_.setNativeContentTest([this](const View& v) { return textInput_->isEditingNatively(v); });
    cover_ = std::make_unique<CoverLayer>(GTK_FIXED(fixed_), renderer_, width, height);
    overlays_->setTopmost(cover_->widget());

    addInputControllers(area_);
    addInputControllers(cover_->widget());

    g_signal_connect(window_.get(), "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                         auto* self = static_cast<HostWindow*>(data);
                         if (self->closeHandler_)
                             self->closeHandler_();
                         else
                             RunLoop::main().quit();
                         return TRUE; // the HostWindow's owner destroys it
                     }),
                     this);

    View::setDisplayInvalidationHandler([this] { refresh(); });
    Screenshot::setNativePictureSource(
        [this](const View& root, double scale) { return nativePictures(root, scale); });
    refresh();
}

// The drawing area and the cover layer take the pointer alike.
void HostWindow::addInputControllers(GtkWidget* widget)
{
    // One touch from the primary button or a finger.
    GtkGesture* drag = gtk_gesture_drag_new();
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
    auto track = +[](GtkEventControllerMotion*, double x, double y, gpointer self) {
        static_cast<HostWindow*>(self)->pointer_ = {x, y};
    };
    g_signal_connect(motion, "enter", G_CALLBACK(track), this);
    g_signal_connect(motion, "motion", G_CALLBACK(track), this);
    gtk_widget_add_controller(widget, motion);

    GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(scroll, "scroll", G_CALLBACK(+[](GtkEventControllerScroll* c, double dx, double dy, gpointer data) {
                         auto* self = static_cast<HostWindow*>(data);
                         double factor = gtk_event_controller_scroll_get_unit(c) == GDK_SCROLL_UNIT_WHEEL
                                             ? pointsPerWheelStep
                                             : 1.0;
                         return static_cast<gboolean>(self->scrolled(self->pointer_, dx * factor, dy * factor));
                     }),
                     this);
    gtk_widget_add_controller(widget, scroll);
}

HostWindow::~HostWindow()
{
    View::setDisplayInvalidationHandler(nullptr);
    Screenshot::setNativePictureSource(nullptr);
    if (afterPaintHandler_)
        if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_.get())))
            g_signal_handler_disconnect(clock, afterPaintHandler_);
    if (tickId_)
        gtk_widget_remove_tick_callback(area_, tickId_);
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
    bool more = self->needsFrames();
    Window* shown = shownWindow();
    if (shown)
        shown->layoutIfNeeded();
    self->overlays_->update(shown);
    self->cover_->update(shown, *self->overlays_);
    // One more frame after the last change, to draw the end state.
    gtk_widget_queue_draw(self->area_);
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
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (Window* shown = shownWindow())
        renderer_.draw(cr, *shown);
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
    if (!pointerDown_)
        return;
    pointerDown_ = false;
    if (Window* shown = shownWindow())
        shown->touchCancel(pointerTouchId);
}

bool HostWindow::scrolled(Point at, double dx, double dy)
{
    Window* shown = shownWindow();
    if (!shown || (dx == 0 && dy == 0))
        return false;
    shown->layoutIfNeeded();
    View* hit = shown->hitTest(shown->convertPointFrom(at, nullptr));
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
        if (next == offset)
            continue; // at its edge: an outer scroll view may take it
        scroll->setContentOffset(next, false);
        scroll->flashScrollIndicators();
        return true;
    }
    return false;
}

namespace {

// A widget as it shows now, through the window's own renderer, `scale`
// device pixels to a point; null when it shows nothing.
CairoSurfacePtr widgetPicture(GtkWidget* widget, GskRenderer* renderer, double scale)
{
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0 || !renderer)
        return nullptr;
    GObjectPtr<GdkPaintable> paintable(gtk_widget_paintable_new(widget));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return nullptr;
    const int pixelsWide = static_cast<int>(std::ceil(width * scale - 1e-6));
    const int pixelsHigh = static_cast<int>(std::ceil(height * scale - 1e-6));
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    if (!texture)
        return nullptr;
    CairoSurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture),
                                                       gdk_texture_get_height(texture)));
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) {
        g_object_unref(texture); // no pixels to download into
        return nullptr;
    }
    cairo_surface_flush(picture.get());
    // GDK's default memory layout is Cairo's ARGB32.
    gdk_texture_download(texture, cairo_image_surface_get_data(picture.get()),
                         static_cast<gsize>(cairo_image_surface_get_stride(picture.get())));
    cairo_surface_mark_dirty(picture.get());
    g_object_unref(texture);
    return picture;
}

} // namespace

std::vector<NativePicture> HostWindow::nativePictures(const View& root, double scale) const
{
    std::vector<NativePicture> pictures;
    if (&root != shownWindow() || !gtk_widget_get_mapped(GTK_WIDGET(window_.get())))
        return pictures;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window_.get()));
    for (const auto& [view, clip] : overlays_->shownWidgets()) {
        GtkWidget* widget = overlays_->widgetFor(*view);
        if (!widget)
            continue;
        NativePicture native;
        native.view = view;
        native.frame = overlays_->placedFrame(widget);
        native.clip = clip;
        native.picture = widgetPicture(widget, renderer, scale);
        if (native.picture)
            pictures.push_back(std::move(native));
    }
    return pictures;
}

} // namespace tk::host
