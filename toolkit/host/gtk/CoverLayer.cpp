/*
 * Draws the cover patches (the views the window shows above native widgets) in a GTK widget placed
 * at the origin of a GtkFixed layer. It also claims pointer events only where coverTakesTouch says
 * the cover takes them. The C++ CoverLayer and the TkCover widget point at each other; the
 * destructor clears the widget's back pointer, so later GTK callbacks do nothing. update()
 * rebuilds the patches from the widgets on show, and the redraw it queues then runs snapshot().
 */
#include "host/gtk/CoverLayer.h"

#include "host/Renderer.h"
#include "host/gtk/NativeOverlays.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TK_TYPE_COVER (tk_cover_get_type())
G_DECLARE_FINAL_TYPE(TkCover, tk_cover, TK, COVER, GtkWidget)
G_END_DECLS

struct _TkCover {
    GtkWidget parent_instance;
    // Back pointer for the GTK callbacks; null once the CoverLayer is destroyed.
    tk::host::CoverLayer* owner;
    int width;
    int height;
};

G_DEFINE_TYPE(TkCover, tk_cover, GTK_TYPE_WIDGET)

static void tk_cover_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                             int* minimumBaseline, int* naturalBaseline)
{
    TkCover* cover = TK_COVER(widget);
    *minimum = *natural = orientation == GTK_ORIENTATION_HORIZONTAL ? cover->width : cover->height;
    *minimumBaseline = *naturalBaseline = -1;
}

static gboolean tk_cover_contains(GtkWidget* widget, double x, double y)
{
    TkCover* cover = TK_COVER(widget);
    // This is GTK's hit test. Returning false lets the pick fall through to what lies below, such
    // as the native widgets.
    return cover->owner && cover->owner->takesPointer(tk::Point{x, y});
}

static void tk_cover_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    TkCover* cover = TK_COVER(widget);
    if (cover->owner)
        cover->owner->snapshot(snapshot);
}

static void tk_cover_class_init(TkCoverClass* klass)
{
    GTK_WIDGET_CLASS(klass)->measure = tk_cover_measure;
    GTK_WIDGET_CLASS(klass)->contains = tk_cover_contains;
    GTK_WIDGET_CLASS(klass)->snapshot = tk_cover_snapshot;
}

static void tk_cover_init(TkCover* cover)
{
    cover->owner = nullptr;
    cover->width = cover->height = 0;
}

namespace tk::host {

CoverLayer::CoverLayer(GtkFixed* layer, Renderer& renderer, int width, int height)
    : renderer_(renderer)
{
    TkCover* cover = TK_COVER(g_object_new(TK_TYPE_COVER, nullptr));
    cover->owner = this;
    cover->width = width;
    cover->height = height;
    widget_ = GTK_WIDGET(cover);
    // The fixed layer becomes the widget's parent, at its top-left corner.
    gtk_fixed_put(layer, widget_, 0, 0);
}

CoverLayer::~CoverLayer()
{
    // Only the back pointer is cleared; the widget stays in the layer and goes on answering with
    // nothing drawn and no pointer taken.
    TK_COVER(widget_)->owner = nullptr;
}

void CoverLayer::update(Window* shown, const NativeOverlays& overlays)
{
    // A redraw is needed when patches disappear, to erase them, as well as when there are new
    // ones; when there were none before and none now, nothing is queued.
    bool hadPatches = !patches_.empty();
    patches_.clear();
    // With no shown window, all patches are dropped.
    if (shown)
        for (const auto& [view, clip] : overlays.shownWidgets()) {
            auto more = coverPatches(*view, clip);
            patches_.insert(patches_.end(), more.begin(), more.end());
        }
    if (hadPatches || !patches_.empty())
        gtk_widget_queue_draw(widget_);
}

bool CoverLayer::takesPointer(Point at) const
{
    // The window of a live patch: the patches outlive no view, so no window
    // is kept here that might die before the next update.
    for (const auto& patch : patches_)
        if (const View* root = patch.root.get())
            if (Window* window = root->window())
                return coverTakesTouch(patches_, *window, at);
    return false;
}

void CoverLayer::snapshot(GdkSnapshot* snapshot)
{
    for (const auto& patch : patches_) {
        const View* root = patch.root.get();
        // A patch whose root is gone, or has no superview, is skipped, as in a screenshot.
        if (!root || !root->superview())
            continue;
        graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>(patch.rect.x()), static_cast<float>(patch.rect.y()),
                                                  static_cast<float>(patch.rect.width()),
                                                  static_cast<float>(patch.rect.height()));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &area);
        // The context is clipped to the patch, so the root draws nothing outside it.
        cairo_rectangle(cr, patch.rect.x(), patch.rect.y(), patch.rect.width(), patch.rect.height());
        cairo_clip(cr);
        // The root is drawn through its superview's transform, into the window coordinates the
        // patch rectangles use.
        AffineTransform toWindow = Renderer::presentedTransformToWindow(*root->superview());
        cairo_matrix_t m{toWindow.a, toWindow.b, toWindow.c, toWindow.d, toWindow.tx, toWindow.ty};
        cairo_transform(cr, &m);
        renderer_.draw(cr, *root);
        cairo_destroy(cr);
    }
}

} // namespace tk::host
