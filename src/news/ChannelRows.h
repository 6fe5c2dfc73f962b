#pragma once

#include <cstddef>

// The rows of a channel page's table: a banner row on top, then the articles
// in list order with a tag row after every nine of them, so each page of
// articles is followed by the tag loaded with it.
//
// With n articles the table has no rows at all when n is 0 (not even the
// banner), else 1 + n + n / 9 rows. Row 0 is the banner, every row r that is a
// multiple of 10 shows tag r / 10 - 1, and every other row r shows article
// r - 1 - r / 10.
struct ChannelRows {
    enum class Kind { Banner, Article, Tag };
    struct Row {
        Kind kind = Kind::Banner;
        std::size_t index = 0; // article or tag index; 0 for the banner
    };

    static std::size_t count(std::size_t articles);
    // For rows in 0 ..< count(); the index may still lie past a shorter tag list.
    static Row at(std::size_t row);
};
