/*
 * Keeps native GTK widgets placed over their views. attach() wraps each widget in a clip box of
 * its own on the fixed layer. update() then moves, sizes and shows or hides each box from its
 * view's presented frame and visible part in the shown window. An entry holds a GObject reference
 * on its widget and only a weak reference to its view, so a view that dies is dropped at the next
 * update. current() returns the most recently constructed instance until that instance is
 * destroyed.
 */
#include "host/gtk/NativeOverlays.h"

#include "host/Renderer.h"
#include "host/gtk/ClipBox.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtk/gtk.h>

#include <cmath>

namespace tk::host {

namespace {

NativeOverlays*& currentOverlays()
{
    static NativeOverlays* overlays = nullptr;
    return overlays;
}

// Whole pixels, grown outwards so a widget never comes out smaller than its view.
Rect pixelAligned(const Rect& r)
{
    // Example: x 10.4 with width 5.2 (maxX 15.6) becomes x 10 with width 6.
    double x0 = std::floor(r.x()), y0 = std::floor(r.y());
    double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

NativeOverlays::NativeOverlays(GtkFixed* layer)
    : layer_(layer)
{
    currentOverlays() = this;
}

NativeOverlays::~NativeOverlays()
{
    // Each remove() releases the reference attach() took on a widget.
    while (!entries_.empty())
        remove(entries_.size() - 1);
    // The slot is cleared only if no newer instance has taken it.
    if (currentOverlays() == this)
        currentOverlays() = nullptr;
}

NativeOverlays* NativeOverlays::current()
{
    return currentOverlays();
}

void NativeOverlays::attach(const View& view, GtkWidget* widget)
{
    if (!widget)
        return;
    // Re-attaching a widget only retargets its view; it keeps its clip box and its single
    // reference.
    for (auto& e : entries_) {
        if (e.widget == widget) {
            e.view = WeakRef<const View>(&view, view.lifetime());
            return;
        }
    }
    Entry entry;
    entry.view = WeakRef<const View>(&view, view.lifetime());
    // This reference is released in remove().
    entry.widget = GTK_WIDGET(g_object_ref(widget));
    entry.clip = ClipBox::create();
    // The box stays hidden until an update finds its view visible.
    gtk_widget_set_visible(entry.clip, FALSE);
    ClipBox::setChild(entry.clip, widget);
    gtk_fixed_put(layer_, entry.clip, 0, 0);
    // Moving the topmost child to the end of the layer keeps it above the clip box just added.
    if (topmost_)
        gtk_widget_insert_before(topmost_, GTK_WIDGET(layer_), nullptr);
    entries_.push_back(entry);
}

void NativeOverlays::detach(GtkWidget* widget)
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].widget == widget) {
            remove(i);
            return;
        }
}

void NativeOverlays::remove(std::size_t index)
{
    // The entry is copied because erase() invalidates it.
    Entry e = entries_[index];
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    // The widget leaves its box before the box leaves the layer; then this entry's reference is
    // dropped.
    ClipBox::setChild(e.clip, nullptr);
    gtk_fixed_remove(layer_, e.clip);
    g_object_unref(e.widget);
}

GtkWidget* NativeOverlays::widgetFor(const View& view) const
{
    for (const auto& e : entries_)
        if (e.view.is(&view))
            return e.widget;
    return nullptr;
}

Rect NativeOverlays::placedFrame(GtkWidget* widget) const
{
    for (const auto& e : entries_)
        if (e.widget == widget)
            return e.visible ? e.frame : Rect();
    return {};
}

std::vector<std::pair<const View*, Rect>> NativeOverlays::shownWidgets() const
{
    std::vector<std::pair<const View*, Rect>> shown;
    for (const auto& e : entries_)
        if (e.visible)
            if (const View* view = e.view.get())
                shown.emplace_back(view, e.clipRect);
    return shown;
}

void NativeOverlays::update(const Window* shown)
{
    // Walks backwards so that remove(i) does not shift entries not yet visited.
    for (std::size_t i = entries_.size(); i-- > 0;) {
        Entry& e = entries_[i];
        const View* view = e.view.get();
        if (!view) {
            remove(i);
            continue;
        }
        Rect visible;
        // With no shown window, or a view in another window, the rect stays empty and the widget
        // is hidden.
        if (shown && view->window() == shown)
            visible = Renderer::visibleRectInWindow(*view);
        bool show = !visible.isEmpty();
        if (show) {
            Rect frame = pixelAligned(Renderer::presentedTransformToWindow(*view).apply(view->presentedBounds()));
            Rect clip = pixelAligned(visible);
            // GTK is called only when geometry changed, so an unchanged entry costs no GTK calls.
            if (!(clip == e.clipRect))
                gtk_fixed_move(layer_, e.clip, clip.x(), clip.y());
            if (!(frame == e.frame) || !(clip == e.clipRect))
                ClipBox::setGeometry(e.clip, clip.size, frame.offsetBy(-clip.x(), -clip.y()));
            e.clipRect = clip;
            e.frame = frame;
        }
        // A hidden entry keeps its last clipRect and frame, so showing it again compares against
        // them.
        if (show != e.visible) {
            gtk_widget_set_visible(e.clip, show);
            e.visible = show;
        }
    }
}

} // namespace tk::host
