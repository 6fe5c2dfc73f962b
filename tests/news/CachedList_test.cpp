/*
 * Checks CachedList's round trip through the shared user-defaults store. Columns read back only
 * when there are the expected number of equal-length arrays. The cover column's null survives as
 * empty text. A refused write leaves the earlier copy in place.
 */
#include "news/CachedList.h"

#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

TEST(CachedList, NullCoverIsStoredAsEmptyTextAndReadsBackAsNull)
{
    auto& store = tk::UserDefaults::standard();
    const tk::Json columns = tk::Json::parse(R"([[1,2],["d1","d2"],["","shipin"],[0,"5"],[null,"http://x/c.jpg"],["a","b"]])");
    ASSERT_TRUE(CachedList::write(store, "list_hot", columns, 4));
    // Column 4 is the cover column here, so its null is stored as "" while column 2's "" stays as
    // it stands.
    EXPECT_EQ((*store.objectForKey("list_hot"))[4], tk::Json::parse(R"(["","http://x/c.jpg"])"));

    // Reading with six columns and cover index 4 turns that "" back into null, so the whole input
    // comes back equal.
    auto read = CachedList::read(store, "list_hot", 6, 4);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, columns);
}

TEST(CachedList, OtherShapesReadAsAbsent)
{
    auto& store = tk::UserDefaults::standard();
    const char* shapes[] = {
        R"("text")",
        R"({"a":1})",
        R"([])",
        R"([[1],[2],[3],[4],[5]])",             // five columns of six
        R"([[1],[2],[3],[4],[5],[6],[7]])",     // seven
        R"([[1],[2],[3],[4],[5],"six"])",       // a column that is no array
        R"([[1,2],[2],[3],[4],[5],[6]])",       // unequal lengths
    };
    for (const char* shape : shapes) {
        ASSERT_TRUE(store.setObject(tk::Json::parse(shape), "list_zixun"));
        // Each shape fails one check: not an array, no columns, five or seven columns, a column
        // that is text, or columns of lengths 2 and 1.
        EXPECT_FALSE(CachedList::read(store, "list_zixun", 6, 4)) << shape;
    }
    store.removeObjectForKey("list_zixun");
    EXPECT_FALSE(CachedList::read(store, "list_zixun", 6, 4));

    // Six empty columns are a stored list, with nothing in it.
    ASSERT_TRUE(store.setObject(tk::Json::parse("[[],[],[],[],[],[]]"), "list_zixun"));
    auto empty = CachedList::read(store, "list_zixun", 6, 4);
    ASSERT_TRUE(empty);
    EXPECT_TRUE((*empty)[0].empty());
}

TEST(CachedList, RefusedWriteKeepsTheOldCopy)
{
    auto& store = tk::UserDefaults::standard();
    const tk::Json good = tk::Json::parse(R"([["n"],["rollpic_default"],[1],["k"]])");
    ASSERT_TRUE(CachedList::write(store, "tags_hot", good, std::nullopt));
    // The refusal returns false, and the read below still yields the first columns.
    EXPECT_FALSE(CachedList::write(store, "tags_hot", tk::Json::parse(R"([[null],[""],[1],["k"]])"), std::nullopt));
    EXPECT_EQ(CachedList::read(store, "tags_hot", 4, std::nullopt), good);
}

} // namespace
