/*
 * Table tests for URL escaping, plus MD5 hex and Base64, all computed over the UTF-8 bytes of the
 * input.
 */
#include "common/StringHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(URLEncodedString, KeepsLettersDigitsAndTheReservedSetAndEscapesTheRest)
{
    // Letters, digits and the listed reserved characters pass through unchanged, including % and
    // #, so text that is already escaped is not escaped twice. Every other byte becomes %XX in
    // upper-case hex, for example tab becomes %09. The NUL case uses the length constructor so the
    // string keeps all four bytes.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a b", "a%20b"},
        {"100%#x", "100%#x"},
        {"中", "%E4%B8%AD"},
        {"AZaz09", "AZaz09"},
        {"!$&'()*+,-./:;=?@_~%#[]", "!$&'()*+,-./:;=?@_~%#[]"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {std::string("\t\n\x7f\0", 4), "%09%0A%7F%00"},
        {"é", "%C3%A9"},
        {"Ab+/cd==", "Ab+/cd=="},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLEncodedString(c.in), c.out) << c.in;
}

TEST(StringHelpers, MD5AndBase64OfUTF8Bytes)
{
    EXPECT_EQ(MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5("中"), "aed1dfbc31703955e64806b799b67645");
    EXPECT_EQ(encodeBase64String("中"), "5Lit");
    EXPECT_EQ(encodeBase64String("ab"), "YWI=");
    EXPECT_EQ(encodeBase64String(""), "");
}

} // namespace
