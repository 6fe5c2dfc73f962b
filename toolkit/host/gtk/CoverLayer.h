#pragma once

#include "host/Cover.h"

#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkFixed GtkFixed;
typedef struct _GdkSnapshot GdkSnapshot;

namespace tk {
class Window;
}

namespace tk::host {

class NativeOverlays;
class Renderer;

// The layer above the native widgets (see Cover.h): a window-sized widget that
// draws the cover patches with the host's renderer and takes a pointer event
// only where coverTakesTouch() says so; everywhere else events fall through to
// the native widget or the drawing area under it. The host gives it the same
// input handling as the drawing area.
class CoverLayer {
public:
    CoverLayer(GtkFixed* layer, Renderer& renderer, int width, int height);
    ~CoverLayer();
    CoverLayer(const CoverLayer&) = delete;
    CoverLayer& operator=(const CoverLayer&) = delete;

    GtkWidget* widget() const { return widget_; }

    // Works out the patches over every native widget on show and redraws.
    void update(Window* shown, const NativeOverlays& overlays);
    const std::vector<CoverPatch>& patches() const { return patches_; }

    // True when a pointer event at `at` (window points) goes to this layer.
    bool takesPointer(Point at) const;

    void snapshot(GdkSnapshot* snapshot); // a GtkSnapshot

private:
    GtkWidget* widget_ = nullptr;
    Renderer& renderer_;
    std::vector<CoverPatch> patches_;
};

} // namespace tk::host
