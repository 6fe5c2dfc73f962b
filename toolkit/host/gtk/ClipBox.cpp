/*
 * Defines a GTK widget type that holds one child behind a window of fixed size. measure() reports
 * the stored box size and ignores the child's. size_allocate() puts the child at the stored
 * rectangle, and hidden overflow cuts it at the box's edges. setGeometry() stores rounded pixel
 * values and setChild() reparents; both queue a resize, so the new values reach the next measure
 * and allocate pass.
 */
#include "host/gtk/ClipBox.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

G_BEGIN_DECLS
#define TK_TYPE_CLIP_BOX (tk_clip_box_get_type())
G_DECLARE_FINAL_TYPE(TkClipBox, tk_clip_box, TK, CLIP_BOX, GtkWidget)
G_END_DECLS

struct _TkClipBox {
    GtkWidget parent_instance;
    GtkWidget* child;
    // The box's size and the child's rectangle, in whole pixels rounded from points; all zero
    // until setGeometry().
    int width;
    int height;
    int childX;
    int childY;
    int childWidth;
    int childHeight;
};

G_DEFINE_TYPE(TkClipBox, tk_clip_box, GTK_TYPE_WIDGET)

static void tk_clip_box_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                                int* minimumBaseline, int* naturalBaseline)
{
    TkClipBox* box = TK_CLIP_BOX(widget);
    if (box->child) {
        // Children must be measured before they are allocated.
        int m = 0, n = 0;
        gtk_widget_measure(box->child, orientation, -1, &m, &n, nullptr, nullptr);
    }
    // The box's own stored size, never the child's; a negative value is reported as 0.
    int size = orientation == GTK_ORIENTATION_HORIZONTAL ? box->width : box->height;
    *minimum = *natural = std::max(0, size);
    *minimumBaseline = *naturalBaseline = -1;
}

// The allocated size is ignored; the child goes where setGeometry() put it.
static void tk_clip_box_size_allocate(GtkWidget* widget, int, int, int)
{
    TkClipBox* box = TK_CLIP_BOX(widget);
    // An invisible child, or no child, gets no allocation.
    if (!box->child || !gtk_widget_get_visible(box->child))
        return;
    int minWidth = 0, minHeight = 0, n = 0;
    gtk_widget_measure(box->child, GTK_ORIENTATION_HORIZONTAL, -1, &minWidth, &n, nullptr, nullptr);
    gtk_widget_measure(box->child, GTK_ORIENTATION_VERTICAL, -1, &minHeight, &n, nullptr, nullptr);
    // The child is never given less than its measured minimum, as GTK requires. A child of width
    // 80 with minimum 120 gets 120 and is cut at the box's edge.
    GtkAllocation a{box->childX, box->childY, std::max(box->childWidth, minWidth),
                    std::max(box->childHeight, minHeight)};
    gtk_widget_size_allocate(box->child, &a, -1);
}

static void tk_clip_box_dispose(GObject* object)
{
    TkClipBox* box = TK_CLIP_BOX(object);
    if (box->child) {
        gtk_widget_unparent(box->child);
        // Cleared, so that a second dispose, which GObject allows, does nothing more.
        box->child = nullptr;
    }
    G_OBJECT_CLASS(tk_clip_box_parent_class)->dispose(object);
}

static void tk_clip_box_class_init(TkClipBoxClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = tk_clip_box_dispose;
    GTK_WIDGET_CLASS(klass)->measure = tk_clip_box_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = tk_clip_box_size_allocate;
}

static void tk_clip_box_init(TkClipBox* box)
{
    box->child = nullptr;
    box->width = box->height = 0;
    box->childX = box->childY = box->childWidth = box->childHeight = 0;
    // Hidden overflow is what cuts the child at the box's edges.
    gtk_widget_set_overflow(GTK_WIDGET(box), GTK_OVERFLOW_HIDDEN);
}

namespace tk::host {

GtkWidget* ClipBox::create()
{
    return GTK_WIDGET(g_object_new(TK_TYPE_CLIP_BOX, nullptr));
}

void ClipBox::setChild(GtkWidget* widget, GtkWidget* child)
{
    TkClipBox* box = TK_CLIP_BOX(widget);
    // Setting the same child again does nothing, instead of unparenting and reparenting it.
    if (box->child == child)
        return;
    if (box->child)
        gtk_widget_unparent(box->child);
    box->child = child;
    if (child)
        gtk_widget_set_parent(child, widget);
    gtk_widget_queue_resize(widget);
}

void ClipBox::setGeometry(GtkWidget* widget, Size size, const Rect& child)
{
    TkClipBox* box = TK_CLIP_BOX(widget);
    // Rounded to the nearest pixel, halves away from zero: 10.5 becomes 11.
    box->width = static_cast<int>(std::lround(size.width));
    box->height = static_cast<int>(std::lround(size.height));
    box->childX = static_cast<int>(std::lround(child.x()));
    box->childY = static_cast<int>(std::lround(child.y()));
    box->childWidth = static_cast<int>(std::lround(child.width()));
    box->childHeight = static_cast<int>(std::lround(child.height()));
    gtk_widget_queue_resize(widget);
}

} // namespace tk::host
