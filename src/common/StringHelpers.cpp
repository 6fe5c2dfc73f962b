/*
 * Wraps percent-encoding, MD5 and Base64 for strings. Only URLEncodedString has its own logic; the
 * other two pass the text to the foundation hash helpers.
 */
#include "common/StringHelpers.h"

#include "foundation/Hash.h"

#include <cstring>

std::string URLEncodedString(std::string_view text)
{
    static constexpr char kept[] = "!$&'()*+,-./:;=?@_~%#[]";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // strchr also finds the terminating null of kept, so without the c != 0 test a zero byte
        // would be copied; with it, zero becomes "%00".
        if (alnum || (c != 0 && std::strchr(kept, c))) {
            out += ch;
        } else {
            out += '%';
            // The high nibble, then the low one: a space (0x20) becomes "%20", and byte 0xE5
            // becomes "%E5".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string MD5(std::string_view text)
{
    return tk::md5Hex(text);
}

std::string encodeBase64String(std::string_view text)
{
    return tk::base64Encode(text);
}
