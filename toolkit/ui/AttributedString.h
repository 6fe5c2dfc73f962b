#pragma once

#include "ui/Color.h"
#include "ui/Font.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tk {

enum class UnderlineStyle { None, Single, Double };

// Attributes of a run of text; unset ones come from the view that shows it.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
    UnderlineStyle underline = UnderlineStyle::None;
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

// UTF-8 text with attributed runs. Ranges are byte offsets into the UTF-8
// text (what Pango's attribute lists take).
class AttributedString {
public:
    struct Run {
        std::size_t start = 0;
        std::size_t length = 0;
        TextAttributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    // The whole text with one set of attributes.
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return text_; }
    const std::vector<Run>& runs() const { return runs_; }
    bool empty() const { return text_.empty(); }
    // Later runs override earlier ones where they overlap. Ranges beyond the
    // text are clipped.
    void addAttributes(std::size_t start, std::size_t length, const TextAttributes& attributes);
    // The attributes in force at byte `offset`, merged over the runs.
    TextAttributes attributesAt(std::size_t offset) const;

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    std::string text_;
    std::vector<Run> runs_;
};

} // namespace tk
