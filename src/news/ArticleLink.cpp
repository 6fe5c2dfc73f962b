/*
 * Parses the addresses the article web view is about to load. percentDecode turns %XX escapes into
 * bytes and rejects any result that is not valid UTF-8, and both tag and articleId pass the pieces
 * they cut out through it. tag looks for the "client:tag=" marker and splits what follows at the
 * first "%". articleId compares an apiBase prefix without regard to case, then compares the
 * article path exactly, and scans the query fields.
 */
#include "news/ArticleLink.h"

#include <glib.h>

namespace {

constexpr std::string_view tagMarker = "client:tag=";
constexpr std::string_view articlePath = "/views/art/item?";

// Maps one hex digit of either case to 0..15. Any other character gives -1, which percentDecode
// treats as a malformed escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // A text shorter than the prefix cannot match. The size check also keeps the comparison inside
    // text, a view that need not end in a NUL.
    if (text.size() < prefix.size())
        return false;
    return g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

} // namespace

bool ArticleLink::looksLikeImage(std::string_view url)
{
    // Plain substring tests, so both "photo.jpg?x" and "/jpgallery/" count.
    return url.find("jpg") != std::string_view::npos || url.find("png") != std::string_view::npos
        || url.find("gif") != std::string_view::npos;
}

std::optional<ArticleLink::Tag> ArticleLink::tag(std::string_view url)
{
    const auto marker = url.find(tagMarker);
    if (marker == std::string_view::npos)
        return std::nullopt;
    // For "client:tag=7%7Csports", rest is "7%7Csports", the key is "7", and "%7Csports" decodes
    // to "|sports". After the separator is skipped, the name is "sports".
    const std::string_view rest = url.substr(marker + tagMarker.size());
    const auto percent = rest.find('%');
    Tag tag;
    // With no "%", substr(0, npos) keeps the whole rest as the key.
    tag.key = std::string(rest.substr(0, percent));
    if (tag.key.empty())
        return std::nullopt;
    if (percent == std::string_view::npos)
        return tag;
    // A decode failure or an empty result leaves name empty, but the tag is still returned with
    // its key.
    if (auto decoded = percentDecode(rest.substr(percent)); decoded && !decoded->empty()) {
        // The separator is one character, however many bytes it takes.
        const char* text = decoded->c_str();
        // percentDecode has already checked decoded as UTF-8, so this step lands on a character
        // boundary inside the string. A lone separator leaves name empty.
        const char* afterSeparator = g_utf8_next_char(text);
        tag.name = std::string(afterSeparator, decoded->c_str() + decoded->size());
    }
    return tag;
}

std::optional<std::string> ArticleLink::articleId(std::string_view url, std::string_view apiBase)
{
    // An empty apiBase would match every URL as a prefix, so it is refused first.
    if (apiBase.empty() || !startsWithIgnoringCase(url, apiBase))
        return std::nullopt;
    std::string_view rest = url.substr(apiBase.size());
    // Only the base is compared without case. The path must match exactly, so "/Views/art/item?"
    // gives none.
    if (!rest.starts_with(articlePath))
        return std::nullopt;
    std::string_view query = rest.substr(articlePath.size());
    // The fragment is cut off before splitting, so "id=5#top" yields "5".
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view field = query.substr(0, end);
        // The field name must match exactly, so "xid=5" does not count. The first "id=" field
        // decides even when it is empty: that ends the search with none, and later fields are not
        // tried.
        if (field.starts_with("id=")) {
            auto id = percentDecode(field.substr(3));
            if (!id || id->empty())
                return std::nullopt;
            return id;
        }
        if (end == std::string_view::npos)
            break;
        // For the query "a=1&id=42", the first pass sees "a=1" and drops it with its "&". The
        // second pass then returns "42".
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<std::string> ArticleLink::percentDecode(std::string_view text)
{
    std::string out;
    // The output is never longer than the input, since each three-character escape becomes one
    // byte.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two characters after the "%". In a text of size 5, a "%" at index 3
        // fails because 3 + 2 >= 5.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // high * 16 + low lies in 0..255. For example, "%41" gives 4 * 16 + 1 = 65, which is "A".
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // The check runs on the whole result, so escapes that together form one multi-byte character
    // pass, while a lone "%FF" fails.
    if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr))
        return std::nullopt;
    return out;
}
