#pragma once

#include "ui/AttributedString.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/TextAlignment.h"

namespace tk {

// Text sizes as Pango lays the text out in the host's fonts, without a display
// (a Cairo font map on fontconfig). The host draws with the same settings, so
// what the toolkit measures is what appears.
struct TextMeasure {
    // The size of `text` laid out within `maxWidth` (<= 0: unbounded) and at
    // most `lines` lines (0: any number), rounded up to whole points.
    static Size measure(const AttributedString& text, const Font& font, double maxWidth, int lines,
                        LineBreakMode mode);
    static Size measure(const std::string& text, const Font& font, double maxWidth = 0, int lines = 1,
                        LineBreakMode mode = LineBreakMode::TruncateTail);
};

} // namespace tk
