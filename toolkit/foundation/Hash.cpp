/*
 * Thin wrappers over GLib's MD5 checksum and Base64 routines, using deleters so GLib-owned memory
 * is freed on every path; decoding first runs its own strict check because GLib's decoder accepts
 * anything.
 */
#include "foundation/Hash.h"

#include <glib.h>

#include <memory>

namespace tk {

namespace {
struct ChecksumFree {
    void operator()(GChecksum* c) const { g_checksum_free(c); }
};
struct GFree {
    void operator()(void* p) const { g_free(p); }
};
} // namespace

std::string md5Hex(std::string_view bytes)
{
    std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(G_CHECKSUM_MD5));
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    // Copied into the std::string before the checksum is freed at scope exit.
    return g_checksum_get_string(checksum.get()); // lower-case hex, owned by the checksum
}

std::string base64Encode(std::string_view bytes)
{
    std::unique_ptr<gchar, GFree> text(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return text.get();
}

std::optional<std::string> base64Decode(std::string_view text)
{
    // g_base64_decode skips characters outside the alphabet and never reports
    // an error, so check the text is canonical standard Base64 first.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                              || c == '+' || c == '/';
        if (c == '=') {
            // '=' may sit only in the last two places: in "QQ==" (size 4), i=2 gives 4 < 4, false,
            // so it is kept; in "Q=QQ", i=1 gives 3 < 4 and is rejected.
            if (i + 2 < text.size())
                return std::nullopt;
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    // Empty text passes the check and decodes to empty bytes without calling GLib.
    if (text.empty())
        return std::string();
    // g_base64_decode reads a zero-terminated string, which a string_view does not promise.
    const std::string zeroTerminated(text);
    gsize length = 0;
    std::unique_ptr<guchar, GFree> bytes(g_base64_decode(zeroTerminated.c_str(), &length));
    return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

} // namespace tk
