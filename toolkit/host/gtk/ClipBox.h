#pragma once

#include "ui/Geometry.h"

typedef struct _GtkWidget GtkWidget;

namespace tk::host {

// A GTK widget that shows one child through a fixed window: the box takes
// exactly the size it is given (never its child's), and the child, placed at
// an offset inside it, is cut at the box's edges. (GtkFixed would grow to
// hold its child, so it cannot clip.)
struct ClipBox {
    static GtkWidget* create();
    static void setChild(GtkWidget* box, GtkWidget* child);
    // The box's size, and the child's rectangle in the box's coordinates.
    static void setGeometry(GtkWidget* box, Size size, const Rect& child);
};

} // namespace tk::host
