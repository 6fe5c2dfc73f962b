/*
 * Holds the lookup tables of the sharing vocabulary: which list entry a platform belongs to, its
 * display name, whether it needs the network, and which registration values each group requires.
 */
#include "platform/ShareTypes.h"

SharePlatform sharePlatformGroup(SharePlatform platform)
{
    switch (platform) {
    case SharePlatform::QQFriends:
        return SharePlatform::QQ;
    case SharePlatform::WeChatSession:
    case SharePlatform::WeChatMoments:
        return SharePlatform::WeChat;
    default:
        // Every other platform is its own group, including the group entries themselves.
        return platform;
    }
}

std::string sharePlatformName(SharePlatform platform)
{
    switch (platform) {
    case SharePlatform::Unknown:
        return "";
    case SharePlatform::SinaWeibo:
        return "新浪微博";
    case SharePlatform::SMS:
        return "短信";
    case SharePlatform::CopyLink:
        return "复制链接";
    case SharePlatform::WeChatSession:
        return "微信好友";
    case SharePlatform::WeChatMoments:
        return "微信朋友圈";
    case SharePlatform::QQFriends:
        return "QQ好友";
    case SharePlatform::WeChat:
        return "微信";
    case SharePlatform::QQ:
        return "QQ";
    }
    // A code outside the enum gets its number as text, for example "42".
    return std::to_string(static_cast<int>(platform));
}

bool sharePlatformNeedsNetwork(SharePlatform platform)
{
    return platform != SharePlatform::CopyLink;
}

bool SharePlatformConfig::isComplete(SharePlatform group) const
{
    switch (group) {
    case SharePlatform::QQ:
        return !appId.empty() && !appKey.empty();
    case SharePlatform::WeChat:
        return !appId.empty() && !appSecret.empty();
    case SharePlatform::SinaWeibo:
        return !appKey.empty() && !appSecret.empty() && !redirectUri.empty();
    default:
        // Any other value needs nothing, including SMS and copy link, and also a member platform
        // passed in place of its group.
        return true;
    }
}
