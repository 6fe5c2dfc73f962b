/*
 * Exercises the comments screen reached from the article screen. The comment-count button and a
 * left swipe push it for the article on show, also after a link to another article; an article
 * presented modally pushes nothing. Offline, a full-screen error view lies over everything. A page
 * held back for the default minute, a 500 answer or a dead web process each put the error view
 * under the title bar instead. Where its tap is tested, it loads the comments page again.
 */
#include "news/ArticleScreenFixture.h"

#include "news/CommentViewController.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewDump.h"

#include <webkit/webkit.h>

namespace articlescreen {
namespace {

class CommentsPageTest : public ArticleScreenTest {
protected:
    CommentViewController* comments() const
    {
        // Null whenever the top of the stack is some other screen, so ASSERT_TRUE on it also
        // checks that a push happened.
        return dynamic_cast<CommentViewController*>(navigation->topViewController());
    }
    bool waitForComments(CommentViewController& screen)
    {
        // Loaded means a web view exists and the spinner has left the view tree; the offline
        // screen never gets there, since it has no web view.
        return waitFor([&] { return screen.webView && !screen.loadingView->superview(); });
    }
    void swipeLeft()
    {
        // A 0.2 s drag from near the right edge to near the left, across the middle of the screen
        // height.
        finger.drag({W - 40, H / 2}, {40, H / 2}, 0.2);
    }
};

TEST_F(CommentsPageTest, TheCountButtonAndTheLeftSwipeOpenTheArticlesCommentsPage)
{
    const auto& a = linkedArticle();
    auto detail = open(a);
    ASSERT_TRUE(waitForPage(*detail));
    {
        SCOPED_TRACE("the count button pushes the comments page, not animated");
        finger.tap(*detail->cmtBtn);
        // Read right after the tap with no time advanced, so the push must happen at once and
        // unanimated.
        auto* page = comments();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->ID, a.id);
        EXPECT_EQ(page->comCnt, site::Catalog::articleRecord(a, apiBase())["CommentsCount"]);
        const std::string count = std::to_string(a.commentsCount);
        // The dump is taken before the comments load: the spinner still animates, and the web view
        // fills the screen below the 64-point title bar.
        EXPECT_EQ(tk::ViewDump::text(*page->view()), R"dump(View frame=(0, 0, 375, 667)
  Button frame=(0, 20, 44, 44) image="back_a"
  Label frame=(44, 20, 287, 44) text="全部评论()dump" + count + R"dump()"
  View frame=(0, 63, 375, 1)
  ImageView frame=(87.5, 24, 35, 35) alpha=0.93 image="loadImg1" animating
  WebView frame=(0, 64, 375, 603)
    ScrollView frame=(0, 0, 375, 603)
)dump");
        EXPECT_EQ(page->titleLabel->textColor(), tk::Color::fromFloat(0.19, 0.5, 0.7));
        EXPECT_EQ(page->backBtn->imageEdgeInsets(), (tk::EdgeInsets{13, 16, 11, 16}));
        ASSERT_TRUE(waitForComments(*page));
        EXPECT_EQ(requestCount("/views/comments", "sid=news" + std::to_string(a.id)), 1u);
        EXPECT_EQ(eval(*page->webView, "document.querySelector('.comments').dataset.sid"), "news" + std::to_string(a.id));

        SCOPED_TRACE("a link in the page loads in place; back leaves the screen all the same");
        // A link inside the comments page navigates the web view itself. The back tap below must
        // still pop the whole screen rather than go back in the web view.
        eval(*page->webView, "document.querySelector('.meta a').click(), 1");
        ASSERT_TRUE(waitFor([&] { return eval(*page->webView, "location.pathname") == "/views/art/item"; }));
        finger.tap(*page->backBtn);
        EXPECT_EQ(navigation->topViewController(), detail.get());
        advance(0.3);
    }
    {
        SCOPED_TRACE("the left swipe on the article pushes it too");
        swipeLeft();
        ASSERT_TRUE(comments());
        EXPECT_EQ(comments()->ID, a.id);
        navigation->popViewControllerAnimated(false);
    }
    {
        SCOPED_TRACE("after a link to another article, the comments are that article's");
        const auto& b = article(a.related.front());
        // Follows a link in the article's own web view. The comments page pushed next must carry
        // b's id and count, not those the screen was opened with.
        eval(*detail, "document.querySelector('a[href=\"" + site::pages::articlePath(b.id) + "\"]').click(), 1");
        ASSERT_TRUE(waitFor([&] { return detail->Title == b.title; }));
        finger.tap(*detail->cmtBtn);
        auto* page = comments();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->ID, std::to_string(b.id));
        EXPECT_EQ(page->titleLabel->text(), "全部评论(" + std::to_string(b.commentsCount) + ")");
        ASSERT_TRUE(waitForComments(*page));
        EXPECT_EQ(requestCount("/views/comments", "sid=news" + std::to_string(b.id)), 1u);
        navigation->popViewControllerAnimated(false);
    }
    {
        SCOPED_TRACE("an article from a push has no stack: the count button and the swipe do nothing");
        auto pushed = std::make_shared<DetailViewController>();
        pushed->setHandOver(handOver(a));
        // Presented, not pushed, so this screen has no navigation controller. Neither the button
        // nor the swipe can push the comments page, and nothing is presented over it either.
        navigation->presentViewController(pushed, false);
        ASSERT_TRUE(waitForPage(*pushed));
        finger.tap(*pushed->cmtBtn);
        swipeLeft();
        EXPECT_EQ(navigation->presentedViewController(), pushed.get());
        EXPECT_EQ(navigation->topViewController(), detail.get());
        EXPECT_FALSE(pushed->presentedViewController());
    }
}

TEST_F(CommentsPageTest, OfflineTheErrorViewCoversTheScreenAndAFailedLoadShowsItUnderTheTitle)
{
    const auto& a = linkedArticle();
    auto page = std::make_shared<CommentViewController>();
    page->ID = a.id;
    page->comCnt = "12";
    // Offline before the push, so the screen's set-up takes the error path at once.
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    navigation->pushViewController(page, false);
    {
        SCOPED_TRACE("offline: the full-screen error view over the title, no web view");
        ASSERT_TRUE(page->errorViewShown());
        // With frame (0, 0, W, H) and last in the subview list, the offline error view covers the
        // title bar too, unlike the load failures below at y 64.
        EXPECT_EQ(page->errorViewShown()->frame(), (tk::Rect{0, 0, W, H}));
        EXPECT_EQ(page->view()->subviews().back().get(), page->errorViewShown());
        EXPECT_FALSE(page->webView);
        EXPECT_EQ(page->titleLabel->text(), "全部评论(12)");
        finger.tap(*page->errorViewShown());
        EXPECT_EQ(alerts(), "[ | 请检查网络]");
        // Lets the alert go before the next tap.
        advance(0.8);
    }
    {
        SCOPED_TRACE("a tap once online builds the screen again, without the error view");
        tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
        // Keeps the old error view alive so its removal can be checked after the tap has taken it
        // away.
        auto old = page->errorViewShown()->retained();
        finger.tap(*old);
        EXPECT_FALSE(old->superview());
        EXPECT_FALSE(page->errorViewShown());
        ASSERT_TRUE(waitForComments(*page));
        // Counting views at the back button's frame shows the rebuilt screen did not add a second
        // back button over the first.
        std::size_t backButtons = 0;
        for (const auto& view : page->view()->subviews())
            backButtons += view->frame() == tk::Rect{0, 20, 44, 44};
        EXPECT_EQ(backButtons, 1u);
        EXPECT_EQ(requestCount("/views/comments", "sid=news" + std::to_string(a.id)), 1u);
        navigation->popViewControllerAnimated(false);
    }
    {
        SCOPED_TRACE("a page that never comes: after the default minute, the error view under the title");
        site::Rule silent;
        silent.pathPrefix = "/views/comments";
        // A silent rule holds the request open without an answer, so only the screen's own
        // time-out can end the load.
        silent.silent = true;
        site.addRule(site::ServerKind::Api, silent);
        auto second = std::make_shared<CommentViewController>();
        second->ID = a.id;
        second->comCnt = 3;
        navigation->pushViewController(second, false);
        ASSERT_TRUE(waitFor([&] { return site.heldCount() == 1; }));
        EXPECT_FALSE(second->errorViewShown());
        EXPECT_TRUE(second->loadingView->superview());
        // The minute runs from the load's start, which may reach the screen a
        // little after the request reached the site.
        ASSERT_TRUE(waitFor([&] {
            advance(1);
            return second->errorViewShown() != nullptr;
        }));
        // Under the title bar, at y 64, the title and the back button stay uncovered and usable.
        EXPECT_EQ(second->errorViewShown()->frame(), (tk::Rect{0, 64, W, H}));
        EXPECT_FALSE(second->loadingView->superview());
        // Back stays in reach.
        finger.tap(*second->backBtn);
        EXPECT_EQ(navigation->topViewController(), root.get());
        site.clearRules();
    }
    {
        SCOPED_TRACE("a server error for the page: the error view under the title, not the server's page");
        site::Rule failing;
        failing.pathPrefix = "/views/comments";
        // A 500 with an HTML body: the screen shows its own error view instead of displaying the
        // server's page.
        failing.status = 500;
        failing.contentType = "text/html; charset=utf-8";
        failing.body = "<html><body><h1>Server error</h1></body></html>";
        site.addRule(site::ServerKind::Api, failing);
        auto third = std::make_shared<CommentViewController>();
        third->ID = a.id;
        third->comCnt = 3;
        navigation->pushViewController(third, false);
        ASSERT_TRUE(waitFor([&] { return third->errorViewShown() != nullptr; }));
        EXPECT_EQ(third->errorViewShown()->frame(), (tk::Rect{0, 64, W, H}));
        EXPECT_FALSE(third->loadingView->superview());
        site.clearRules();
        navigation->popViewControllerAnimated(false);
    }
    {
        SCOPED_TRACE("the page's web process dies: the error view under the title, and its tap loads the page again");
        auto fourth = std::make_shared<CommentViewController>();
        fourth->ID = a.id;
        fourth->comCnt = 3;
        navigation->pushViewController(fourth, false);
        ASSERT_TRUE(waitForComments(*fourth));
        // Kills the web view's content process through WebKit's C API.
        webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(tk::web::nativeWidget(*fourth->webView)));
        ASSERT_TRUE(waitFor([&] { return fourth->errorViewShown() != nullptr; }));
        EXPECT_EQ(fourth->errorViewShown()->frame(), (tk::Rect{0, 64, W, H}));
        auto* dead = fourth->webView.get();
        finger.tap(*fourth->errorViewShown());
        EXPECT_FALSE(fourth->errorViewShown());
        // The tap replaces the dead web view with a new one before loading again.
        EXPECT_NE(fourth->webView.get(), dead);
        EXPECT_TRUE(waitForComments(*fourth));
    }
}

} // namespace
} // namespace articlescreen
