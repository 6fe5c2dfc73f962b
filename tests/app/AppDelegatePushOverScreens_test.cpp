/*
 * Checks that an article opened from a push alert's 查看 button sits in front of whatever screen was
 * showing, and that one back tap removes it and restores the window's visible views. The fixture
 * builds on the drawer screen test and installs a web engine that never loads, so article pages
 * stay in their loading state. Its helpers log in and out through the comment kit, open an article
 * on the main stack, and bring each screen up as a user's tap would. The single test walks through
 * the screens in turn and returns to the home screen, logged out, after each one.
 */
#include "user/DrawerScreenFixture.h"

#include "app/AppDelegate.h"
#include "news/ArticleHandOver.h"
#include "news/DetailViewController.h"
#include "news/ScreenFactory.h"
#include "platform/CommentAuthSheet.h"
#include "platform/CommentKit.h"
#include "platform/CommentPostViewController.h"
#include "platform/ShareKit.h"
#include "platform/ShareSheetView.h"
#include "user/CollectVC.h"
#include "user/FeedBackController.h"
#include "user/LogInVC.h"
#include "ui/Button.h"
#include "ui/WebEngine.h"

#include <functional>
#include <optional>
#include <string>

namespace {

using tk::Json;
using drawer::advance;

// An article opened from a push alert's "查看" over each screen the app can
// have on show, left by its back button at once, uncovering that screen.
class PushOverScreensTest : public drawer::DrawerScreenTest {
protected:
    // A web engine whose pages are still loading: the article's bars stay as
    // a person sees them while its page comes, and no web engine is needed.
    class LoadingEngine : public tk::WebEngine {
    public:
        void load(const tk::URLRequest&) override {}
        void loadHTML(const std::string&, const std::optional<std::string>&) override {}
        void loadApproved(const std::string&) override {}
        void stopLoading() override {}
        bool canGoBack() const override { return false; }
        void goBack() override {}
        // Every override does nothing except evaluate, which calls its completion at once with an
        // empty string, so any caller waiting on a script result is answered straight away.
        void evaluate(const std::string&, std::function<void(std::string)> completion) override { completion(""); }
        void setViewportSize(tk::Size) override {}
        void scrollTo(tk::Point, unsigned) override {}
        void setBottomInset(double) override {}
        void attachToView(const tk::View&) override {}
    };

    void SetUp() override
    {
        // The factory is installed before the base SetUp, so any web view built during that SetUp
        // already gets a LoadingEngine. TearDown undoes the two steps in reverse order.
        tk::WebEngine::install({[](tk::WebEngine::Client&) { return std::make_unique<LoadingEngine>(); }, {}});
        DrawerScreenTest::SetUp();
    }
    void TearDown() override
    {
        DrawerScreenTest::TearDown();
        tk::WebEngine::uninstall();
    }

    // The window's views that are screens or lie over them, front-most last.
    std::vector<const tk::View*> windowViews() const
    {
        std::vector<const tk::View*> views;
        // Only unhidden direct subviews of the window count, kept in the window's order, so
        // comparing two snapshots with == checks both which screens show and how they are stacked.
        for (const auto& view : app->window()->subviews())
            if (!view->isHidden())
                views.push_back(view.get());
        return views;
    }

    // Through the kit's authorisation sheet, confirmed by a tap.
    bool logIn()
    {
        std::optional<int> status;
        // The callback only records the status, so the wait below can end as soon as the callback
        // runs.
        CommentKit::shared().loginWithPlatform(3, [&](int s, const std::string&) { status = s; });
        tk::RunLoop::main().runUntilIdle();
        // The run loop went idle first so the kit could put up its sheet. If no sheet appears, the
        // helper fails without tapping.
        if (!CommentKit::shared().authSheet())
            return false;
        finger->tap(*CommentKit::shared().authSheet()->confirmButton());
        // Succeeds only when the callback ran within the limit of 10 and reported
        // CommentKit::Success.
        return tk::RunLoop::main().runUntil([&] { return status.has_value(); }, 10) && *status == CommentKit::Success;
    }
    void logOut()
    {
        bool done = false;
        CommentKit::shared().logout([&](int, const std::string&) { done = true; });
        // The outcome of logout is ignored. The wait ends when the callback runs or the limit
        // passes.
        tk::RunLoop::main().runUntil([&] { return done; }, 10);
    }

    // An article of the site pushed on the main stack, as a list row opens it.
    DetailViewController* openArticle()
    {
        // Takes the first article of the site's catalogue, so the catalogue must not be empty.
        const auto& a = site->catalog().articles()[0];
        auto screen = ScreenFactory::detailViewController(ArticleHandOver{
            Json(std::to_string(a.id)), Json(a.title), Json(a.descript), Json(a.commentsCount), Json(nullptr), Json("1")});
        push(screen);
        // The cast takes the factory's result to be a DetailViewController. The pointer stays
        // usable while the navigation stack holds the shared screen.
        return static_cast<DetailViewController*>(screen.get());
    }

    enum class Screen { Home, Login, LoginSheet, CommentPost, Share, Feedback, Favourites };

    // Brings the screen on show as a user does; true when it is up.
    bool show(Screen screen)
    {
        // Each case returns whether its screen is up. LoginSheet builds on Login, and CommentPost
        // logs in first, so any failed step ends the chain with false.
        switch (screen) {
        case Screen::Home:
            return true;
        case Screen::Login:
            // Tapped while logged out, the comment button is expected to present LogInVC on the
            // side menu. advance(1) lets the presentation run before the check.
            finger->tap(*openArticle()->commentBtn);
            advance(1);
            return dynamic_cast<LogInVC*>(menu->presentedViewController()) != nullptr;
        case Screen::LoginSheet:
            if (!show(Screen::Login))
                return false;
            finger->tap(*static_cast<LogInVC*>(menu->presentedViewController())->QQLogIn);
            advance(1);
            return CommentKit::shared().authSheet() != nullptr;
        case Screen::CommentPost: {
            if (!logIn())
                return false;
            finger->tap(*openArticle()->commentBtn);
            advance(1);
            // Once logged in, the same button presents the comment form inside a navigation
            // controller, so both the wrapper and its top screen are checked.
            auto* wrapper = dynamic_cast<tk::NavigationController*>(menu->presentedViewController());
            return wrapper && dynamic_cast<CommentPostViewController*>(wrapper->topViewController());
        }
        case Screen::Share:
            finger->tap(*openArticle()->shareV);
            advance(1);
            // The share sheet is a window subview rather than a presented screen, so it is
            // searched for among the window's views.
            for (const auto& view : app->window()->subviews())
                if (dynamic_cast<ShareSheetView*>(view.get()))
                    return true;
            return false;
        case Screen::Feedback:
            // Feedback and Favourites are plain pushes on the main stack and are checked without
            // advancing the clock.
            push(std::make_shared<FeedBackController>());
            return dynamic_cast<FeedBackController*>(nav->topViewController()) != nullptr;
        case Screen::Favourites:
            push(std::make_shared<CollectVC>());
            return dynamic_cast<CollectVC*>(nav->topViewController()) != nullptr;
        }
        // Reached only when screen holds a value outside the enum.
        return false;
    }
};

TEST_F(PushOverScreensTest, BackLeavesAPushedArticleWhateverScreenItCameOver)
{
    struct Case {
        const char* what;
        Screen screen;
    } cases[] = {
        {"the home screen", Screen::Home},
        {"the login screen", Screen::Login},
        {"the login's authorisation sheet", Screen::LoginSheet},
        {"the comment post screen", Screen::CommentPost},
        {"the share sheet", Screen::Share},
        {"the feedback form", Screen::Feedback},
        {"the favourites list", Screen::Favourites},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(show(c.screen));
        // A leftover alert from an earlier case would break the count of one below.
        ASSERT_TRUE(tk::AlertView::visibleAlerts().empty());
        // Taken before the notification arrives, this is the view list that back must restore.
        std::vector<const tk::View*> before = windowViews();

        // With a null completion, no fetch result is asked for. In front, the app answers with one
        // alert.
        tk::Application::shared().deliverRemoteNotification(Json{{"articleid", "37800"}, {"title", "推送"}}, nullptr);
        auto alerts = tk::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        // Button 1 is 查看, which opens the article; 0 is the cancel button.
        finger->tap(*alerts[0]->buttonAtIndex(1));
        advance(1);
        DetailViewController* article = nullptr;
        // Walks the presented chain from the side menu, so the article is found however deep it
        // sits, for example over the login screen.
        for (tk::ViewController* p = menu; p; p = p->presentedViewController())
            if (auto* d = dynamic_cast<DetailViewController*>(p); d && d->ID == Json("37800"))
                article = d;
        ASSERT_NE(article, nullptr);
        ASSERT_EQ(windowViews().back(), article->view().get()) << "the article is in front";

        tapBack();
        advance(1);
        // Over either sheet, the sheet is expected to close as the article arrives. Its view, the
        // last one in the snapshot, is dropped before comparing.
        if (c.screen == Screen::Share || c.screen == Screen::LoginSheet) {
            before.pop_back();
            EXPECT_FALSE(CommentKit::shared().authSheet()) << "the sheet went as the article came";
            EXPECT_FALSE(ShareKit::shared().visibleSheet()) << "the sheet went as the article came";
        }
        EXPECT_EQ(windowViews(), before) << "back uncovers the screen that was on show";
        // The article must be gone from the presented chain, not merely hidden behind something.
        for (tk::ViewController* p = menu; p; p = p->presentedViewController())
            EXPECT_NE(p, article);

        // Back to the home screen for the next case.
        while (auto* shown = menu->presentedViewController())
            shown->dismissViewControllerAnimated(false);
        // Share sheets are window subviews, not presented screens, so each one is cancelled
        // directly.
        for (const auto& view : app->window()->subviews())
            if (auto* sheet = dynamic_cast<ShareSheetView*>(view.get()))
                sheet->cancel();
        // Pops the Feedback, Favourites or article screens pushed during this case, so the next
        // case starts on the home screen.
        nav->popToRootViewControllerAnimated(false);
        advance(1);
        // Only CommentPost logs in. Logging out makes the next case's comment tap lead to the
        // login screen again.
        if (CommentKit::shared().isLoggedIn())
            logOut();
    }
}

} // namespace
