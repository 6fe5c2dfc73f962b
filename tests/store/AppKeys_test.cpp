/*
 * Checks AppKeys::isAppKey against the app's fixed keys, whole key families, counter keys with any
 * channel prefix and every channel's VisitCounter keys. It also checks look-alikes that must be
 * refused: tag names, a changed case, extra or missing letters, and a missing separator.
 */
#include "store/AppKeys.h"

#include "common/Channel.h"
#include "net/VisitCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AppKeys, TheAppsOwnKeysAndFamiliesAreKnownAndOthersAreNot)
{
    // A family prefix counts even with an empty member, as in "list_" or "web_", and a counter
    // name counts after any prefix that ends in "_".
    const char* own[] = {
        "cache", "big", "img",                                   // switches
        "name", "icon",                                          // login profile
        "list_hot", "tags_zixun", "scr_yejie", "scrr_hot",       // stored lists and banners
        "list_", "scr_unknown",                                  // any member of those families
        "web_42", "web_", "isCollect-42", "isCollect-abc",       // stored pages, favourite flags
        "hot_gg_visit_count", "zixun_gg_visit_usernum", "x_gg_visit_time", "_gg_exit_count", // counters
    };
    for (const char* key : own)
        EXPECT_TRUE(AppKeys::isAppKey(key)) << key;
    for (const auto& channel : Channel::all())
        for (const std::string& key : VisitCounter::keys(channel.key))
            EXPECT_TRUE(AppKeys::isAppKey(key)) << key;

    // The bare prefixes without "_", the counter names without a prefix, or with extra letters,
    // and the empty key must all be refused.
    const char* tags[] = {
        "zhinengshouji", "智能手机", "", "Cache", "caches", "bigdata", "names", "iconic", "list", "listen",
        "web", "website", "isCollect", "scrap", "gg_visit_count", "hot_gg_visit_counts", "hotgg_visit_count",
    };
    for (const char* key : tags)
        EXPECT_FALSE(AppKeys::isAppKey(key)) << key;
}

} // namespace
