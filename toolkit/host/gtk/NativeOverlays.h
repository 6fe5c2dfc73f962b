#pragma once

#include "ui/Geometry.h"
#include "ui/Object.h"

#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkFixed GtkFixed;

namespace tk {
class View;
class Window;
} // namespace tk

namespace tk::host {

// Native GTK widgets shown over the drawn view tree, each tied to a view: a
// text input while the user edits, a web view's engine. A widget sits at its
// view's frame in window coordinates (presented values, so it moves with
// animations and scrolling), shows only while its view is visible in the
// window on show, and is cut to the part of the view that its clipping
// ancestors leave visible (each widget lives in a clipping box of its own).
// The host calls update() whenever the tree may have changed.
//
// In a headless run there is no host window and current() is null: the view
// then simply has no native widget (the renderer draws what it can).
class NativeOverlays {
public:
    explicit NativeOverlays(GtkFixed* layer);
    ~NativeOverlays();
    NativeOverlays(const NativeOverlays&) = delete;
    NativeOverlays& operator=(const NativeOverlays&) = delete;

    // The overlays of the host window, if there is one.
    static NativeOverlays* current();

    // Ties `widget` to `view` (takes a reference on the widget) until
    // detach() or the view's death. A widget tied before is moved to `view`.
    void attach(const View& view, GtkWidget* widget);
    void detach(GtkWidget* widget);
    GtkWidget* widgetFor(const View& view) const;
    std::size_t count() const { return entries_.size(); }

    // Places every widget for `shown` (the window the host draws); drops the
    // widgets whose views have died.
    void update(const Window* shown);

    // Where a widget stands now, in window points (empty when hidden).
    Rect placedFrame(GtkWidget* widget) const;

    // The views whose widgets show now, each with the part of the window its
    // widget covers.
    std::vector<std::pair<const View*, Rect>> shownWidgets() const;

    // A child of the layer kept above every widget placed later (the cover layer).
    void setTopmost(GtkWidget* widget) { topmost_ = widget; }

private:
    struct Entry {
        WeakRef<const View> view;
        GtkWidget* widget = nullptr; // referenced
        GtkWidget* clip = nullptr;   // a child of the layer, holding the widget
        Rect clipRect;
        Rect frame;
        bool visible = false;
    };
    void remove(std::size_t index);

    GtkFixed* layer_;
    GtkWidget* topmost_ = nullptr;
    std::vector<Entry> entries_;
};

} // namespace tk::host
