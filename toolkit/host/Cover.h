#pragma once

#include "ui/Geometry.h"
#include "ui/Object.h"

#include <vector>

namespace tk {
class View;
class Window;
} // namespace tk

namespace tk::host {

// A native widget (a web page, a text input) is a real widget over the drawn
// tree, so the views the toolkit draws after it (its own subviews, such as the
// buttons a screen adds to a web view's scroll view, and views that come later
// in the tree, such as an alert or a HUD) would be hidden under it. The host
// draws those views again on a layer above the native widgets, cut to the part
// of the widget they overlap. A patch is one such view with its subtree.
struct CoverPatch {
    WeakRef<const View> root;
    Rect rect; // in window points: the root's visible part within the widget's
};

// The patches over `native` (a view with a native widget, visible within
// `widgetClip`, in window points), back to front. Views that draw nothing of
// their own (no background, contents or border; plain containers) are not
// patches themselves: their subviews are looked at instead, so a transparent
// container leaves the page under it visible and touchable.
std::vector<CoverPatch> coverPatches(const View& native, const Rect& widgetClip);

// True when a touch at `point` (window points) belongs to the cover layer: it
// falls in a patch and the tree's hit-test finds a view of that patch, so a
// touch on a view drawn over a web page reaches the view, not the page.
bool coverTakesTouch(const std::vector<CoverPatch>& patches, Window& window, Point point);

} // namespace tk::host
