#pragma once

#include "ui/AttributedString.h"
#include "ui/Font.h"
#include "ui/TextAlignment.h"
#include "ui/View.h"

#include <string>

namespace tk {

// Read-only text. Takes no touches by default (userInteractionEnabled NO).
// `text` and `attributedText` are two views of one value: setting the plain
// text replaces any attributes; setting attributed text sets the plain text
// to its string.
class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);
    const char* className() const override { return "Label"; }

    const std::string& text() const { return attributed_.string(); }
    void setText(const std::string& text);
    const AttributedString& attributedText() const { return attributed_; }
    bool hasAttributes() const { return !attributed_.runs().empty(); }
    void setAttributedText(AttributedString text);

    Font font() const { return font_; }
    void setFont(const Font& font);
    // Black by default.
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    // 1 by default; 0 means as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    // TruncateTail by default.
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);

    // Measured with Pango in the font the host draws with.
    Size sizeThatFits(Size size) const override;
    void describe(ViewDescription& description) const override;

private:
    AttributedString attributed_;
    Font font_ = Font::defaultFont();
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
};

} // namespace tk
