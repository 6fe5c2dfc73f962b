/*
 * Parses and builds URL query text. parseQuery splits raw text into ordered name/value pairs and
 * runs them through percentDecode only when asked. findParam looks up the first pair with a given
 * name, and percentEncode escapes text for use in a URL. The functions keep no state.
 */
#include "site/Query.h"

namespace site {

namespace {

// Gives the value of one hex digit in either case, or -1, which percentDecode treats as a
// malformed escape.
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

} // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Needs two more characters after the '%'. In "a%4" the trailing "%4" is copied as it
        // stands, and so is "%zz".
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

std::string percentEncode(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Reading unsigned bytes keeps both digit indexes in 0..15: byte 0xC3 becomes "%C3", and a
    // space becomes "%20".
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::vector<QueryParam> parseQuery(std::string_view raw, bool formDecoding)
{
    std::vector<QueryParam> params;
    std::size_t start = 0;
    // The `<=` lets the last piece run to the end of the text. An empty query yields no pairs, and
    // "a&&b=1" yields a with an empty value, then b=1.
    while (start <= raw.size()) {
        std::size_t end = raw.find('&', start);
        if (end == std::string_view::npos)
            end = raw.size();
        const std::string_view piece = raw.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            std::string_view name = piece.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
            if (formDecoding)
                params.push_back({percentDecode(name, true), percentDecode(value, true)});
            else
                params.push_back({std::string(name), std::string(value)});
        }
        start = end + 1;
    }
    return params;
}

std::optional<std::string> findParam(const std::vector<QueryParam>& params, std::string_view name)
{
    for (const auto& p : params) {
        // Only the first match counts, so a repeated name's later values are never returned.
        if (p.name == name)
            return p.value;
    }
    return std::nullopt;
}

} // namespace site
