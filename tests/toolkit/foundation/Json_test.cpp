/*
 * Tests tk::parseJson and tk::parseJsonValue. The nested helper builds text up to hundreds of
 * thousands of levels deep. The cases check that nesting up to tk::maxJsonDepth is read exactly as
 * Json::parse reads it, while one more level, or far more, is refused. Brackets inside strings do
 * not count as nesting. parseJson only accepts an object or array at the root, whereas
 * parseJsonValue accepts any value.
 */
#include "foundation/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tk::Json;

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// `depth` arrays, objects, or both in turn, around `inner`.
std::string nested(std::size_t depth, char kind, const std::string& inner = "1")
{
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
        // With 'm', even levels are arrays and odd levels are objects, so depth 3 builds
        // [{"k":[1]}].
        const bool array = kind == '[' || (kind == 'm' && i % 2 == 0);
        open += array ? "[" : "{\"k\":";
        close += array ? ']' : '}';
    }
    // close is built from the outside in, so it is reversed to close the innermost level first.
    // For example, depth 2 with 'm' gives close "]}", reversed to "}]", which yields [{"k":1}].
    return open + inner + std::string(close.rbegin(), close.rend());
}

TEST(ParseJson, NestingUpToTheLimitIsReadAndDeeperIsRefused)
{
    constexpr std::size_t limit = tk::maxJsonDepth;
    struct Case {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"arrays at the limit", nested(limit, '['), true},
        {"objects at the limit", nested(limit, '{'), true},
        {"arrays and objects in turn at the limit", nested(limit, 'm'), true},
        {"arrays one past it", nested(limit + 1, '['), false},
        {"objects one past it", nested(limit + 1, '{'), false},
        {"in turn one past it", nested(limit + 1, 'm'), false},
        {"past it deep inside a list answer's record",
         R"({"data":[{"ID":1,"Title":)" + nested(limit, '[') + R"(}],"lastid":1})", false},
        {"400,000 arrays (800 KB)", nested(400000, '['), false},
        {"400,000 arrays never closed", repeat("[", 400000), false},
        {"siblings each at the limit: the depth falls as they close",
         "[" + repeat(nested(limit - 1, 'm') + ",", 1000) + "0]", true},
        {"brackets inside text do not nest", "[\"" + repeat("[{", 400000) + "\"]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Json> value = tk::parseJson(c.text);
        // ASSERT rather than EXPECT, so an absent value is never dereferenced below.
        ASSERT_EQ(value.has_value(), c.read);
        if (c.read) {
            // Accepted text must match Json::parse exactly, which shows the depth check changes
            // nothing about what is read.
            EXPECT_TRUE(tk::identical(*value, Json::parse(c.text))) << "read exactly as written";
        }
    }
}

TEST(ParseJson, OnlyAnObjectOrAnArrayIsAnAnswerAnyValueIsAValue)
{
    struct Case {
        std::string text;
        std::optional<Json> answer;
        std::optional<Json> value;
    } cases[] = {
        {R"({"a":[1,"x",null]})", Json{{"a", {1, "x", nullptr}}}, Json{{"a", {1, "x", nullptr}}}},
        {"[]", Json::array(), Json::array()},
        {"42", std::nullopt, Json(42)},
        {R"("text")", std::nullopt, Json("text")},
        {"null", std::nullopt, Json(nullptr)},
        {"", std::nullopt, std::nullopt},
        {"{\"a\":1} trailing", std::nullopt, std::nullopt},
        {"[1,]", std::nullopt, std::nullopt},
        {nested(tk::maxJsonDepth + 1, '['), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // parseJson gives nothing for a scalar root such as 42, even though parseJsonValue reads
        // it.
        EXPECT_EQ(tk::parseJson(c.text), c.answer);
        EXPECT_EQ(tk::parseJsonValue(c.text), c.value);
    }
}

} // namespace
