#pragma once

#include "foundation/Json.h"
#include "platform/ShareParams.h"
#include "platform/ShareTypes.h"
#include "ui/Object.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ShareSheetView;

// The sharing kit, as it stands on this machine: no QQ, WeChat or Sina Weibo
// client exists here, so a share that reaches its platform is written to an
// outbox (read by tests and by the host's automation driver), and copying the
// link puts it on tk::Pasteboard.
//
// Registration (once per run, by the app at start-up, only when online):
// registerApp() takes the kit's app key and the platform list, in the order the
// sheet shows it, and calls the configuration handler once per platform, in
// list order, with an empty record to fill (app ids, keys, secrets and the
// authorisation mode, from the settings). The kit never logs those values. An
// empty app key leaves the kit unregistered. No client SDKs need importing
// here, so there is no import step. A second registration replaces the first.
//
// Sharing: share() to one platform, or showShareActionSheet() for the sheet
// of the registered list over the key window (see ShareSheetView); a sheet
// platform that stands for a group shares to its friends (QQ to QQ friends,
// WeChat to WeChat friends). Each ends in exactly one result for the handler:
// state, platform, and for a failure an error with a description. Results are
// posted to the main loop, never delivered inside the call.
//
// The outcome of a share, in this order:
//  1. Fail when the kit is not registered (a run that started offline), when
//     the platform's list entry is not registered, or when its configuration
//     lacks its required values (SharePlatformConfig::isComplete).
//  2. Fail when tk::Reachability says the network is off and the platform
//     needs it (all but copy link).
//  3. The chosen outcome, if any: forcedOutcome() = Fail or Cancel ends there
//     (nothing is sent). It comes from setForcedOutcome() (tests, the host's
//     driver) or else from the setting "shareOutcome" ("success", "fail" or
//     "cancel") of the settings file, so a person using the host can try each
//     result.
//  4. Otherwise the share succeeds at once: copy link puts the URL on the
//     pasteboard (no URL: fail), and the share is appended to the outbox.
// The sheet's cancel (or a tap on its backdrop) gives Cancel with platform Unknown.
class ShareKit {
public:
    using ConfigurationHandler = std::function<void(SharePlatform, SharePlatformConfig&)>;
    using StateHandler =
        std::function<void(ShareState state, SharePlatform platform, const std::optional<ShareError>& error)>;

    // What went out.
    struct Record {
        SharePlatform platform = SharePlatform::Unknown;
        std::string title;
        std::string text;
        std::string image; // the first image value, "" when none
        std::string url;
        double time = 0; // Unix seconds on the run loop's clock
        // {"platform": code, "platformName", "title", "text", "image", "url", "time"}
        tk::Json toJson() const;
    };

    static ShareKit& shared();

    void registerApp(const std::string& appKey, const std::vector<SharePlatform>& platforms,
                     const ConfigurationHandler& configure);
    bool isRegistered() const { return registered_; }
    // The registered list, in its order.
    const std::vector<SharePlatform>& activePlatforms() const { return platforms_; }
    // The registered record of a list entry (or of the entry a platform belongs to).
    std::optional<SharePlatformConfig> configuration(SharePlatform platform) const;

    void share(SharePlatform platform, const ShareParams& params, StateHandler handler);
    // A sheet already on show is cancelled first.
    void showShareActionSheet(const ShareParams& params, StateHandler handler);
    // The sheet on show, or null.
    ShareSheetView* visibleSheet() const { return sheet_.get(); }

    const std::vector<Record>& outbox() const { return outbox_; }
    tk::Json outboxJson() const;
    void clearOutbox() { outbox_.clear(); }

    // The chosen outcome: the override when set, else the setting; Success
    // and nothing both mean "share normally".
    std::optional<ShareState> forcedOutcome() const;
    void setForcedOutcome(std::optional<ShareState> outcome) { forcedOutcome_ = outcome; }

    ShareKit(const ShareKit&) = delete;
    ShareKit& operator=(const ShareKit&) = delete;

private:
    ShareKit() = default;

    struct Outcome {
        ShareState state = ShareState::Success;
        std::optional<ShareError> error;
    };
    Outcome perform(SharePlatform platform, const ShareParams& params);
    static void deliver(const StateHandler& handler, SharePlatform platform, Outcome outcome);

    bool registered_ = false;
    std::vector<SharePlatform> platforms_;
    std::map<SharePlatform, SharePlatformConfig> configs_;
    std::vector<Record> outbox_;
    std::optional<ShareState> forcedOutcome_;
    tk::WeakRef<ShareSheetView> sheet_;
};
