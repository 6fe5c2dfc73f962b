#pragma once

#include <string>

// The sharing kit's vocabulary. Codes of the platforms the app shares to
// directly are fixed by the app's calls (24, 1, 23); the others are ours.
enum class SharePlatform : int {
    Unknown = 0, // the sheet's cancel
    SinaWeibo = 1,
    SMS = 19,
    CopyLink = 21,
    WeChatSession = 22, // WeChat friends
    WeChatMoments = 23,
    QQFriends = 24,
    WeChat = 997, // the WeChat platforms as one entry of a platform list
    QQ = 998,     // the QQ platforms as one entry of a platform list
};

// The list entry a platform is registered and configured under: QQ friends
// under QQ, WeChat friends and moments under WeChat, the rest as themselves.
SharePlatform sharePlatformGroup(SharePlatform platform);
// The text a person reads for it ("QQ", "新浪微博", "微信朋友圈", ...).
std::string sharePlatformName(SharePlatform platform);
// Every platform but copying the link needs the network.
bool sharePlatformNeedsNetwork(SharePlatform platform);

// Result states as the kit reports them; callers ignore any other value.
enum class ShareState : int { Begin = 0, Success = 1, Fail = 2, Cancel = 3 };

enum class ShareContentType : int { Auto = 0 };

// How a platform authorises: through its installed client app, else its web page.
enum class ShareAuthType { ClientThenWeb, ClientOnly, WebOnly };

// What a failed share reports. `description` is shown to the user as it is.
struct ShareError {
    enum Code : int {
        NotRegistered = 100,         // the kit was never registered (a run that started offline)
        PlatformNotRegistered = 101, // not in the registered platform list
        PlatformNotConfigured = 102, // its app id, key or secret is missing
        Offline = 103,               // no network for a platform that needs it
        NoWindow = 104,              // no key window to show the sheet over
        NothingToCopy = 105,         // copy link with no link
        Simulated = 106,             // the chosen outcome (ShareKit::forcedOutcome)
    };
    int code = 0;
    std::string description;
};

// One platform's registration values, filled by the app's configuration handler.
struct SharePlatformConfig {
    std::string appId;
    std::string appKey;
    std::string appSecret;
    std::string redirectUri;
    ShareAuthType authType = ShareAuthType::ClientThenWeb;

    // The values the platform cannot work without: QQ an app id and key,
    // WeChat an app id and secret, Sina Weibo an app key, secret and redirect
    // URI; SMS and copy link nothing.
    bool isComplete(SharePlatform group) const;
};
