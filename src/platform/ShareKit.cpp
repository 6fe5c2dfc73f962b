/*
 * Implements the local sharing kit. registerApp() builds the platform list and a configuration per
 * entry. perform() runs the ordered checks, honours any forced outcome, and on success records the
 * share in the outbox. share() and the sheet both end in deliver(), which posts the single result
 * to the main run loop. The sheet is tracked only weakly, so the window's ownership decides its
 * lifetime.
 */
#include "platform/ShareKit.h"

#include "foundation/Log.h"
#include "foundation/Pasteboard.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "platform/ShareSheetView.h"
#include "ui/Window.h"

#include <algorithm>

namespace {

ShareError error(ShareError::Code code, std::string description)
{
    return ShareError{code, std::move(description)};
}

// What a sheet entry shares to.
SharePlatform sheetTarget(SharePlatform entry)
{
    switch (entry) {
    case SharePlatform::QQ:
        return SharePlatform::QQFriends;
    case SharePlatform::WeChat:
        return SharePlatform::WeChatSession;
    default:
        return entry;
    }
}

std::optional<ShareState> outcomeFromSetting()
{
    const tk::Json* value = tk::member(tk::Settings::shared().raw, "shareOutcome");
    // A missing setting, one that is not a string, or any other text gives nullopt, so the share
    // goes ahead normally.
    if (!value || !value->is_string())
        return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    if (text == "success")
        return ShareState::Success;
    if (text == "fail")
        return ShareState::Fail;
    if (text == "cancel")
        return ShareState::Cancel;
    return std::nullopt;
}

} // namespace

tk::Json ShareKit::Record::toJson() const
{
    return tk::Json{{"platform", static_cast<int>(platform)},
                    {"platformName", sharePlatformName(platform)},
                    {"title", title},
                    {"text", text},
                    {"image", image},
                    {"url", url},
                    {"time", time}};
}

ShareKit& ShareKit::shared()
{
    // Created on first use; the constructor is private, so this is the only instance.
    static ShareKit kit;
    return kit;
}

void ShareKit::registerApp(const std::string& appKey, const std::vector<SharePlatform>& platforms,
                           const ConfigurationHandler& configure)
{
    // Everything is reset first, so a second call replaces the first registration and an empty key
    // leaves nothing registered.
    registered_ = false;
    platforms_.clear();
    configs_.clear();
    if (appKey.empty()) {
        tk::log("ShareKit: no app key, sharing stays off");
        return;
    }
    for (SharePlatform platform : platforms) {
        // Unknown and repeats are skipped, and the first occurrence keeps its place: {QQ, SMS, QQ}
        // registers QQ then SMS, with the handler called twice.
        if (platform == SharePlatform::Unknown ||
            std::find(platforms_.begin(), platforms_.end(), platform) != platforms_.end())
            continue;
        platforms_.push_back(platform);
        SharePlatformConfig config;
        // Without a handler each entry keeps an empty config, which isComplete rejects for QQ,
        // WeChat and Sina Weibo.
        if (configure)
            configure(platform, config);
        configs_[platform] = std::move(config);
    }
    registered_ = true;
}

std::optional<SharePlatformConfig> ShareKit::configuration(SharePlatform platform) const
{
    auto it = configs_.find(platform);
    if (it == configs_.end())
        it = configs_.find(sharePlatformGroup(platform));
    if (it == configs_.end())
        return std::nullopt;
    return it->second;
}

std::optional<ShareState> ShareKit::forcedOutcome() const
{
    // The override wins, and otherwise the settings file is consulted on every call.
    return forcedOutcome_ ? forcedOutcome_ : outcomeFromSetting();
}

void ShareKit::share(SharePlatform platform, const ShareParams& params, StateHandler handler)
{
    deliver(handler, platform, perform(platform, params));
}

void ShareKit::showShareActionSheet(const ShareParams& params, StateHandler handler)
{
    if (!registered_) {
        deliver(handler, SharePlatform::Unknown,
                {ShareState::Fail, error(ShareError::NotRegistered, "分享组件未初始化")});
        return;
    }
    tk::Window* window = tk::Window::keyWindow();
    if (!window) {
        deliver(handler, SharePlatform::Unknown,
                {ShareState::Fail, error(ShareError::NoWindow, "没有可显示分享菜单的窗口")});
        return;
    }
    // Cancelling the old sheet posts Cancel to its own handler before the new sheet appears.
    if (auto* old = sheet_.get())
        old->cancel();

    auto sheet = std::make_shared<ShareSheetView>(
        window->bounds(), platforms_, [this, params, handler](std::optional<SharePlatform> entry) {
            if (!entry) {
                deliver(handler, SharePlatform::Unknown, {ShareState::Cancel, std::nullopt});
                return;
            }
            const SharePlatform target = sheetTarget(*entry);
            deliver(handler, target, perform(target, params));
        });
    // Held weakly; once shown, the window keeps the sheet alive, and visibleSheet() turns null
    // after it is removed and released.
    sheet_ = tk::WeakRef<ShareSheetView>(sheet);
    sheet->show(*window);
}

ShareKit::Outcome ShareKit::perform(SharePlatform platform, const ShareParams& params)
{
    const std::string name = sharePlatformName(platform);
    if (!registered_)
        return {ShareState::Fail, error(ShareError::NotRegistered, "分享组件未初始化")};
    const SharePlatform group = sharePlatformGroup(platform);
    auto config = configs_.find(group);
    // Registration is checked by group, so WeChatMoments counts as registered whenever WeChat is
    // in the list.
    if (platform == SharePlatform::Unknown || config == configs_.end())
        return {ShareState::Fail, error(ShareError::PlatformNotRegistered, "未注册的分享平台" + name)};
    if (!config->second.isComplete(group))
        return {ShareState::Fail, error(ShareError::PlatformNotConfigured, name + "的配置不完整")};
    if (sharePlatformNeedsNetwork(platform) &&
        tk::Reachability::currentStatus() == tk::NetworkStatus::NotReachable)
        return {ShareState::Fail, error(ShareError::Offline, "网络连接不可用")};

    // A forced Success falls through to the normal share below.
    if (auto forced = forcedOutcome()) {
        if (*forced == ShareState::Fail)
            return {ShareState::Fail, error(ShareError::Simulated, "分享失败(设定的结果)")};
        if (*forced == ShareState::Cancel)
            return {ShareState::Cancel, std::nullopt};
    }

    // Copy link is written to the outbox as well, after the URL goes on the pasteboard.
    if (platform == SharePlatform::CopyLink) {
        if (params.url.empty())
            return {ShareState::Fail, error(ShareError::NothingToCopy, "没有可复制的链接")};
        tk::Pasteboard::general().setString(params.url);
    }

    Record record;
    record.platform = platform;
    record.title = params.title;
    record.text = params.text;
    record.image = params.images.empty() ? std::string() : params.images.front();
    record.url = params.url;
    record.time = tk::RunLoop::main().unixTime();
    outbox_.push_back(std::move(record));
    tk::log("ShareKit: shared to " + name + ": " + params.url);
    return {ShareState::Success, std::nullopt};
}

tk::Json ShareKit::outboxJson() const
{
    tk::Json list = tk::Json::array();
    for (const auto& record : outbox_)
        list.push_back(record.toJson());
    return list;
}

void ShareKit::deliver(const StateHandler& handler, SharePlatform platform, Outcome outcome)
{
    // Without a handler the outcome is dropped, but any share performed still stays in the outbox.
    if (!handler)
        return;
    // Posting means the handler runs on a later turn of the main loop, never inside share() or the
    // sheet's tap.
    tk::RunLoop::main().post([handler, platform, outcome = std::move(outcome)] {
        handler(outcome.state, platform, outcome.error);
    });
}
