#pragma once

#include <string_view>

// The user-defaults keys the app writes for itself, so that a key that comes
// from outside (a tag's "Key", from the server or from a link in an article
// page) is never taken for one of them:
//  - the switches "cache", "big" and "img";
//  - the login profile, "name" and "icon";
//  - the stored lists and banners, "list_…", "tags_…", "scr_…" and "scrr_…";
//  - stored article pages, "web_…", and favourite flags, "isCollect-…";
//  - the visit counters, "…_gg_visit_count", "…_gg_visit_usernum",
//    "…_gg_visit_time" and "…_gg_exit_count".
// The families are matched whatever follows (or precedes) the fixed part, so
// that no id or channel, present or future, lets an outside key through.
struct AppKeys {
    static bool isAppKey(std::string_view key);
};
