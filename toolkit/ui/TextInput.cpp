#include "ui/TextInput.h"

#include <glib.h>

namespace tk {

namespace {

constexpr gunichar zeroWidthJoiner = 0x200D;

bool isRegionalIndicator(gunichar c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Code points that belong to the character before them: combining marks,
// variation selectors, emoji skin tones, emoji tag characters and the joiner.
bool extendsCharacter(gunichar c)
{
    return g_unichar_ismark(c) || c == zeroWidthJoiner || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

// The code point at `at` (valid UTF-8) and where the next one starts.
gunichar codePoint(std::string_view text, std::size_t at, std::size_t& next)
{
    const char* p = text.data() + at;
    next = at + static_cast<std::size_t>(g_utf8_next_char(p) - p);
    if (next > text.size())
        next = text.size();
    return g_utf8_get_char(p);
}

} // namespace

std::string validText(std::string_view text)
{
    if (g_utf8_validate_len(text.data(), text.size(), nullptr))
        return std::string(text);
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

std::size_t characterEnd(std::string_view text, std::size_t start)
{
    if (start >= text.size())
        return text.size();
    std::size_t end = 0;
    const gunichar first = codePoint(text, start, end);
    if (end >= text.size())
        return end;
    std::size_t after = 0;
    gunichar next = codePoint(text, end, after);
    if ((first == '\r' && next == '\n') || (isRegionalIndicator(first) && isRegionalIndicator(next)))
        return after; // CR LF; a flag's two letters
    gunichar previous = first;
    while (end < text.size()) {
        next = codePoint(text, end, after);
        const bool joined = previous == zeroWidthJoiner && g_unichar_isgraph(next);
        if (!joined && !extendsCharacter(next))
            break;
        previous = next;
        end = after;
    }
    return end;
}

void removeLastCharacter(std::string& text)
{
    if (text.empty())
        return;
    text = validText(text);
    std::size_t start = 0;
    std::size_t last = 0;
    while (start < text.size()) {
        last = start;
        start = characterEnd(text, start);
    }
    text.erase(last);
}

} // namespace tk
