#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tk {

// MD5 of the bytes as 32 lower-case hex digits.
std::string md5Hex(std::string_view bytes);
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64Encode(std::string_view bytes);
// Nothing unless the text is padded standard Base64 (no spaces or line breaks).
std::optional<std::string> base64Decode(std::string_view text);

} // namespace tk
