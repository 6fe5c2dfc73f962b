/*
 * Holds a label's text and drawing settings. Each setter stores its value and then marks the view
 * for redraw, so the next draw uses it. Size comes from TextMeasure with the stored font, line
 * count and break mode, and describe adds the text and an underline flag to the view's
 * description.
 */
#include "ui/Label.h"

#include "ui/TextMeasure.h"
#include "ui/ViewDescription.h"

namespace tk {

Label::Label()
{
    setUserInteractionEnabled(false);
}

Label::Label(const Rect& frame)
    : Label()
{
    setFrame(frame);
}

void Label::setText(const std::string& text)
{
    attributed_ = AttributedString(text);
    setNeedsDisplay();
}

void Label::setAttributedText(AttributedString text)
{
    attributed_ = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(const Font& font)
{
    font_ = font;
    setNeedsDisplay();
}

void Label::setTextColor(Color color)
{
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // A negative count is stored as 0, the "as many lines as needed" value; for example -3 becomes
    // 0.
    numberOfLines_ = lines < 0 ? 0 : lines;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    lineBreakMode_ = mode;
    setNeedsDisplay();
}

Size Label::sizeThatFits(Size size) const
{
    // Only a one-line label passes 0 as maxWidth instead of the offered width; every other count,
    // including 0, measures against size.width.
    double maxWidth = numberOfLines_ == 1 ? 0 : size.width;
    return TextMeasure::measure(attributed_, font_, maxWidth, numberOfLines_, lineBreakMode_);
}

void Label::describe(ViewDescription& d) const
{
    View::describe(d);
    if (!text().empty())
        d.add("text", text());
    // One flag for the whole label: the loop stops at the first run whose underline is not None,
    // so two underlined runs still add it once.
    for (const auto& run : attributed_.runs())
        if (run.attributes.underline != UnderlineStyle::None) {
            d.addFlag("underline");
            break;
        }
}

} // namespace tk
