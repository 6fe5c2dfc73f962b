#pragma once

#include "foundation/Json.h"

#include <string>

namespace tk {

// The app's configuration, read once at start from one JSON file. Server
// addresses, kit ids and keys, and the statistics salt and table live here and
// nowhere in code; none of them is ever logged.
//
// The file is found, in order: the path given to load(), $NEWSREADER_SETTINGS,
// then config/settings.json of the source tree. Keys missing from the file
// take the defaults below (local site addresses; secrets default to empty).
struct Settings {
    // Servers (plain HTTP base addresses, no trailing slash).
    std::string apiBase = "http://127.0.0.1:18080";
    std::string configBase = "http://127.0.0.1:18081";
    std::string statsA = "http://127.0.0.1:18082";
    std::string statsB = "http://127.0.0.1:18083";
    // The platform's push-notification service (on this machine the site's
    // stand-in, on the configuration server); empty: no push service.
    std::string pushBase = "http://127.0.0.1:18081";
    // What the push service asks of a sender (the site and the tools that
    // send pushes read it; the app never does).
    std::string pushSecret;
    // The host that the start-up and channel pages test for reachability.
    std::string reachabilityHost = "127.0.0.1";

    // Kits.
    std::string shareAppKey, qqAppId, qqAppKey, wechatAppId, wechatAppSecret;
    std::string weiboAppKey, weiboAppSecret, weiboRedirectURL;
    std::string pushAppKey, commentAppId, commentAppKey;

    // Statistics: the 14-character salt and the substitution table. The table
    // is 62 characters: the image of each of
    // "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", in that order.
    std::string statSalt;
    std::string statTable;

    // The store's address (scheme, host and port; a path there is ignored: the
    // review page's path and query are the app's) and the app's id in the store.
    std::string storeReviewURL;
    std::string appStoreId;

    // Device and bundle.
    std::string shortVersion = "1.0.0";
    std::string systemName = "iOS";
    std::string systemVersion = "9.3.2";
    std::string deviceName = "Desktop";

    // The host window's screen in points, and how long a background task may run.
    double screenWidth = 375;
    double screenHeight = 667;
    double backgroundTime = 180;

    // Folder of image resources; empty means resources/ of the source tree.
    std::string resourcesDir;

    // The whole file as read, for keys that have no field.
    Json raw = Json::object();

    static Settings fromJson(const Json& json);
    Json toJson() const;

    // The process-wide settings; load() replaces them. Returns false (and keeps
    // the defaults) when the file is missing or is not a JSON object.
    static Settings& shared();
    static bool load(const std::string& path = {});
    static std::string defaultPath();
};

} // namespace tk
