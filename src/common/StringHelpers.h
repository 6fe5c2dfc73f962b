#pragma once

#include <string>
#include <string_view>

// The string, with every byte of its UTF-8 form escaped as "%XX" (upper-case
// hex) except ASCII letters, digits and "!$&'()*+,-./:;=?@_~%#[]". "%" is never
// escaped, so an already escaped string passes through unchanged.
std::string URLEncodedString(std::string_view text);

// MD5 of the string's UTF-8 bytes as 32 lower-case hex digits.
std::string MD5(std::string_view text);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of the
// string's UTF-8 bytes.
std::string encodeBase64String(std::string_view text);
