/*
 * Checks ChannelRows' layout of a channel list. Row 0 is the banner, articles follow in order, and
 * a tag row stands after every ninth article. at(r) depends only on the row number.
 */
#include "news/ChannelRows.h"

#include <gtest/gtest.h>

namespace {

TEST(ChannelRows, CountIsBannerArticlesAndOneTagPerNine)
{
    // For n > 0 the pairs fit 1 + n + n/9: nine articles give 1 + 9 + 1 = 11. No articles give no
    // banner either.
    const std::pair<std::size_t, std::size_t> counts[] = {{0, 0}, {1, 2}, {8, 9}, {9, 11}, {10, 12}, {18, 21}, {27, 31}};
    for (auto [articles, rows] : counts)
        EXPECT_EQ(ChannelRows::count(articles), rows) << articles;
}

TEST(ChannelRows, EveryArticleHasExactlyOneRowInOrder)
{
    using Kind = ChannelRows::Kind;
    for (std::size_t n = 1; n <= 40; ++n) {
        std::size_t nextArticle = 0;
        std::size_t nextTag = 0;
        for (std::size_t r = 0; r < ChannelRows::count(n); ++r) {
            const auto row = ChannelRows::at(r);
            if (r == 0) {
                EXPECT_EQ(row.kind, Kind::Banner);
            } else if (row.kind == Kind::Tag) {
                EXPECT_EQ(row.index, nextTag++);
                EXPECT_EQ(nextArticle % 9, 0u) << "a tag row stands after each nine articles";
            } else {
                ASSERT_EQ(row.kind, Kind::Article);
                EXPECT_EQ(row.index, nextArticle++);
            }
        }
        EXPECT_EQ(nextArticle, n);
        EXPECT_EQ(nextTag, n / 9);
    }
    // Rows 1–9 hold articles 0–8, so row 10 is tag 0 and row 11 is article 9. Rows 11–19 hold
    // articles 9–17, which makes row 20 tag 1.
    EXPECT_EQ(ChannelRows::at(10).kind, Kind::Tag);
    EXPECT_EQ(ChannelRows::at(20).index, 1u);
    EXPECT_EQ(ChannelRows::at(11).index, 9u);
}

} // namespace
