#pragma once

#include "ui/AttributedString.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/TextAlignment.h"

typedef struct _cairo cairo_t;

namespace tk::host {

// Text to draw, as labels, text fields and text views hold it.
struct TextBlock {
    AttributedString text;
    Font font = Font::defaultFont();
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Natural;
    // 1: one line; 0: as many as fit; n: at most n.
    int lines = 1;
    LineBreakMode lineBreak = LineBreakMode::TruncateTail;
};

enum class VerticalPlacement { Center, Top };

// Draws text with Pango in the fonts and on the same kind of Pango context
// that the toolkit measures with (TextMeasure), so that a label sized by
// sizeToFit shows all of its text.
//
// Line breaking, as the platform's labels do it:
//  - one line: the truncating modes cut the text with "…" at the head, middle
//    or tail; the others (word wrap, char wrap, clip) show the line clipped
//    at the rectangle's edges;
//  - more lines: the text wraps at word boundaries (any character for char
//    wrap; CJK text breaks between characters either way); the truncating
//    modes put "…" on the last line that fits (the line limit, or with no
//    limit the rectangle's height); the others stop after the line limit.
// Text is clipped to the rectangle. Natural alignment is left.
struct TextPainter {
    // `rect` in cr's user space (points). Returns the rectangle the drawn
    // lines take (for an empty text: a zero-width rectangle of one line's
    // height where a caret would stand).
    static Rect draw(cairo_t* cr, const TextBlock& block, const Rect& rect,
                     VerticalPlacement placement = VerticalPlacement::Center);
};

} // namespace tk::host
