/*
 * Checks how ListAnswer::read turns a parsed list answer into records and a lastid cursor, and how
 * RecordValues pulls single fields out of one record with fallbacks. read takes an optional parsed
 * document and, for tag lists, the name of the identifying key. It refuses shapes that hold no
 * usable list. Otherwise it keeps the object records and reads the cursor from a number or from
 * numeric text.
 */
#include "news/ListAnswer.h"
#include "news/RecordValues.h"

#include <gtest/gtest.h>

namespace {

TEST(ListAnswer, ShapesThatAreNoListAreRefused)
{
    // Each body must make read return nothing. The last one shows that a non-empty data array is
    // refused when no entry is an object with a usable identifier, while an empty array is
    // accepted further down.
    const char* refused[] = {
        R"([{"ID":1}])",           // a top level that is not an object
        R"({"data":{"ID":1}})",    // data not an array
        R"({"data":null,"lastid":5})",
        R"({"data":"1,2,3"})",
        R"({"data":[[{"ID":1}],{"Title":"no id"},{"ID":null},{"ID":{"n":1}}],"lastid":4})", // none usable
    };
    for (const char* body : refused)
        EXPECT_FALSE(ListAnswer::read(tk::parseJson(body))) << body;
    // A document that failed to parse arrives as nullopt and is refused in the same way.
    EXPECT_FALSE(ListAnswer::read(std::nullopt));

    // A tag list's records are known by their "Key".
    EXPECT_FALSE(ListAnswer::read(tk::parseJson(R"({"data":[{"ID":1,"Name":"a"}]})"), "Key"));
    // Once one record carries the key, read keeps every object, including the one with only an ID,
    // so two records come back.
    auto tags = ListAnswer::read(tk::parseJson(R"({"data":[{"ID":1},{"Key":"ai"}],"lastid":3})"), "Key");
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->records.size(), 2u);
    EXPECT_EQ(tags->lastid, 3);
}

TEST(ListAnswer, RecordsAndCursor)
{
    // A missing data member still gives an answer with no records, and a cursor that is null,
    // absent or non-numeric text reads as 0.
    struct Case {
        const char* body;
        std::size_t records;
        // The cursor is a long long, so the 2^53 + 1 case, which a double would round, and the
        // 2^32 case compare exactly.
        long long lastid;
    } cases[] = {
        {R"({"data":[{"ID":1},{"ID":2}],"lastid":2})", 2, 2},
        {R"({"data":[{"ID":1}],"lastid":"77"})", 1, 77},
        {R"({"data":[{"ID":1}]})", 1, 0},                       // no cursor
        {R"({"data":[],"lastid":null})", 0, 0},                 // null cursor
        {R"({"data":[],"lastid":"end"})", 0, 0},                // text that is no number
        {R"({"lastid":9})", 0, 9},                              // no data: no records
        {R"({"data":[1,"x",null,[],{"ID":3}],"lastid":3})", 1, 3}, // only objects count
        {R"({"data":[],"lastid":9007199254740993})", 0, 9007199254740993LL},
        {R"({"data":[],"lastid":"4294967296"})", 0, 4294967296LL},
    };
    for (const auto& c : cases) {
        auto answer = ListAnswer::read(tk::parseJson(c.body));
        ASSERT_TRUE(answer) << c.body;
        EXPECT_EQ(answer->records.size(), c.records) << c.body;
        EXPECT_EQ(answer->lastid, c.lastid) << c.body;
    }
}

TEST(RecordValues, UnusableValuesGetDefaults)
{
    // The record mixes null, object, number, text and bool values, so each accessor meets every
    // kind.
    const tk::Json record = tk::Json::parse(
        R"({"ID":42,"Key":"ai","Title":null,"Descript":{"a":1},"Type":7,"CommentsCount":"12","Cover":null,"Name":true})");
    // identifier keeps a number or a string as it stands and gives nothing for a missing key, null
    // or an array.
    EXPECT_EQ(RecordValues::identifier(record, "ID"), tk::Json(42));
    EXPECT_EQ(RecordValues::identifier(record, "Key"), tk::Json("ai"));
    EXPECT_FALSE(RecordValues::identifier(record, "Missing"));
    EXPECT_FALSE(RecordValues::identifier(tk::Json::parse(R"({"ID":null})"), "ID"));
    EXPECT_FALSE(RecordValues::identifier(tk::Json::parse(R"({"ID":[1]})"), "ID"));

    // text falls back to an empty string for null, an object, a bool or a missing key, yet passes
    // a number through unchanged.
    EXPECT_EQ(RecordValues::text(record, "Title"), tk::Json(""));
    EXPECT_EQ(RecordValues::text(record, "Descript"), tk::Json(""));
    EXPECT_EQ(RecordValues::text(record, "Type"), tk::Json(7));
    EXPECT_EQ(RecordValues::text(record, "Name"), tk::Json(""));
    EXPECT_EQ(RecordValues::text(record, "Missing"), tk::Json(""));
    // count passes text such as "12" through unconverted and gives 0 when the key is missing.
    EXPECT_EQ(RecordValues::count(record, "CommentsCount"), tk::Json("12"));
    EXPECT_EQ(RecordValues::count(record, "Missing"), tk::Json(0));
    // cover is null unless the value is a string, so a number is dropped as well.
    EXPECT_TRUE(RecordValues::cover(record).is_null());
    EXPECT_TRUE(RecordValues::cover(tk::Json::parse(R"({"Cover":5})")).is_null());
    EXPECT_EQ(RecordValues::cover(tk::Json::parse(R"({"Cover":"http://a/b.jpg"})")), tk::Json("http://a/b.jpg"));
}

} // namespace
