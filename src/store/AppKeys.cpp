/*
 * Tells whether a user-defaults key is one the app writes for itself: an exact name, a known
 * prefix, or a visit-counter name preceded by an underscore.
 */
#include "store/AppKeys.h"

#include "net/VisitCounter.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 5> exactKeys{"cache", "big", "img", "name", "icon"};
constexpr std::array<std::string_view, 6> keyPrefixes{"list_", "tags_", "scr_", "scrr_", "web_", "isCollect-"};

} // namespace

bool AppKeys::isAppKey(std::string_view key)
{
    for (std::string_view exact : exactKeys)
        if (key == exact)
            return true;
    for (std::string_view prefix : keyPrefixes)
        if (key.starts_with(prefix))
            return true;
    // The key must be longer than the counter and have '_' just before it: for a counter "cnt",
    // "a_cnt" and "_cnt" match, while "acnt" does not.
    for (std::string_view counter : VisitCounter::names)
        if (key.size() > counter.size() && key.ends_with(counter) && key[key.size() - counter.size() - 1] == '_')
            return true;
    return false;
}
