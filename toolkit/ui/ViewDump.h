#pragma once

#include "foundation/Json.h"
#include "ui/View.h"

#include <string>

namespace tk {

// Dumps of a view tree, for tests and the host's automation driver. Internal
// parts of controls are left out; the control's own line shows their content.
//
// Text: one line per view, indented two spaces per level, e.g.
//   Label frame=(0, 46, 375, 30) hidden alpha=0.9 text="成功为您推荐9条内容"
// Each line: the class name, then `frame` (in the superview's coordinates by
// default; `windowFrame` in window coordinates with Coordinates::Window), then
// only the properties that differ from a plain view's defaults: tag, text,
// image (the image's name), hidden, alpha, selected, on, and what subclasses
// add. Numbers print as formatNumber does.
//
// JSON: an object per view with "class", "frame" and "windowFrame" (both
// [x, y, w, h]), the described properties, and "subviews" (an array).
struct ViewDump {
    enum class Coordinates { Superview, Window };
    struct Options {
        Coordinates coordinates = Coordinates::Superview;
        bool includeHidden = true; // hidden views (with their subtrees)
        int maxDepth = -1;         // -1: all levels
    };
    static std::string text(const View& root, const Options& options);
    static std::string text(const View& root) { return text(root, Options{}); }
    static Json json(const View& root, const Options& options);
    static Json json(const View& root) { return json(root, Options{}); }
};

} // namespace tk
