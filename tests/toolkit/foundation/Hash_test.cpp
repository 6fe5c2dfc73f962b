/*
 * Checks tk::md5Hex against fixed digests and tk::base64Encode and base64Decode against fixed
 * encodings in both directions. The last test makes sure the decoder returns an empty optional for
 * text that is not in the canonical padded form.
 */
#include "foundation/Hash.h"

#include <gtest/gtest.h>

TEST(Hash, Md5KnownVectors)
{
    // RFC 1321, appendix A.5.
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases)
        EXPECT_EQ(tk::md5Hex(input), digest) << input;
    // Bytes, not C strings: an embedded NUL counts.
    EXPECT_NE(tk::md5Hex(std::string("a\0b", 3)), tk::md5Hex("a"));
}

TEST(Hash, Base64KnownVectorsRoundTrip)
{
    // RFC 4648, section 10, plus bytes that need "+" and "/".
    const std::pair<std::string, const char*> cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\xbf", 3), "+/+/"},
        {"0F2B9A1C-7D3E-4A5B-8C6D-1E2F3A4B5C6D",
         "MEYyQjlBMUMtN0QzRS00QTVCLThDNkQtMUUyRjNBNEI1QzZE"},
    };
    // Each pair is checked both ways, so decoding must give back exactly the original bytes. That
    // includes the empty input and the bytes that need "+" and "/".
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(tk::base64Encode(bytes), text);
        EXPECT_EQ(tk::base64Decode(text), bytes) << text;
    }
    // No line breaks even for long input.
    EXPECT_EQ(tk::base64Encode(std::string(200, 'x')).find('\n'), std::string::npos);
}

TEST(Hash, Base64DecodeRejectsNonCanonicalText)
{
    // Each one is refused: missing or extra padding, a newline or space, "-" which is outside the
    // alphabet, data after the padding, or padding in front.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9v", "Zm9-", "Zg==Zg==", "=Zg="})
        EXPECT_FALSE(tk::base64Decode(bad).has_value()) << bad;
}
