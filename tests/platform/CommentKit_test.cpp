/*
 * Tests the shared comment kit against a local site started per test, covering registration, login
 * through an authorization sheet, user info and logout. It also covers the login state file kept
 * outside user defaults and the comment-post screen. call() wraps each kit call so its completion
 * is checked to run exactly once and never inside the call itself. await() then runs the main loop
 * for up to 10 seconds. The kit is a shared instance, so registration and login can carry from one
 * test to the next in a process.
 */
#include "platform/CommentKit.h"

#include "platform/CommentAuthSheet.h"
#include "platform/CommentPostViewController.h"
#include "platform/HttpClient.h"
#include "site/Site.h"
#include "support/TestHttpServer.h"

#include "foundation/Json.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TextView.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

struct Answer {
    // -1 is what await() and login() return when no completion arrived.
    int status = -1;
    std::string text;
};

class CommentKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A site that fails to start stops the test with its error text.
        ASSERT_TRUE(site.start(&error)) << error;
        tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
        window->makeKeyAndVisible();
    }
    void TearDown() override { tk::Reachability::setOverride(std::nullopt); }

    void registerAsTheApp()
    {
        // Registers with the configured app id and key, and the site's API base with a trailing
        // slash.
        kit.registerApp(tk::Settings::shared().commentAppId, tk::Settings::shared().commentAppKey, site.apiBase() + "/");
    }

    // The call's completion, which must not have run inside the call.
    template <class Start>
    std::shared_ptr<std::optional<Answer>> call(Start start)
    {
        // Shared so the completion, which may run after call() returns, still has a live slot to
        // fill.
        auto answer = std::make_shared<std::optional<Answer>>();
        start([answer](int status, const std::string& text) {
            EXPECT_FALSE(answer->has_value()) << "completion ran twice";
            *answer = Answer{status, text};
        });
        EXPECT_FALSE(answer->has_value()) << "completion ran inside the call";
        return answer;
    }

    static Answer await(const std::shared_ptr<std::optional<Answer>>& answer)
    {
        EXPECT_TRUE(tk::RunLoop::main().runUntil([&] { return answer->has_value(); }, 10));
        // On a timeout, the EXPECT records the failure and the default Answer with status -1 is
        // returned.
        return answer->value_or(Answer{});
    }

    // Starts a login and answers its sheet with a tap.
    Answer login(int platform, bool confirm)
    {
        auto answer = call([&](CommentKit::Completion c) { kit.loginWithPlatform(platform, std::move(c)); });
        // The sheet must exist right after the call and be hosted in the fixture's window.
        CommentAuthSheet* sheet = kit.authSheet();
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return {};
        EXPECT_EQ(sheet->window(), window.get());
        EXPECT_EQ(sheet->titleLabel()->text(), "授权登录");
        finger.tap(confirm ? *sheet->confirmButton() : *sheet->cancelButton());
        // Either tap takes the sheet away.
        EXPECT_EQ(kit.authSheet(), nullptr);
        return await(answer);
    }

    std::size_t loginRequests() const
    {
        // Counts the site's login requests, which shows whether the kit reached the site at all.
        std::size_t count = 0;
        for (const auto& r : site.requests())
            count += r.path == "/kit/comment/login";
        return count;
    }

    site::Site site{site::SiteOptions::fromSettings(tk::Settings::shared(), true)};
    CommentKit& kit = CommentKit::shared();
    std::shared_ptr<tk::Window> window = std::make_shared<tk::Window>();
    tk::TouchDriver finger{*window};
};

TEST_F(CommentKitTest, CompletionsComeLaterOnTheLoopWhateverTheOutcome)
{
    struct Case {
        const char* what;
        std::function<void(CommentKit::Completion)> start;
        int status;
    };
    // Before registering, login reports NotRegistered, while user info and logout report
    // NotLoggedIn.
    const Case unregistered[] = {
        {"login before registering", [&](auto c) { kit.loginWithPlatform(3, std::move(c)); }, CommentKit::NotRegistered},
        {"user info logged out", [&](auto c) { kit.getUserInfo(std::move(c)); }, CommentKit::NotLoggedIn},
        {"logout logged out", [&](auto c) { kit.logout(std::move(c)); }, CommentKit::NotLoggedIn},
    };
    for (const auto& c : unregistered) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(await(call(c.start)).status, c.status);
    }
    registerAsTheApp();
    EXPECT_TRUE(kit.isRegistered());
    // Platforms 3 and 2 are accepted; 7 ends at once with no sheet and no request.
    Answer unknown = await(call([&](auto c) { kit.loginWithPlatform(7, std::move(c)); }));
    EXPECT_EQ(unknown.status, CommentKit::UnknownPlatform);
    EXPECT_EQ(kit.authSheet(), nullptr);
    EXPECT_FALSE(kit.isLoggedIn());
    EXPECT_EQ(loginRequests(), 0u);
}

TEST_F(CommentKitTest, ConfirmedLoginFetchesTheAccountFromTheSiteThenUserInfoAndLogout)
{
    registerAsTheApp();
    // Each platform logs in and gets its own nickname and an avatar on the site.
    for (int platform : {3, 2}) {
        SCOPED_TRACE(platform);
        Answer answer = login(platform, true);
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(answer.text, "登录成功");
        EXPECT_TRUE(kit.isLoggedIn());

        Answer info = await(call([&](auto c) { kit.getUserInfo(std::move(c)); }));
        EXPECT_EQ(info.status, 0);
        auto json = tk::parseJson(info.text);
        ASSERT_TRUE(json && json->is_object());
        EXPECT_EQ((*json)["nickname"], platform == 3 ? "QQ网友" : "新浪微博网友");
        const std::string avatar = (*json)["img_url"].get<std::string>();
        EXPECT_EQ(avatar, site.apiBase() + "/img/avatar/" + std::to_string(platform) + ".png");

        // The avatar is a picture the site really serves.
        std::optional<std::string> body;
        bool done = false;
        HttpClient::shared().get(avatar, [&](std::optional<std::string> b, std::optional<HttpError>) {
            body = std::move(b);
            done = true;
        });
        ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return done; }, 10));
        ASSERT_TRUE(body);
        // Bytes 1 to 3 of a PNG signature spell "PNG", so the avatar is a real picture.
        EXPECT_EQ(body->substr(1, 3), "PNG");
    }
    // The request names the platform and the app, never the app's key.
    site::RequestRecord last;
    for (const auto& r : site.requests())
        if (r.path == "/kit/comment/login")
            last = r;
    EXPECT_NE(last.query.find("platform=2"), std::string::npos);
    EXPECT_NE(last.query.find("appid=" + tk::Settings::shared().commentAppId), std::string::npos);
    // The app key must appear nowhere in the query.
    EXPECT_EQ(last.query.find(tk::Settings::shared().commentAppKey), std::string::npos);

    Answer out = await(call([&](auto c) { kit.logout(std::move(c)); }));
    EXPECT_EQ(out.status, 0);
    EXPECT_FALSE(kit.isLoggedIn());
    // Logout removes the state file, and user info then returns empty text.
    EXPECT_FALSE(std::filesystem::exists(CommentKit::stateFile()));
    EXPECT_EQ(await(call([&](auto c) { kit.getUserInfo(std::move(c)); })).text, "");
}

TEST_F(CommentKitTest, CancelOfflineAndSiteFailuresEndTheLoginWithoutChangingTheState)
{
    registerAsTheApp();
    // A cancel ends the login without any site request.
    Answer cancelled = login(3, false);
    EXPECT_EQ(cancelled.status, CommentKit::Cancelled);
    EXPECT_EQ(loginRequests(), 0u);
    EXPECT_FALSE(kit.isLoggedIn());

    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    // Offline, confirming still fails with a message and no request.
    Answer offline = login(3, true);
    EXPECT_EQ(offline.status, CommentKit::NetworkError);
    EXPECT_FALSE(offline.text.empty());
    EXPECT_EQ(loginRequests(), 0u);
    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);

    // Platform 2's account is the one that failed logins must leave in place.
    ASSERT_EQ(login(2, true).status, 0);
    for (const char* body : {"{\"error\": \"down\"}", "not json", "{\"nickname\": null}"}) {
        SCOPED_TRACE(body);
        site::Rule rule;
        rule.pathPrefix = "/kit/comment/login";
        // Only the error body comes back as 500; the other two are bad bodies with status 200.
        rule.status = std::string(body).starts_with("{\"error") ? 500 : 200;
        rule.body = body;
        // Each rule applies to one request only.
        rule.times = 1;
        site.addRule(site::ServerKind::Api, rule);
        Answer failed = login(3, true);
        EXPECT_EQ(failed.status, CommentKit::NetworkError);
        // Still the earlier Sina Weibo account.
        Answer info = await(call([&](auto c) { kit.getUserInfo(std::move(c)); }));
        EXPECT_EQ(tk::parseJson(info.text).value_or(tk::Json())["nickname"], "新浪微博网友");
    }
}

TEST_F(CommentKitTest, ASecondLoginCancelsTheSheetOfTheFirstAndASheetTakenAwayCancelsItsLogin)
{
    registerAsTheApp();
    auto first = call([&](auto c) { kit.loginWithPlatform(3, std::move(c)); });
    auto second = call([&](auto c) { kit.loginWithPlatform(2, std::move(c)); });
    // The second login cancels the first one's completion.
    EXPECT_EQ(await(first).status, CommentKit::Cancelled);
    ASSERT_NE(kit.authSheet(), nullptr);
    EXPECT_EQ(kit.authSheet()->accountLabel()->text(), "使用新浪微博账号登录");
    // Taking the sheet out of its view cancels its login.
    kit.authSheet()->removeFromSuperview();
    EXPECT_EQ(await(second).status, CommentKit::Cancelled);
    EXPECT_FALSE(kit.isLoggedIn());
}

TEST_F(CommentKitTest, TheLoginLivesOutsideTheUserDefaultsAndSurvivesTheirRemoval)
{
    registerAsTheApp();
    ASSERT_EQ(login(3, true).status, 0);
    auto& defaults = tk::UserDefaults::standard();
    // Sets a key so the dictionary isn't empty, then removes every key.
    defaults.setObject(tk::Json("x"), "name");
    const tk::Json all = defaults.dictionaryRepresentation();
    for (auto it = all.begin(); it != all.end(); ++it)
        defaults.removeObjectForKey(it.key());
    defaults.synchronize();
    EXPECT_TRUE(kit.isLoggedIn());
    EXPECT_TRUE(std::filesystem::exists(CommentKit::stateFile()));
    std::ifstream in(CommentKit::stateFile());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(tk::parseJson(text).value_or(tk::Json())["nickname"], "QQ网友");
}

TEST_F(CommentKitTest, ALoginFileWrittenBeforeFirstUseIsRead)
{
    // Runs first in its process: the kit has not read its state yet.
    std::filesystem::create_directories(std::filesystem::path(CommentKit::stateFile()).parent_path());
    {
        std::ofstream out(CommentKit::stateFile());
        out << R"({"platform": 3, "nickname": "老用户", "img_url": ""})";
    }
    EXPECT_TRUE(kit.isLoggedIn());
    Answer info = await(call([&](auto c) { kit.getUserInfo(std::move(c)); }));
    EXPECT_EQ(tk::parseJson(info.text).value_or(tk::Json())["nickname"], "老用户");
}

class CommentPostTest : public CommentKitTest {
protected:
    // Logs in on platform 3, then presents the post screen inside a navigation controller over a
    // fresh root.
    void open(std::optional<std::string> topicURL = std::nullopt)
    {
        registerAsTheApp();
        ASSERT_EQ(login(3, true).status, 0);
        root = std::make_shared<tk::ViewController>();
        window->setRootViewController(root);
        // The topic URL defaults to the site's comments view, with source id "news42" and
        // placeholder text.
        CommentTopic topic{topicURL.value_or(site.apiBase() + "/views/comments"), std::nullopt, "news42", std::nullopt, std::nullopt,
            "说......说......说两句吧!"};
        post = std::dynamic_pointer_cast<CommentPostViewController>(kit.postCommentViewController(topic));
        ASSERT_NE(post, nullptr);
        root->presentViewController(std::make_shared<tk::NavigationController>(post), false);
        ASSERT_NE(root->presentedViewController(), nullptr);
    }
    void type(const std::string& text)
    {
        // Tapping first focuses the text view so typing reaches it.
        finger.tap(*post->textView());
        ASSERT_TRUE(finger.type(text));
    }

    std::shared_ptr<tk::ViewController> root;
    std::shared_ptr<CommentPostViewController> post;
};

TEST_F(CommentPostTest, SendPostsTheCommentToTheSiteAndCloses)
{
    open();
    EXPECT_EQ(post->placeholderLabel()->text(), "说......说......说两句吧!");
    EXPECT_FALSE(post->placeholderLabel()->isHidden());
    type("好文章");
    EXPECT_TRUE(post->placeholderLabel()->isHidden());
    finger.tap(*post->sendButton());
    // Waits until the site has recorded the comment.
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return !site.comments().empty(); }, 10));
    const auto& comment = site.comments().front();
    EXPECT_EQ(comment.content, "好文章");
    EXPECT_EQ(comment.topicSourceId, "news42");
    EXPECT_EQ(comment.topicURL, site.apiBase() + "/views/comments");
    EXPECT_EQ(comment.nickname, "QQ网友");
    // A successful send dismisses the presented screen.
    EXPECT_TRUE(tk::RunLoop::main().runUntil([&] { return root->presentedViewController() == nullptr; }, 10));
}

TEST_F(CommentPostTest, ASendTakenWhileAnotherScreenIsOverItLeavesThatScreenAlone)
{
    // The post's answer is held until a screen (as an article opened from a
    // push alert) has been presented over the comment screen.
    test::TestHttpServer server;
    server.on("/kit/comment/post", test::TestHttpServer::Answer::held());
    // The topic URL points at this held server, so the post waits there.
    open(server.url("/views/comments"));
    type("好文章");
    finger.tap(*post->sendButton());
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return server.heldCount() == 1; }, 10));
    auto* wrapper = root->presentedViewController();
    auto cover = std::make_shared<tk::ViewController>();
    // A screen presented over the comment screen's wrapper while the send is pending.
    wrapper->presentViewController(cover, false);

    server.releaseHeld();
    // Once the answer arrives, sending ends; the comment screen must not dismiss what is above it.
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return !post->isSending(); }, 10));
    tk::RunLoop::main().advance(1);
    EXPECT_EQ(wrapper->presentedViewController(), cover.get()) << "the screen over it stays";
    EXPECT_EQ(root->presentedViewController(), wrapper);

    // After the cover leaves, the comment screen closes on its own.
    cover->dismissViewControllerAnimated(false);
    tk::RunLoop::main().advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the comment screen closes once back in front";
}

TEST_F(CommentPostTest, RefusalsAndFailuresKeepTheScreenAndTheText)
{
    open();
    // Sending empty text is refused with a message.
    finger.tap(*post->sendButton());
    EXPECT_EQ(post->messageLabel()->text(), "请输入评论内容");

    type("第一条");
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    finger.tap(*post->sendButton());
    EXPECT_EQ(post->messageLabel()->text(), "网络连接失败，请检查网络");
    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);

    site::Rule rule;
    rule.pathPrefix = "/kit/comment/post";
    rule.status = 500;
    rule.times = 1;
    // One 500 answer makes the send fail while keeping the text and the screen.
    site.addRule(site::ServerKind::Api, rule);
    finger.tap(*post->sendButton());
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return !post->isSending(); }, 10));
    EXPECT_EQ(post->messageLabel()->text(), "发送失败，请稍后重试");
    EXPECT_EQ(post->textView()->text(), "第一条");
    EXPECT_NE(root->presentedViewController(), nullptr);
    EXPECT_TRUE(site.comments().empty());

    bool done = false;
    // Logged out, a send is refused with a login message.
    kit.logout([&](int, const std::string&) { done = true; });
    tk::RunLoop::main().runUntil([&] { return done; }, 5);
    finger.tap(*post->sendButton());
    EXPECT_EQ(post->messageLabel()->text(), "请先登录");

    // Cancel closes the screen.
    finger.tap(*post->cancelButton());
    tk::RunLoop::main().advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

} // namespace
