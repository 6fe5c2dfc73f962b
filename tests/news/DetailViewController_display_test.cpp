#include "news/ArticleScreenFixture.h"

#include "ui/Button.h"
#include "ui/SwipeGestureRecognizer.h"
#include "ui/ViewDump.h"
#include "web/WebKitEngine.h"

namespace articlescreen {
namespace {

std::string idOf(const site::Article& a)
{
    return std::to_string(a.id);
}

std::string linkTo(const site::Article& a)
{
    return "a[href=\"" + site::pages::articlePath(a.id) + "\"]";
}

TEST_F(ArticleScreenTest, AnOnlineOpenShowsTheSpinnerThenThePageAndStoresIt)
{
    const auto& a = linkedArticle();
    const std::string key = "web_" + idOf(a);
    tk::UserDefaults::standard().setObject("<body>an old copy</body>", key);

    auto detail = open(a);
    EXPECT_EQ(tk::ViewDump::text(*detail->view(), {tk::ViewDump::Coordinates::Superview, true, 1}),
              R"(View frame=(0, 0, 375, 667) contents="loading8.png"
  View frame=(0, -1, 375, 64)
  WebView frame=(0, 64, 375, 667)
  View frame=(0, 627, 375, 40) alpha=0.9
  ImageView frame=(107.5, 23, 35, 35) alpha=0.93 image="loadImg1" animating
)");
    EXPECT_EQ(tk::ViewDump::text(*detail->topBar), R"(View frame=(0, -1, 375, 64)
  Button frame=(0, 20, 44, 44) image="back_a"
  ImageView frame=(137.5, 32, 100, 20) image="brenlo"
)");
    EXPECT_EQ(tk::ViewDump::text(*detail->bottmV), R"(View frame=(0, 627, 375, 40) alpha=0.9
  Button frame=(10, 6, 199.219, 30) title=" 说点什么吧……"
  Button frame=(267.188, 0, 45, 44) image="colle"
  Button frame=(328.125, 0, 45, 44) image="share"
  Button frame=(222.656, 12, 35, 21) title=")" + std::to_string(a.commentsCount) + R"(" background="comtCount"
  View frame=(0, 0, 375, 1)
)");
    EXPECT_EQ(detail->backBtn->imageEdgeInsets(), (tk::EdgeInsets{13, 16, 11, 16}));
    EXPECT_EQ(detail->colBtn->imageEdgeInsets(), (tk::EdgeInsets{9, 15, 10, 5}));
    EXPECT_EQ(detail->shareV->imageEdgeInsets(), (tk::EdgeInsets{9, 5, 10, 15}));
    EXPECT_EQ(detail->commentBtn->layer().cornerRadius(), 5);
    EXPECT_EQ(detail->commentBtn->layer().borderWidth(), 1);
    EXPECT_FALSE(detail->loadingView->isHidden());
    EXPECT_EQ(detail->WebV->backgroundColor(), tk::Color::clear());
    EXPECT_FALSE(detail->WebV->isOpaque());
    ASSERT_TRUE(detail->leftSwipe());
    EXPECT_EQ(detail->leftSwipe()->direction(), tk::SwipeGestureRecognizer::Left);
    ASSERT_TRUE(detail->arr);

    {
        SCOPED_TRACE("a stored copy does not keep the page from the server, and the finish replaces it");
        ASSERT_TRUE(waitForPage(*detail));
        EXPECT_EQ(requestCount("/views/art/item", "id=" + idOf(a)), 1u);
        EXPECT_EQ(heading(*detail), a.title);
        EXPECT_TRUE(detail->loadingView->isHidden());
        EXPECT_EQ(detail->WebV->scrollView().contentInset(), (tk::EdgeInsets{0, 0, 230, 0}));
        EXPECT_TRUE(detail->haveCache);
        ASSERT_TRUE(waitFor([&] { return stored(key) != "<body>an old copy</body>"; }));
        const std::string html = stored(key);
        EXPECT_EQ(html, eval(*detail, DetailViewController::pageHTMLScript));
        EXPECT_TRUE(html.starts_with("<head>")) << html.substr(0, 40);
        EXPECT_NE(html.find(site::pages::escapeHtml(a.title)), std::string::npos);
    }
    {
        SCOPED_TRACE("a load that finishes again (a reload) stores nothing more");
        tk::UserDefaults::standard().setObject("kept", key);
        eval(*detail, "location.reload(), 1");
        ASSERT_TRUE(waitFor([&] { return requestCount("/views/art/item", "id=" + idOf(a)) == 2; }));
        ASSERT_TRUE(waitForPage(*detail));
        pause(0.3);
        EXPECT_EQ(stored(key), "kept");
    }
    {
        SCOPED_TRACE("a page that does not come within 7 s: the error view under the top bar, whose tap retries");
        const auto& b = linkedArticle(1);
        site::Rule silent;
        silent.pathPrefix = "/views/art/item";
        silent.queryContains = "id=" + idOf(b);
        silent.silent = true;
        site.addRule(site::ServerKind::Api, silent);
        auto second = open(b);
        ASSERT_TRUE(waitFor([&] { return site.heldCount() == 1; }));
        advance(6.9);
        pause(0.2);
        EXPECT_FALSE(second->errorViewShown());
        EXPECT_FALSE(second->loadingView->isHidden());
        advance(0.2);
        ASSERT_TRUE(second->errorViewShown());
        EXPECT_EQ(second->errorViewShown()->frame(), (tk::Rect{0, 64, W, H}));
        EXPECT_TRUE(isOn(second->errorViewShown()->retained(), *second));
        EXPECT_TRUE(second->loadingView->isHidden());
        EXPECT_TRUE(stored("web_" + idOf(b)).empty());

        site.clearRules();
        auto* shown = second->errorViewShown();
        finger.tap(*shown);
        EXPECT_FALSE(second->errorViewShown());
        ASSERT_TRUE(waitForPage(*second));
        EXPECT_EQ(heading(*second), b.title);
        ASSERT_TRUE(waitFor([&] { return !stored("web_" + idOf(b)).empty(); }));
        // One web view, one bottom bar, one spinner, one swipe.
        int webViews = 0;
        for (const auto& view : second->view()->subviews())
            webViews += dynamic_cast<tk::WebView*>(view.get()) ? 1 : 0;
        EXPECT_EQ(webViews, 1);
        EXPECT_EQ(second->view()->gestureRecognizers().size(), 1u);
    }
}

TEST_F(ArticleScreenTest, OfflineOpensShowTheStoredPageOrTheErrorViewUnderTheTopBar)
{
    const auto& a = linkedArticle();
    {
        auto online = open(a);
        ASSERT_TRUE(waitForPage(*online));
        ASSERT_TRUE(waitFor([&] { return !stored("web_" + idOf(a)).empty(); }));
        navigation->popViewControllerAnimated(false);
    }
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    {
        SCOPED_TRACE("the stored page, with no base address, both bars, no swipe and no share heights");
        auto detail = open(a);
        EXPECT_TRUE(detail->haveCache);
        EXPECT_FALSE(detail->leftSwipe());
        EXPECT_FALSE(detail->arr);
        EXPECT_TRUE(isOn(detail->bottmV, *detail));
        EXPECT_FALSE(detail->colBtn->isHidden());
        ASSERT_TRUE(waitForPage(*detail));
        EXPECT_EQ(heading(*detail), a.title);
        EXPECT_EQ(eval(*detail, "location.href"), "about:blank");
        EXPECT_EQ(requestCount("/views/art/item"), 1u);
        navigation->popViewControllerAnimated(false);
    }
    const auto& c = linkedArticle(2);
    auto detail = open(c);
    {
        SCOPED_TRACE("no stored page: the error view at (0, 64, W, H), no web view, no bottom bar");
        ASSERT_TRUE(detail->errorViewShown());
        EXPECT_EQ(detail->errorViewShown()->frame(), (tk::Rect{0, 64, W, H}));
        EXPECT_TRUE(isOn(detail->errorViewShown()->retained(), *detail));
        EXPECT_FALSE(detail->WebV);
        EXPECT_FALSE(isOn(detail->bottmV, *detail));
        EXPECT_TRUE(isOn(detail->topBar, *detail));
        EXPECT_TRUE(detail->colBtn->isHidden());
        EXPECT_TRUE(detail->shareV->isHidden());
        EXPECT_TRUE(detail->cmtBtn->isHidden());
    }
    {
        SCOPED_TRACE("a tap while still offline says so");
        finger.tap(*detail->errorViewShown());
        EXPECT_EQ(alerts(), "[ | 请检查网络]");
        advance(0.8);
        EXPECT_EQ(alerts(), "");
        EXPECT_TRUE(detail->errorViewShown());
    }
    {
        SCOPED_TRACE("a tap once online runs the set-up again: the page from the server");
        tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
        auto old = detail->errorViewShown()->retained();
        finger.tap(*old);
        EXPECT_FALSE(detail->errorViewShown());
        EXPECT_FALSE(old->superview());
        ASSERT_TRUE(detail->WebV);
        EXPECT_TRUE(detail->leftSwipe());
        EXPECT_TRUE(isOn(detail->bottmV, *detail));
        EXPECT_FALSE(detail->colBtn->isHidden());
        ASSERT_TRUE(waitForPage(*detail));
        EXPECT_EQ(heading(*detail), c.title);
        EXPECT_TRUE(waitFor([&] { return !stored("web_" + idOf(c)).empty(); }));
    }
}

TEST_F(ArticleScreenTest, LargeTextAndPicturesHiddenOffWiFiFollowTheSettingsAtSetUp)
{
    struct Case {
        const char* name;
        tk::NetworkStatus network;
        bool img;
        bool big;
    };
    const Case cases[] = {
        {"cellular, img and big on", tk::NetworkStatus::ReachableViaWWAN, true, true},
        {"Wi-Fi, img on", tk::NetworkStatus::ReachableViaWiFi, true, false},
        {"cellular, img off", tk::NetworkStatus::ReachableViaWWAN, false, false},
    };
    const auto& a = linkedArticle();
    const std::string allHidden =
        "document.images.length > 0 && Array.prototype.every.call(document.images, function(i){return "
        "i.style.display == 'none'})";
    const std::string noneHidden =
        "document.images.length > 0 && Array.prototype.every.call(document.images, function(i){return "
        "i.style.display != 'none'})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tk::Reachability::setOverride(c.network);
        tk::UserDefaults::standard().setBool(c.img, "img");
        tk::UserDefaults::standard().setBool(c.big, "big");
        tk::UserDefaults::standard().removeObjectForKey("web_" + idOf(a));
        auto detail = open(a);
        EXPECT_EQ(detail->img, c.img && c.network != tk::NetworkStatus::ReachableViaWiFi);
        EXPECT_EQ(detail->big, c.big);
        ASSERT_TRUE(waitForPage(*detail));

        EXPECT_EQ(eval(*detail, detail->img ? allHidden : noneHidden), "true");
        EXPECT_EQ(eval(*detail, "String(window._images_hidd)"), detail->img ? "true" : "undefined");
        const std::string style = eval(*detail, "document.body.getAttribute('style') || ''");
        EXPECT_EQ(style.find("-webkit-text-size-adjust: 125%") != std::string::npos, c.big) << style;
        auto* engine = dynamic_cast<tk::web::WebKitEngine*>(detail->WebV->engine());
        ASSERT_TRUE(engine);
        EXPECT_DOUBLE_EQ(engine->textZoom(), c.big ? 1.25 : 1.0);
        // The stored copy is taken after the text size is set.
        ASSERT_TRUE(waitFor([&] { return !stored("web_" + idOf(a)).empty(); }));
        EXPECT_EQ(stored("web_" + idOf(a)).find("125%") != std::string::npos, c.big);

        if (detail->img) {
            SCOPED_TRACE("every later load hides the new page's pictures too");
            const auto& next = article(a.related.front());
            click(*detail, linkTo(next));
            ASSERT_TRUE(waitFor([&] {
                return heading(*detail) == next.title
                    && detail->loadingView->isHidden();
            }));
            ASSERT_TRUE(waitForPage(*detail));
            if (!next.pictures.empty()) {
                EXPECT_EQ(eval(*detail, allHidden), "true");
            }
        }
        navigation->popViewControllerAnimated(false);
    }
}

TEST_F(ArticleScreenTest, TagLinksOpenTheTagListAndArticleLinksRefreshTheValuesThenBackWalksBack)
{
    std::vector<TagHandOver> handed;
    auto tagScreen = std::make_shared<tk::ViewController>();
    ScreenFactory::setTagsMaker([&](const TagHandOver& tag) {
        handed.push_back(tag);
        return tagScreen;
    });
    const auto& a = linkedArticle();
    auto detail = open(a);
    ASSERT_TRUE(waitForPage(*detail));
    const std::string pageURL = eval(*detail, "location.href");
    EXPECT_EQ(pageURL, apiBase() + "/views/art/item?id=" + idOf(a));
    {
        SCOPED_TRACE("a tag link: the tag list with its key and decoded name; the page stays");
        const auto& tag = site.catalog().tags()[a.tags.front()];
        click(*detail, "a[href^=\"client:\"]");
        ASSERT_TRUE(waitFor([&] { return handed.size() == 1; }));
        EXPECT_EQ(handed[0].Key, tag.key);
        EXPECT_EQ(handed[0].TagsName, tag.name);
        EXPECT_EQ(navigation->topViewController(), tagScreen.get());
        pause(0.3);
        EXPECT_EQ(eval(*detail, "location.href"), pageURL);
        EXPECT_FALSE(detail->errorViewShown());
        advance(0.3);
        navigation->popViewControllerAnimated(false);
    }
    {
        SCOPED_TRACE("a key with & and # is handed over as it stands");
        eval(*detail, "var l = document.createElement('a'); l.href = 'client:tag=a&b#c%2C%E5%90%8D';"
                      "document.body.appendChild(l); l.click(), 1");
        ASSERT_TRUE(waitFor([&] { return handed.size() == 2; }));
        EXPECT_EQ(handed[1].Key, "a&b#c");
        EXPECT_EQ(handed[1].TagsName, "名");
        advance(0.3);
        navigation->popViewControllerAnimated(false);
    }
    const auto& b = article(a.related.front());
    {
        SCOPED_TRACE("a link to another article: its details record, the page in place");
        click(*detail, linkTo(b));
        ASSERT_TRUE(waitFor([&] { return detail->ID == idOf(b); }));
        ASSERT_TRUE(waitFor([&] { return detail->Title == b.title; }));
        EXPECT_EQ(requestCount("/open/article/details.json&id=" + idOf(b)), 1u);
        const tk::Json record = site::Catalog::articleRecord(b, apiBase());
        EXPECT_EQ(detail->Detail, record["Descript"]);
        EXPECT_EQ(detail->comCount, record["CommentsCount"]);
        EXPECT_EQ(detail->Cover, record["Cover"]);
        EXPECT_EQ(detail->Type, record["Type"]);
        EXPECT_EQ(detail->ID, idOf(b));
        EXPECT_EQ(detail->cmtBtn->currentTitle(), std::to_string(b.commentsCount));
        EXPECT_TRUE(isOn(detail->bottmV, *detail));
        EXPECT_TRUE(isOn(detail->topBar, *detail));
        ASSERT_TRUE(waitFor([&] { return heading(*detail) == b.title; }));
        ASSERT_TRUE(waitForPage(*detail));
        // Only starring stores a page opened in place.
        pause(0.2);
        EXPECT_TRUE(stored("web_" + idOf(b)).empty());
        EXPECT_TRUE(detail->WebV->canGoBack());
        // Bars replaced, not piled up.
        std::size_t bars = 0;
        for (const auto& view : detail->view()->subviews())
            bars += view->frame() == tk::Rect{0, H - 40, W, 40} || view->frame() == tk::Rect{0, -1, W, 64};
        EXPECT_EQ(bars, 2u);
    }
    {
        SCOPED_TRACE("back goes back in the web view, where the old article's values come back");
        finger.tap(*detail->backBtn);
        ASSERT_TRUE(waitFor([&] { return heading(*detail) == a.title; }));
        EXPECT_EQ(detail->ID, idOf(a));
        ASSERT_TRUE(waitFor([&] { return detail->Title == a.title; }));
        EXPECT_EQ(navigation->topViewController(), detail.get());
        ASSERT_TRUE(waitForPage(*detail));
        EXPECT_FALSE(detail->WebV->canGoBack());
    }
    {
        SCOPED_TRACE("then back leaves the screen");
        finger.tap(*detail->backBtn);
        advance(0.3);
        EXPECT_EQ(navigation->topViewController(), root.get());
    }
}

TEST_F(ArticleScreenTest, OnlyTheLatestDetailsRecordCountsAndAFailedOneCoversTheScreen)
{
    const auto& a = linkedArticle();
    const auto& b = article(a.related[0]);
    const auto& c = article(a.related[1]);
    {
        SCOPED_TRACE("a slow record of an earlier link never lands over a later one");
        auto detail = open(a);
        ASSERT_TRUE(waitForPage(*detail));
        site::Rule slow;
        slow.pathPrefix = "/open/article/details.json&id=" + idOf(b);
        slow.delay = 1;
        site.addRule(site::ServerKind::Api, slow);
        // b's page is slow too, so that a's links are still on show.
        site::Rule slowPage;
        slowPage.pathPrefix = "/views/art/item";
        slowPage.queryContains = "id=" + idOf(b);
        slowPage.delay = 1;
        site.addRule(site::ServerKind::Api, slowPage);
        click(*detail, linkTo(b));
        ASSERT_TRUE(waitFor([&] { return detail->ID == idOf(b); }));
        click(*detail, linkTo(c));
        ASSERT_TRUE(waitFor([&] { return detail->ID == idOf(c); }));
        ASSERT_TRUE(waitFor([&] {
            return requestCount("/open/article/details.json&id=" + idOf(b)) == 1
                && requestCount("/open/article/details.json&id=" + idOf(c)) == 1
                && HttpClient::shared().requestsInFlight() == 0;
        }));
        EXPECT_EQ(detail->ID, idOf(c));
        EXPECT_EQ(detail->Title, c.title);
        site.clearRules();
        navigation->popViewControllerAnimated(false);
    }
    {
        SCOPED_TRACE("a failed record: the error view over everything; the page goes on");
        auto detail = open(a);
        ASSERT_TRUE(waitForPage(*detail));
        site::Rule failing;
        failing.pathPrefix = "/open/article/details.json&id=" + idOf(b);
        failing.status = 500;
        site.addRule(site::ServerKind::Api, failing);
        click(*detail, linkTo(b));
        ASSERT_TRUE(waitFor([&] { return detail->errorViewShown() != nullptr; }));
        EXPECT_EQ(detail->errorViewShown()->frame(), (tk::Rect{0, 0, W, H}));
        EXPECT_EQ(detail->view()->subviews().back().get(), detail->errorViewShown());
        EXPECT_EQ(detail->ID, idOf(b));
        EXPECT_EQ(detail->Title, a.title);
        ASSERT_TRUE(waitFor([&] { return heading(*detail) == b.title; }));

        SCOPED_TRACE("its tap runs the set-up again for the new article");
        site.clearRules();
        auto* oldWebView = detail->WebV.get();
        finger.tap(*detail->errorViewShown());
        EXPECT_FALSE(detail->errorViewShown());
        EXPECT_NE(detail->WebV.get(), oldWebView);
        ASSERT_TRUE(waitForPage(*detail));
        EXPECT_EQ(heading(*detail), b.title);
        EXPECT_EQ(eval(*detail, "location.href"), apiBase() + "/views/art/item?id=" + idOf(b));
    }
}

TEST_F(ArticleScreenTest, AnArticleFromAPushHasNoStackItsTagLinksDoNothingAndBackDismissesAtLast)
{
    int tagLists = 0;
    ScreenFactory::setTagsMaker([&](const TagHandOver&) {
        ++tagLists;
        return std::make_shared<tk::ViewController>();
    });
    const auto& a = linkedArticle();
    auto detail = std::make_shared<DetailViewController>();
    detail->setHandOver(handOver(a));
    navigation->presentViewController(detail, false);
    EXPECT_FALSE(detail->navigationController());
    ASSERT_TRUE(waitForPage(*detail));

    click(*detail, "a[href^=\"client:\"]");
    const auto& b = article(a.related.front());
    click(*detail, linkTo(b));
    ASSERT_TRUE(waitFor([&] { return heading(*detail) == b.title; }));
    // The tag link was asked about before the article link.
    EXPECT_EQ(tagLists, 0);
    ASSERT_TRUE(waitForPage(*detail));
    finger.tap(*detail->backBtn);
    ASSERT_TRUE(waitFor([&] { return heading(*detail) == a.title; }));
    EXPECT_EQ(navigation->presentedViewController(), detail.get());
    ASSERT_TRUE(waitForPage(*detail));
    finger.tap(*detail->backBtn);
    tk::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(navigation->presentedViewController());
}

} // namespace
} // namespace articlescreen
