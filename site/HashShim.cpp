// TEMPORARY until the shared helpers land; removed on merge.
#include "foundation/Hash.h"

#include <glib.h>

namespace tk {

// GLib returns a newly allocated lowercase hex digest; it is copied into a std::string and then
// released with g_free.
std::string md5Hex(std::string_view bytes)
{
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(hex);
    g_free(hex);
    return out;
}

// Same ownership pattern: the encoded text is copied out and the GLib buffer is freed.
std::string base64Encode(std::string_view bytes)
{
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    // The copy gives g_base64_decode the NUL-terminated string it reads, since a string_view need
    // not end in one.
    std::string copy(text);
    gsize size = 0;
    guchar* data = g_base64_decode(copy.c_str(), &size);
    std::string out(reinterpret_cast<const char*>(data), size);
    g_free(data);
    return out;
}

} // namespace tk
