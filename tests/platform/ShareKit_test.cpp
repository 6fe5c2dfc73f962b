/*
 * Tests ShareKit's shared instance from registration to sharing, against the app's own platform
 * list and its per-platform configuration. The fixture forces WiFi reachability, makes a window
 * key and visible, and fills one ShareParams with client sharing enabled; recorder() turns every
 * state callback into a Result. A share starts either directly through share() or from the sheet
 * that showShareActionSheet puts over the key window, tapped with a TouchDriver. Results arrive on
 * the main run loop, so tests run the loop before reading them. Only successful shares add a
 * record to the kit's outbox; failures and cancels leave it as it was.
 */
#include "platform/ShareKit.h"

#include "app/AppDelegate.h"

#include "foundation/Log.h"
#include "foundation/Pasteboard.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "platform/ShareSheetView.h"
#include "ui/Button.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One callback's arguments; the tests expect error to be set exactly when state is Fail.
struct Result {
    ShareState state;
    SharePlatform platform;
    std::optional<ShareError> error;
};

// The app's own platforms and configuration.
const std::vector<SharePlatform>& kAppPlatforms = AppDelegate::sharePlatforms();
// A pointer to the app's own configuration function, so tests register with the app's real
// settings and can also wrap it.
constexpr auto configureFromSettings = &AppDelegate::configureSharePlatform;

class ShareKitTest : public ::testing::Test {
protected:
    // The window is made key before any sheet is shown because the sheet attaches to the key
    // window. The title, description, image and link given here are compared field by field
    // against outbox records later.
    void SetUp() override
    {
        tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
        window->makeKeyAndVisible();
        params.enableUseClientShare();
        params.setupShareParams("描述", {"http://127.0.0.1:18080/img/1.jpg"}, "http://127.0.0.1:18080/s/art.url?id=7",
                                "标题", ShareContentType::Auto);
    }
    void TearDown() override { tk::Reachability::setOverride(std::nullopt); }

    void registerAsTheApp() { kit.registerApp(tk::Settings::shared().shareAppKey, kAppPlatforms, configureFromSettings); }

    // The handler captures this, so it must not outlive the fixture.
    ShareKit::StateHandler recorder()
    {
        return [this](ShareState state, SharePlatform platform, const std::optional<ShareError>& error) {
            results.push_back({state, platform, error});
        };
    }
    // Delivered on the loop, never inside the call: nothing until it turns.
    void expectOneResultAfterTheCall()
    {
        // Checked before the loop runs, so a callback made inside the call fails here. The loop
        // must then deliver exactly one.
        EXPECT_TRUE(results.empty()) << "result delivered inside the call";
        tk::RunLoop::main().runUntilIdle();
        ASSERT_EQ(results.size(), 1u);
    }
    // Returns null when no sheet is shown, as in the unregistered case.
    ShareSheetView* showSheet()
    {
        kit.showShareActionSheet(params, recorder());
        return kit.visibleSheet();
    }

    // A reference to the shared kit: every test uses the same instance.
    ShareKit& kit = ShareKit::shared();
    // Held as shared_ptr so the sheet's window can be compared with window.get().
    std::shared_ptr<tk::Window> window = std::make_shared<tk::Window>();
    tk::TouchDriver finger;
    ShareParams params;
    std::vector<Result> results;
};

// The wrapper records the order in which platforms are asked, then applies the app's
// configuration. After a share has run, every log line is searched for each of the four secrets.
TEST_F(ShareKitTest, RegistrationConfiguresEachPlatformInListOrderAndLogsNoSecret)
{
    std::vector<SharePlatform> asked;
    kit.registerApp(tk::Settings::shared().shareAppKey, kAppPlatforms,
                    [&](SharePlatform platform, SharePlatformConfig& config) {
                        asked.push_back(platform);
                        configureFromSettings(platform, config);
                    });
    EXPECT_TRUE(kit.isRegistered());
    EXPECT_EQ(asked, kAppPlatforms);
    EXPECT_EQ(kit.activePlatforms(), kAppPlatforms);
    const auto& settings = tk::Settings::shared();
    // Asserted before the dereferences below, which read three different platforms' fields.
    ASSERT_TRUE(kit.configuration(SharePlatform::QQFriends));
    EXPECT_EQ(kit.configuration(SharePlatform::QQFriends)->appId, settings.qqAppId);
    EXPECT_EQ(kit.configuration(SharePlatform::WeChatMoments)->appSecret, settings.wechatAppSecret);
    EXPECT_EQ(kit.configuration(SharePlatform::SinaWeibo)->redirectUri, settings.weiboRedirectURL);

    kit.share(SharePlatform::SinaWeibo, params, recorder());
    tk::RunLoop::main().runUntilIdle();
    for (const auto& line : tk::LogSink::lines())
        for (const auto* secret : {&settings.shareAppKey, &settings.qqAppKey, &settings.wechatAppSecret,
                                   &settings.weiboAppSecret})
            EXPECT_EQ(line.find(*secret), std::string::npos) << line;
}

// The sheet must be the window's topmost subview and cover its whole bounds. Titles are taken only
// from Button rows of the panel, in order, so other views in the panel are skipped.
TEST_F(ShareKitTest, TheSheetShowsTheRegisteredListAsButtonsOverTheKeyWindow)
{
    registerAsTheApp();
    ShareSheetView* sheet = showSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->window(), window.get());
    EXPECT_EQ(window->subviews().back().get(), sheet);
    EXPECT_EQ(sheet->frame(), window->bounds());

    std::vector<std::string> titles;
    for (const auto& row : sheet->panel()->subviews())
        if (auto* button = dynamic_cast<tk::Button*>(row.get()))
            titles.push_back(button->currentTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"QQ", "新浪微博", "微信", "短信", "复制链接", "取消"}));
    // The panel sits at the bottom of the window.
    EXPECT_EQ(sheet->panel()->frame().maxY(), window->bounds().height());
    EXPECT_TRUE(results.empty());
}

// Sheet entries map to the platform that is reported: QQ goes to QQFriends and WeChat to
// WeChatSession, while the other three report themselves. Each case opens a fresh sheet; tap must
// return the button itself as the view hit, and after the loop runs the sheet is gone and the
// window is empty.
TEST_F(ShareKitTest, TappingASheetPlatformSharesToItAndReportsSuccess)
{
    registerAsTheApp();
    struct Case {
        SharePlatform entry;
        SharePlatform target;
    };
    const Case cases[] = {
        {SharePlatform::QQ, SharePlatform::QQFriends},         {SharePlatform::SinaWeibo, SharePlatform::SinaWeibo},
        {SharePlatform::WeChat, SharePlatform::WeChatSession}, {SharePlatform::SMS, SharePlatform::SMS},
        {SharePlatform::CopyLink, SharePlatform::CopyLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sharePlatformName(c.entry));
        results.clear();
        ShareSheetView* sheet = showSheet();
        ASSERT_NE(sheet, nullptr);
        tk::Button* button = sheet->buttonFor(c.entry);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(finger.tap(*button), button);
        tk::RunLoop::main().runUntilIdle();

        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].state, ShareState::Success);
        EXPECT_EQ(results[0].platform, c.target);
        EXPECT_FALSE(results[0].error);
        EXPECT_EQ(kit.visibleSheet(), nullptr);
        EXPECT_EQ(window->subviews().size(), 0u);

        const auto& record = kit.outbox().back();
        EXPECT_EQ(record.platform, c.target);
        EXPECT_EQ(record.title, "标题");
        EXPECT_EQ(record.text, "描述");
        EXPECT_EQ(record.image, "http://127.0.0.1:18080/img/1.jpg");
        EXPECT_EQ(record.url, "http://127.0.0.1:18080/s/art.url?id=7");
        // The record's time equals the loop's unixTime read after the loop ran, so records are
        // stamped from the loop's clock.
        EXPECT_EQ(record.time, tk::RunLoop::main().unixTime());
    }
    // One record per case; the first is the QQ entry's record, stored with platform code 24 and
    // its display name.
    EXPECT_EQ(kit.outbox().size(), 5u);
    EXPECT_EQ(kit.outboxJson()[0]["platform"], 24);
    EXPECT_EQ(kit.outboxJson()[0]["platformName"], "QQ好友");
}

// Four cancels, in order: the cancel button; a tap at (10, 10), which lands on the backdrop
// because the panel sits at the bottom; removal by code; and the fourth sheet being replaced by a
// fifth. The fifth stays shown, so the window keeps one subview.
TEST_F(ShareKitTest, CancelAndTheBackdropCancelTheSheet)
{
    registerAsTheApp();
    ShareSheetView* sheet = showSheet();
    finger.tap(*sheet->cancelButton());
    tk::RunLoop::main().runUntilIdle();

    sheet = showSheet();
    EXPECT_EQ(finger.tap(tk::Point{10, 10}), sheet->backdrop());
    tk::RunLoop::main().runUntilIdle();

    // A sheet taken away by code, and one replaced by a newer sheet, report cancel too.
    sheet = showSheet();
    sheet->removeFromSuperview();
    showSheet();
    showSheet();
    tk::RunLoop::main().runUntilIdle();

    ASSERT_EQ(results.size(), 4u);
    for (const auto& result : results) {
        EXPECT_EQ(result.state, ShareState::Cancel);
        EXPECT_EQ(result.platform, SharePlatform::Unknown);
        EXPECT_FALSE(result.error);
    }
    EXPECT_NE(kit.visibleSheet(), nullptr);
    EXPECT_EQ(window->subviews().size(), 1u);
    EXPECT_TRUE(kit.outbox().empty());
}

// Platforms are given as raw codes, and both the result and the outbox record keep the same
// number.
TEST_F(ShareKitTest, DirectSharesByPlatformCode)
{
    registerAsTheApp();
    for (int code : {24, 1, 23}) {
        SCOPED_TRACE(code);
        results.clear();
        kit.share(static_cast<SharePlatform>(code), params, recorder());
        expectOneResultAfterTheCall();
        EXPECT_EQ(results[0].state, ShareState::Success);
        EXPECT_EQ(static_cast<int>(results[0].platform), code);
        EXPECT_EQ(static_cast<int>(kit.outbox().back().platform), code);
    }
    EXPECT_EQ(kit.outbox().size(), 3u);
}

// Without registration the failure has a NotRegistered code and a non-empty description. The sheet
// is not shown, and its failure still comes through the handler on the loop.
TEST_F(ShareKitTest, WithoutRegistrationEveryShareFailsWithAReason)
{
    kit.share(SharePlatform::QQFriends, params, recorder());
    expectOneResultAfterTheCall();
    EXPECT_EQ(results[0].state, ShareState::Fail);
    ASSERT_TRUE(results[0].error);
    EXPECT_EQ(results[0].error->code, ShareError::NotRegistered);
    EXPECT_FALSE(results[0].error->description.empty());

    // No sheet either: the failure comes back instead.
    results.clear();
    EXPECT_EQ(showSheet(), nullptr);
    expectOneResultAfterTheCall();
    EXPECT_EQ(results[0].state, ShareState::Fail);
    EXPECT_EQ(results[0].error->code, ShareError::NotRegistered);
    EXPECT_TRUE(window->subviews().empty());

    // An empty app key registers nothing.
    kit.registerApp("", kAppPlatforms, configureFromSettings);
    EXPECT_FALSE(kit.isRegistered());
    EXPECT_TRUE(kit.outbox().empty());
}

// All five codes fail with the Offline code and a fixed description. A sheet tap fails too and
// writes nothing to the outbox; CopyLink still succeeds because it needs no network.
TEST_F(ShareKitTest, OfflineSharesFailButCopyingTheLinkWorks)
{
    registerAsTheApp();
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    for (int code : {24, 1, 23, 22, 19}) {
        SCOPED_TRACE(code);
        results.clear();
        kit.share(static_cast<SharePlatform>(code), params, recorder());
        expectOneResultAfterTheCall();
        EXPECT_EQ(results[0].state, ShareState::Fail);
        ASSERT_TRUE(results[0].error);
        EXPECT_EQ(results[0].error->code, ShareError::Offline);
        EXPECT_EQ(results[0].error->description, "网络连接不可用");
    }
    results.clear();
    ShareSheetView* sheet = showSheet();
    ASSERT_NE(sheet, nullptr);
    finger.tap(*sheet->buttonFor(SharePlatform::SinaWeibo));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].state, ShareState::Fail);
    EXPECT_TRUE(kit.outbox().empty());

    results.clear();
    kit.share(SharePlatform::CopyLink, params, recorder());
    expectOneResultAfterTheCall();
    EXPECT_EQ(results[0].state, ShareState::Success);
}

// changeCount must rise by exactly one per copy. An empty url fails with NothingToCopy and leaves
// the earlier link on the pasteboard.
TEST_F(ShareKitTest, CopyLinkPutsTheLinkOnThePasteboard)
{
    registerAsTheApp();
    const auto before = tk::Pasteboard::general().changeCount();
    kit.share(SharePlatform::CopyLink, params, recorder());
    expectOneResultAfterTheCall();
    EXPECT_EQ(results[0].state, ShareState::Success);
    EXPECT_EQ(tk::Pasteboard::general().string(), params.url);
    EXPECT_EQ(tk::Pasteboard::general().changeCount(), before + 1);

    results.clear();
    ShareParams noLink = params;
    noLink.url.clear();
    kit.share(SharePlatform::CopyLink, noLink, recorder());
    expectOneResultAfterTheCall();
    EXPECT_EQ(results[0].state, ShareState::Fail);
    EXPECT_EQ(results[0].error->code, ShareError::NothingToCopy);
    EXPECT_EQ(tk::Pasteboard::general().string(), params.url);
}

// Only QQ and SMS are registered, and QQ gets an appId but no key. QQFriends is covered by the QQ
// registration but fails as not configured; WeChatMoments and Unknown are outside the list and
// fail as not registered.
TEST_F(ShareKitTest, UnlistedOrUnconfiguredPlatformsFail)
{
    kit.registerApp("key", {SharePlatform::QQ, SharePlatform::SMS}, [](SharePlatform platform, SharePlatformConfig& c) {
        if (platform == SharePlatform::QQ)
            c.appId = "1234567890"; // no app key
    });
    struct Case {
        SharePlatform platform;
        int code;
    };
    for (const Case& c : {Case{SharePlatform::QQFriends, ShareError::PlatformNotConfigured},
                          Case{SharePlatform::WeChatMoments, ShareError::PlatformNotRegistered},
                          Case{SharePlatform::Unknown, ShareError::PlatformNotRegistered}}) {
        SCOPED_TRACE(static_cast<int>(c.platform));
        results.clear();
        kit.share(c.platform, params, recorder());
        expectOneResultAfterTheCall();
        EXPECT_EQ(results[0].state, ShareState::Fail);
        ASSERT_TRUE(results[0].error);
        EXPECT_EQ(results[0].error->code, c.code);
    }
    EXPECT_TRUE(kit.outbox().empty());
}

// A set hook decides the outcome even when the shareOutcome setting disagrees; with no hook, the
// setting decides. A forced Fail carries a Simulated error, and only Success adds to the outbox.
// The loop leaves the hook at nullopt and the setting at "success" for whatever runs afterwards.
TEST_F(ShareKitTest, TheChosenOutcomeOverridesSuccess)
{
    registerAsTheApp();
    struct Case {
        std::optional<ShareState> hook;
        const char* setting;
        ShareState expected;
    };
    const Case cases[] = {
        {ShareState::Fail, nullptr, ShareState::Fail},
        {ShareState::Cancel, nullptr, ShareState::Cancel},
        {std::nullopt, "cancel", ShareState::Cancel},
        {std::nullopt, "fail", ShareState::Fail},
        {ShareState::Success, "fail", ShareState::Success}, // the hook wins over the setting
        {std::nullopt, "success", ShareState::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "-");
        kit.setForcedOutcome(c.hook);
        if (c.setting)
            tk::Settings::shared().raw["shareOutcome"] = c.setting;
        else
            tk::Settings::shared().raw.erase("shareOutcome");
        results.clear();
        const std::size_t sent = kit.outbox().size();
        kit.share(SharePlatform::WeChatMoments, params, recorder());
        expectOneResultAfterTheCall();
        EXPECT_EQ(results[0].state, c.expected);
        EXPECT_EQ(results[0].error.has_value(), c.expected == ShareState::Fail);
        if (c.expected == ShareState::Fail) {
            EXPECT_EQ(results[0].error->code, ShareError::Simulated);
        }
        EXPECT_EQ(kit.outbox().size(), sent + (c.expected == ShareState::Success ? 1 : 0));
    }
}

} // namespace
