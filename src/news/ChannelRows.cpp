/*
 * Maps table rows to banner, article and tag entries. For example, 18 articles give 1 + 18 + 2 =
 * 21 rows, with tags at rows 10 and 20.
 */
#include "news/ChannelRows.h"

std::size_t ChannelRows::count(std::size_t articles)
{
    return articles == 0 ? 0 : 1 + articles + articles / 9;
}

ChannelRows::Row ChannelRows::at(std::size_t row)
{
    if (row == 0)
        return {Kind::Banner, 0};
    if (row % 10 == 0)
        return {Kind::Tag, row / 10 - 1};
    return {Kind::Article, row - 1 - row / 10};
}
