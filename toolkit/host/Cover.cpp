/*
 * Finds the toolkit views that must be drawn again above a native widget, and decides whether a
 * touch belongs to them. coverPatches walks the widget's subviews and then every later sibling up
 * its ancestor chain, turning each view that draws something into one patch clipped to the widget.
 * coverTakesTouch tests a point against those patches and the window's hit-test.
 */
#include "host/Cover.h"

#include "host/Renderer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace tk::host {

namespace {

// A non-clear background, layer contents or a border counts as drawing; so do these control
// classes even without any of them.
bool drawsItself(const View& view)
{
    if (auto bg = view.backgroundColor(); bg && !bg->isClear())
        return true;
    if (view.layer().contents() || view.layer().borderWidth() > 0)
        return true;
    return dynamic_cast<const Label*>(&view) || dynamic_cast<const ImageView*>(&view)
        || dynamic_cast<const Switch*>(&view) || dynamic_cast<const TextField*>(&view)
        || dynamic_cast<const TextView*>(&view);
}

void collect(const View& view, const Rect& widgetClip, std::vector<CoverPatch>& out)
{
    Rect visible = Renderer::visibleRectInWindow(view);
    if (visible.isEmpty() || !visible.intersects(widgetClip))
        return;
    if (drawsItself(view)) {
        // A drawing view becomes one patch carrying its whole subtree, so its subviews are not
        // visited on their own.
        out.push_back({WeakRef<const View>(&view, view.lifetime()), visible.intersection(widgetClip)});
        return;
    }
    for (const auto& sub : view.subviews())
        collect(*sub, widgetClip, out);
}

} // namespace

std::vector<CoverPatch> coverPatches(const View& native, const Rect& widgetClip)
{
    std::vector<CoverPatch> patches;
    if (widgetClip.isEmpty())
        return patches;
    // The widget's own subviews, then whatever is drawn after the widget's
    // view and each of its ancestors, nearest first.
    for (const auto& sub : native.subviews())
        collect(*sub, widgetClip, patches);
    // For a native view inside a scroll view inside a screen, later siblings of the native view
    // come first, then later siblings of the scroll view, then those of the screen.
    for (const View* v = &native; v->superview(); v = v->superview()) {
        const auto& siblings = v->superview()->subviews();
        bool after = false;
        for (const auto& sibling : siblings) {
            if (after)
                collect(*sibling, widgetClip, patches);
            else if (sibling.get() == v)
                after = true;
        }
    }
    return patches;
}

bool coverTakesTouch(const std::vector<CoverPatch>& patches, Window& window, Point point)
{
    bool inside = false;
    for (const auto& patch : patches)
        if (patch.root && patch.rect.contains(point))
            inside = true;
    if (!inside)
        return false;
    // Lays out first, so the hit-test sees current frames.
    window.layoutIfNeeded();
    const View* hit = window.hitTest(window.convertPointFrom(point, nullptr));
    // The touch belongs to the cover when the hit view or any of its ancestors is a patch root,
    // such as a button inside a patched alert.
    for (const View* v = hit; v; v = v->superview())
        for (const auto& patch : patches)
            if (patch.root.is(v))
                return true;
    return false;
}

} // namespace tk::host
