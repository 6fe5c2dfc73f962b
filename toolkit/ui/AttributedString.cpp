/*
 * Stores the text plus a list of attribute runs, appended in call order. addAttributes clips each
 * range to the text and drops empty ones. attributesAt merges every run that covers a byte.
 */
#include "ui/AttributedString.h"

#include <algorithm>

namespace tk {

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : text_(std::move(text))
{
    // A default TextAttributes adds no run, so plain text keeps an empty run list.
    if (!(attributes == TextAttributes{}))
        addAttributes(0, text_.size(), attributes);
}

void AttributedString::addAttributes(std::size_t start, std::size_t length, const TextAttributes& attributes)
{
    if (start >= text_.size())
        return;
    length = std::min(length, text_.size() - start);
    if (length == 0)
        return;
    runs_.push_back({start, length, attributes});
}

TextAttributes AttributedString::attributesAt(std::size_t offset) const
{
    TextAttributes merged;
    // Later runs override earlier ones field by field, but only with set values: an unset font or
    // colour, or a None underline, never clears an earlier one.
    for (const auto& run : runs_) {
        if (offset < run.start || offset >= run.start + run.length)
            continue;
        if (run.attributes.font)
            merged.font = run.attributes.font;
        if (run.attributes.color)
            merged.color = run.attributes.color;
        if (run.attributes.underline != UnderlineStyle::None)
            merged.underline = run.attributes.underline;
    }
    return merged;
}

} // namespace tk
