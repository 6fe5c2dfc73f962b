/*
 * Process-wide text pasteboard; each setString or clear bumps changeCount_, even when the text is
 * unchanged.
 */
#include "foundation/Pasteboard.h"

namespace tk {

Pasteboard& Pasteboard::general()
{
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::setString(std::string text)
{
    string_ = std::move(text);
    ++changeCount_;
}

void Pasteboard::clear()
{
    string_.reset();
    ++changeCount_;
}

} // namespace tk
