/*
 * Drives the article screen, DetailViewController, through the fixture's simulated site, finger
 * and clock. It covers the layout right after open and the page copy kept under "web_<id>",
 * including when that copy is written. It covers offline opens and the picture and text-size
 * settings. Tag links go to the tag-list maker; article links refresh the screen's values in
 * place, and back walks the web view's history before leaving. Error views are checked for
 * time-outs, server errors, failed records and dead web processes. It also covers starring and
 * un-starring with refused writes, and the share row laid under the page. LinkWatch sits between a
 * web view and its screen and records each navigation with the screen's answer.
 */
#include "app/AppDelegate.h"
#include "platform/CommentKit.h"
#include "platform/CommentAuthSheet.h"
#include "platform/CommentPostViewController.h"
#include "user/LogInVC.h"
#include "ui/NavigationController.h"
#include "foundation/Settings.h"
#include "news/ArticleScreenFixture.h"

#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "platform/ShareKit.h"
#include "platform/ShareSheetView.h"
#include "store/CacheManager.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SwipeGestureRecognizer.h"
#include "ui/ViewDump.h"
#include "web/WebKitEngine.h"
#include "web/WebProcessWatchdog.h"

#include "support/FileSizeLimit.h"

#include <webkit/webkit.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sys/types.h>
#include <unistd.h>

namespace articlescreen {
namespace {

std::string idOf(const site::Article& a)
{
    // The decimal id text used in the "web_" store keys and in query matches.
    return std::to_string(a.id);
}

std::string linkTo(const site::Article& a)
{
    // A CSS selector for the anchor whose href is exactly this article's page path.
    return "a[href=\"" + site::pages::articlePath(a.id) + "\"]";
}

void closeAlerts()
{
    // Dismisses each visible alert with its first button and no animation, so the next case's
    // alerts() starts empty.
    for (const auto& alert : tk::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
}

// Stands between a screen's web view and the screen: writes down every
// navigation the web view asks about, who made it and what the screen
// answered, and passes everything on.
class LinkWatch : public tk::Object, public tk::WebViewDelegate {
public:
    explicit LinkWatch(DetailViewController& screen)
        : screen_(screen)
    {
        // Takes the web view's delegate slot from the screen through a WeakRef. From now on the
        // screen hears about the web view only through the forwarding methods below. The watch
        // must stay alive while the web view is used.
        screen.WebV->setDelegate(tk::WeakRef<tk::WebViewDelegate>(this));
    }

    // One navigation question: the URL, who started it (page, user or app in these tests), and
    // what the screen answered.
    struct Asked {
        std::string url;
        tk::WebNavigationInitiator initiator;
        bool answer;
    };
    std::vector<Asked> asked;

    std::size_t count(const std::string& url, tk::WebNavigationInitiator initiator) const
    {
        return static_cast<std::size_t>(std::count_if(asked.begin(), asked.end(), [&](const Asked& a) {
            return a.url == url && a.initiator == initiator;
        }));
    }
    // What the screen answered each time `url` was asked about.
    std::set<bool> answers(const std::string& url) const
    {
        std::set<bool> given;
        for (const auto& a : asked)
            if (a.url == url)
                given.insert(a.answer);
        return given;
    }

    bool shouldStartLoadWithRequest(tk::WebView& webView, const std::string& url, tk::WebViewNavigationType type,
                                    tk::WebNavigationInitiator initiator) override
    {
        // The screen decides first and its answer is returned unchanged, so recording never alters
        // which navigations go ahead.
        const bool answer = screen_.shouldStartLoadWithRequest(webView, url, type, initiator);
        asked.push_back({url, initiator, answer});
        return answer;
    }
    void webViewDidStartLoad(tk::WebView& webView) override { screen_.webViewDidStartLoad(webView); }
    void webViewDidFinishLoad(tk::WebView& webView) override { screen_.webViewDidFinishLoad(webView); }
    void didFailLoadWithError(tk::WebView& webView, const tk::WebError& error) override
    {
        screen_.didFailLoadWithError(webView, error);
    }
    void webViewWebContentProcessDidTerminate(tk::WebView& webView, tk::WebContentTermination reason) override
    {
        screen_.webViewWebContentProcessDidTerminate(webView, reason);
    }

private:
    // A plain reference, so the screen must outlive the watch.
    DetailViewController& screen_;
};

// An article page that follows its own links: every 300 ms it clicks its tag
// link and its link to `other`.
std::string pageThatClicksItsOwnLinks(const site::Article& a, const site::Article& other)
{
    // The tag link's href carries key k1 and name news, split by an encoded comma. The interval's
    // clicks come from the page's own script, so the watch records them as page-started.
    return "<html><head><meta charset=\"utf-8\"></head><body><h1>" + site::pages::escapeHtml(a.title) +
           "</h1><p><a id=\"tag\" href=\"client:tag=k1%2Cnews\">tag</a></p>"
           "<p style=\"margin-top: 200px\"><a id=\"other\" href=\"" + site::pages::articlePath(other.id) +
           "\">other</a></p><script>setInterval(function () { document.getElementById('tag').click();"
           " document.getElementById('other').click(); }, 300);</script></body></html>";
}

TEST_F(ArticleScreenTest, AnOnlineOpenShowsTheSpinnerThenThePageAndStoresIt)
{
    const auto& a = linkedArticle();
    const std::string key = "web_" + idOf(a);
    // A stale copy sits under the article's key before the open. It sets haveCache but must
    // neither stop the request nor survive the finished load.
    tk::UserDefaults::standard().setObject("<body>an old copy</body>", key);

    auto detail = open(a);
    // The screen's direct subviews right after open, before any answer: the top bar, the web view
    // from y 64, the bottom bar at alpha 0.9, and the animating spinner.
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
    // The count button's title is the comment count itself. The 1-point-high view spans the bar's
    // top edge.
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
    // These are set only by the online set-up; the offline open in the next test has neither the
    // swipe nor arr.
    ASSERT_TRUE(detail->leftSwipe());
    EXPECT_EQ(detail->leftSwipe()->direction(), tk::SwipeGestureRecognizer::Left);
    ASSERT_TRUE(detail->arr);

    {
        SCOPED_TRACE("a stored copy does not keep the page from the server, and the finish replaces it");
        ASSERT_TRUE(waitForPage(*detail));
        EXPECT_EQ(requestCount("/views/art/item", "id=" + idOf(a)), 1u);
        EXPECT_EQ(heading(*detail), a.title);
        EXPECT_TRUE(detail->loadingView->isHidden());
        // The 230-point bottom inset leaves room under the content, where the share row is laid.
        EXPECT_EQ(detail->WebV->scrollView().contentInset(), (tk::EdgeInsets{0, 0, 230, 0}));
        EXPECT_TRUE(detail->haveCache);
        // The store is written after the finish, so the test waits for the stale copy to be
        // replaced.
        ASSERT_TRUE(waitFor([&] { return stored(key) != "<body>an old copy</body>"; }));
        const std::string html = stored(key);
        // The stored text is what pageHTMLScript returns from the live page, and it begins with
        // <head>.
        EXPECT_EQ(html, eval(*detail, DetailViewController::pageHTMLScript));
        EXPECT_TRUE(html.starts_with("<head>")) << html.substr(0, 40);
        EXPECT_NE(html.find(site::pages::escapeHtml(a.title)), std::string::npos);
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
        // The time-out runs from the load's start, which shows the spinner
        // (it reaches the screen after the request may have reached the site).
        second->loadingView->setHidden(true);
        ASSERT_TRUE(waitFor([&] { return site.heldCount() == 1 && !second->loadingView->isHidden(); }));
        // At 6.9 s after the start nothing has fired. Another 0.2 s passes the 7 s mark, and the
        // error view replaces the spinner.
        advance(6.9);
        pause(0.2);
        EXPECT_FALSE(second->errorViewShown());
        EXPECT_FALSE(second->loadingView->isHidden());
        advance(0.2);
        ASSERT_TRUE(second->errorViewShown());
        EXPECT_EQ(second->errorViewShown()->frame(), (tk::Rect{0, 64, W, H}));
        EXPECT_TRUE(isOn(second->errorViewShown()->retained(), *second));
        EXPECT_TRUE(second->loadingView->isHidden());
        // No page ever arrived, so nothing was stored for b.
        EXPECT_TRUE(stored("web_" + idOf(b)).empty());

        site.clearRules();
        auto* shown = second->errorViewShown();
        // The rule was cleared first, so the retry's request is answered.
        finger.tap(*shown);
        EXPECT_FALSE(second->errorViewShown());
        ASSERT_TRUE(waitForPage(*second));
        EXPECT_EQ(heading(*second), b.title);
        ASSERT_TRUE(waitFor([&] { return !stored("web_" + idOf(b)).empty(); }));
        // One web view, one bottom bar, one spinner, one swipe.
        int webViews = 0;
        // After the retry the screen holds one web view and one gesture recognizer, so the set-up
        // replaced its parts rather than adding more.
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
        // One online visit stores a's page, which is the only copy the offline opens below can
        // use.
        auto online = open(a);
        ASSERT_TRUE(waitForPage(*online));
        ASSERT_TRUE(waitFor([&] { return !stored("web_" + idOf(a)).empty(); }));
        navigation->popViewControllerAnimated(false);
    }
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    {
        SCOPED_TRACE("the stored page, with no base address, both bars, no swipe and no share heights");
        // Offline with a stored copy, the copy is loaded with no base address. Location is
        // about:blank, and the request count stays at the online visit's one.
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
        EXPECT_GT(detail->WebV->scrollView().contentSize().height, H);
        // No share row in the scroll view, since the offline open never sets arr, the share
        // heights.
        EXPECT_TRUE(detail->WebV->scrollView().subviews().empty());
        navigation->popViewControllerAnimated(false);
    }
    const auto& c = linkedArticle(2);
    // c was never opened, so there is no stored copy to fall back on.
    auto detail = open(c);
    {
        SCOPED_TRACE("no stored page: the error view at (0, 64, W, H), no web view, no bottom bar");
        ASSERT_TRUE(detail->errorViewShown());
        EXPECT_EQ(detail->errorViewShown()->frame(), (tk::Rect{0, 64, W, H}));
        EXPECT_TRUE(isOn(detail->errorViewShown()->retained(), *detail));
        // No web view at all, and the star, share and count buttons are hidden.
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
        // 0.8 s later the alert has gone and the error view is still up.
        advance(0.8);
        EXPECT_EQ(alerts(), "");
        EXPECT_TRUE(detail->errorViewShown());
    }
    {
        SCOPED_TRACE("a tap once online runs the set-up again: the page from the server");
        tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
        auto old = detail->errorViewShown()->retained();
        // Once reachable, the tap removes the old error view and runs the whole set-up again,
        // bringing back the web view, the swipe and the bottom bar.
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
    // Picture hiding depends on the network as well as the setting, while text size depends only
    // on big.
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
        // img is set only for the setting on and a non-Wi-Fi network. Cellular with img gives
        // true; Wi-Fi with img gives false; cellular without img gives false.
        EXPECT_EQ(detail->img, c.img && c.network != tk::NetworkStatus::ReachableViaWiFi);
        EXPECT_EQ(detail->big, c.big);
        ASSERT_TRUE(waitForPage(*detail));

        EXPECT_EQ(eval(*detail, detail->img ? allHidden : noneHidden), "true");
        // The page-side flag exists only when pictures were hidden.
        EXPECT_EQ(eval(*detail, "String(window._images_hidd)"), detail->img ? "true" : "undefined");
        const std::string style = eval(*detail, "document.body.getAttribute('style') || ''");
        // Large text shows twice: a 125% text-size rule in the body style and a 1.25 text zoom on
        // the WebKit engine.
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
            // allHidden is false on a page with no images, so it is checked only when the next
            // article has pictures.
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
    // The tag-list maker records each hand-over and returns one plain screen to push.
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
        // The first client: link is a's tag link. It pushes the tag list with the tag's key and
        // decoded name, while the web view stays on a's page.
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
        // The part of the href before the encoded comma is the key, with & and # kept. The part
        // after it is percent-decoded into the name.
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
        // A link to another article sets ID first. b's details record then fills Title, Detail,
        // comCount, Cover and Type.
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
        // b's page was loaded in place, so the web view has a's page to go back to.
        EXPECT_TRUE(detail->WebV->canGoBack());
        // Bars replaced, not piled up.
        std::size_t bars = 0;
        for (const auto& view : detail->view()->subviews())
            bars += view->frame() == tk::Rect{0, H - 40, W, 40} || view->frame() == tk::Rect{0, -1, W, 64};
        EXPECT_EQ(bars, 2u);
    }
    {
        SCOPED_TRACE("back goes back in the web view, where the old article's values come back");
        // While the web view can go back, back goes back in it, and a's ID and record return.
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
        // With no web history left, back pops the screen; 0.3 s lets the pop finish.
        finger.tap(*detail->backBtn);
        advance(0.3);
        EXPECT_EQ(navigation->topViewController(), root.get());
    }
}

TEST_F(ArticleScreenInWindowTest, LinksActOnlyForTheUsersTapAndOnlyWhileTheScreenIsOnTop)
{
    using By = tk::WebNavigationInitiator;
    std::vector<TagHandOver> handed;
    ScreenFactory::setTagsMaker([&](const TagHandOver& tag) {
        handed.push_back(tag);
        return std::make_shared<tk::ViewController>();
    });
    const auto& a = linkedArticle();
    const site::Article* linked = nullptr;
    // The rule below matches a's page by "id=<a>" in the query. b's id must not begin with a's
    // digits, or b's page would get the same body.
    for (long long id : a.related)
        if (!linked && !idOf(article(id)).starts_with(idOf(a)))
            linked = &article(id);
    ASSERT_TRUE(linked);
    const auto& b = *linked;
    site::Rule page;
    page.pathPrefix = "/views/art/item";
    page.queryContains = "id=" + idOf(a);
    page.body = pageThatClicksItsOwnLinks(a, b);
    page.contentType = "text/html; charset=utf-8";
    site.addRule(site::ServerKind::Api, page);
    const std::string tagURL = "client:tag=k1%2Cnews";
    const std::string pageA = apiBase() + site::pages::articlePath(a.id);
    const std::string pageB = apiBase() + site::pages::articlePath(b.id);

    auto detail = open(a);
    // Installed once the screen exists and before the page finishes, so every later question is
    // recorded.
    LinkWatch watch(*detail);
    ASSERT_TRUE(waitForPage(*detail));
    {
        SCOPED_TRACE("the page's own clicks open no tag list, and its way to another article is refused");
        // Waits for at least three page-started clicks of each link, a few rounds of the 300 ms
        // interval.
        ASSERT_TRUE(waitFor([&] { return watch.count(tagURL, By::Page) >= 3 && watch.count(pageB, By::Page) >= 3; }));
        EXPECT_TRUE(handed.empty());
        EXPECT_EQ(navigation->topViewController(), detail.get());
        // Every page-started try at b was refused, so the ID, the heading and the details requests
        // stay a's.
        EXPECT_EQ(watch.answers(pageB), std::set<bool>{false});
        EXPECT_EQ(tk::toText(detail->ID), idOf(a));
        EXPECT_EQ(heading(*detail), a.title);
        EXPECT_EQ(requestCount("/open/article/details.json&id=" + idOf(b)), 0u);
    }
    {
        SCOPED_TRACE("the user's tap on the tag link opens the tag list");
        // A finger tap on the element is a user-started navigation. It is the only kind that opens
        // the tag list here.
        tap(*detail, "#tag");
        ASSERT_TRUE(waitFor([&] { return handed.size() == 1; }));
        EXPECT_EQ(handed[0].Key, "k1");
        EXPECT_EQ(handed[0].TagsName, "news");
        EXPECT_EQ(watch.count(tagURL, By::User), 1u);
        EXPECT_NE(navigation->topViewController(), detail.get());
    }
    {
        SCOPED_TRACE("under the tag list, not even a click WebKit takes for the user's acts");
        const std::size_t pageClicks = watch.count(tagURL, By::Page);
        // Clicks run by the test count as user-started too. Yet with the tag list on top, they
        // neither hand over a tag nor turn the screen to b.
        click(*detail, "#tag");
        click(*detail, "#other");
        ASSERT_TRUE(waitFor([&] {
            // The page's own clicks must keep coming as well, so the screen is seen refusing them
            // while covered.
            return watch.count(tagURL, By::User) == 2 && watch.count(pageB, By::User) == 1
                && watch.count(tagURL, By::Page) >= pageClicks + 3;
        }));
        EXPECT_EQ(handed.size(), 1u);
        EXPECT_EQ(watch.answers(pageB), std::set<bool>{false});
        EXPECT_EQ(tk::toText(detail->ID), idOf(a));
        advance(0.3);
        navigation->popViewControllerAnimated(false);
    }
    {
        SCOPED_TRACE("nor under a screen presented over it");
        // A presented screen covers the article while the stack's top stays the same, and still no
        // tag list opens.
        navigation->presentViewController(std::make_shared<tk::ViewController>(), false);
        click(*detail, "#tag");
        ASSERT_TRUE(waitFor([&] { return watch.count(tagURL, By::User) == 3; }));
        EXPECT_EQ(handed.size(), 1u);
        navigation->dismissViewControllerAnimated(false);
    }
    {
        SCOPED_TRACE("on top again, the user's tap on the article link turns the screen to that article");
        // With the screen on top again, the user's tap on b is allowed. b's details record is
        // fetched once, and the screen becomes b's.
        tap(*detail, "#other");
        ASSERT_TRUE(waitFor([&] { return detail->ID == idOf(b) && heading(*detail) == b.title; }));
        ASSERT_TRUE(waitFor([&] { return detail->Title == b.title; }));
        EXPECT_EQ(requestCount("/open/article/details.json&id=" + idOf(b)), 1u);
        EXPECT_EQ(watch.count(pageB, By::User), 2u);
        EXPECT_TRUE(handed.size() == 1u);
        ASSERT_TRUE(waitForPage(*detail));
    }
    {
        SCOPED_TRACE("the back button goes back through the web view, and the screen with it");
        finger.tap(*detail->backBtn);
        ASSERT_TRUE(waitFor([&] { return detail->ID == idOf(a) && heading(*detail) == a.title; }));
        // The first load, then back.
        EXPECT_EQ(watch.count(pageA, By::App), 2u);
        // Both app-started loads of a's page were allowed.
        EXPECT_EQ(watch.answers(pageA), std::set<bool>{true});
    }
}

TEST_F(ArticleScreenTest, WhenThePagesProcessDiesTheErrorViewStandsUnderTheTopBarAndItsTapLoadsThePageAgain)
{
    const auto& a = linkedArticle();
    auto detail = open(a);
    ASSERT_TRUE(waitForPage(*detail));
    // The error view sits under the top bar at y 64, above every other subview, with the spinner
    // hidden.
    auto expectErrorView = [&] {
        ASSERT_TRUE(waitFor([&] { return detail->errorViewShown() != nullptr; }));
        EXPECT_EQ(detail->errorViewShown()->frame(), (tk::Rect{0, 64, W, H}));
        EXPECT_EQ(detail->view()->subviews().back().get(), detail->errorViewShown());
        EXPECT_TRUE(detail->loadingView->isHidden());
    };
    // The tap must build a new web view, different from the dead one, and load a's page again.
    auto retry = [&] {
        auto* dead = detail->WebV.get();
        finger.tap(*detail->errorViewShown());
        EXPECT_FALSE(detail->errorViewShown());
        EXPECT_NE(detail->WebV.get(), dead);
        ASSERT_TRUE(waitForPage(*detail));
        EXPECT_EQ(heading(*detail), a.title);
    };
    {
        SCOPED_TRACE("killed with the page on show");
        // Kills the content process while the finished page is on show.
        webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(tk::web::nativeWidget(*detail->WebV)));
        expectErrorView();
        retry();
    }
    {
        SCOPED_TRACE("crashed while the page loads");
        site::Rule silent;
        silent.pathPrefix = "/views/art/item";
        silent.queryContains = "id=" + idOf(a);
        silent.silent = true;
        site.addRule(site::ServerKind::Api, silent);
        // Reopened with a's page held back, so the kill lands while the load is still under way.
        navigation->popViewControllerAnimated(false);
        detail = open(a);
        ASSERT_TRUE(waitFor([&] { return site.heldCount() == 1 && !detail->loadingView->isHidden(); }));
        // Every web process found under this test's process is killed with SIGKILL, as a crash
        // rather than a requested termination.
        const auto processes = tk::web::webProcessesUnder(getpid());
        ASSERT_FALSE(processes.empty());
        for (const auto& process : processes)
            kill(process.pid, SIGKILL);
        expectErrorView();
        // Cleared before the retry so its page is answered.
        site.clearRules();
        retry();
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
        // b is clicked, then c while b's page is still held, so b's details request is still in
        // flight when c's is made.
        click(*detail, linkTo(b));
        ASSERT_TRUE(waitFor([&] { return detail->ID == idOf(b); }));
        click(*detail, linkTo(c));
        ASSERT_TRUE(waitFor([&] { return detail->ID == idOf(c); }));
        ASSERT_TRUE(waitFor([&] { return detail->Title == c.title; }));
        // b's record comes a second later, and changes nothing.
        ASSERT_TRUE(waitFor([&] {
            return requestCount("/open/article/details.json&id=" + idOf(b)) == 1
                && HttpClient::shared().requestsInFlight() == 0;
        }));
        // Runs every queued handler, so a late record for b would have been applied by now.
        tk::RunLoop::main().runUntilIdle();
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
        // b has an old stored copy: it must not stand in for b's page online.
        const std::string stale = "<body><h1>stale</h1></body>";
        tk::UserDefaults::standard().setObject(stale, "web_" + idOf(b));
        click(*detail, linkTo(b));
        ASSERT_TRUE(waitFor([&] { return detail->errorViewShown() != nullptr; }));
        // A failed details record puts the error view at (0, 0, W, H), over the top bar too,
        // unlike the page failures at y 64.
        EXPECT_EQ(detail->errorViewShown()->frame(), (tk::Rect{0, 0, W, H}));
        EXPECT_EQ(detail->view()->subviews().back().get(), detail->errorViewShown());
        // ID is already b's, but Title stays a's because the record never came. b's page still
        // loads behind the error view.
        EXPECT_EQ(detail->ID, idOf(b));
        EXPECT_EQ(detail->Title, a.title);
        ASSERT_TRUE(waitFor([&] { return heading(*detail) == b.title; }));

        SCOPED_TRACE("its tap runs the set-up again for the new article");
        site.clearRules();
        auto* oldWebView = detail->WebV.get();
        // The tap replaces the web view and loads b's page from the server. That copy then
        // replaces the stale one.
        finger.tap(*detail->errorViewShown());
        EXPECT_FALSE(detail->errorViewShown());
        EXPECT_NE(detail->WebV.get(), oldWebView);
        ASSERT_TRUE(waitForPage(*detail));
        EXPECT_EQ(heading(*detail), b.title);
        EXPECT_EQ(eval(*detail, "location.href"), apiBase() + "/views/art/item?id=" + idOf(b));
        ASSERT_TRUE(waitFor([&] { return stored("web_" + idOf(b)) != stale; }));
        EXPECT_NE(stored("web_" + idOf(b)).find(site::pages::escapeHtml(b.title)), std::string::npos);
    }
}

TEST_F(ArticleScreenTest, AServerErrorForThePageShowsTheErrorViewAndIsNeverStored)
{
    const auto& a = linkedArticle();
    const std::string key = "web_" + idOf(a);
    const std::string good = "<head></head><body><h1>the good copy</h1></body>";
    // Both a 404 and a 500 with an HTML body count as failures for the page.
    for (unsigned status : {404u, 500u}) {
        SCOPED_TRACE("the page answered " + std::to_string(status));
        tk::UserDefaults::standard().setObject(good, key);
        site::Rule failing;
        failing.pathPrefix = "/views/art/item";
        failing.queryContains = "id=" + idOf(a);
        failing.status = status;
        failing.body = "<html><body><h1>Server error</h1></body></html>";
        failing.contentType = "text/html; charset=utf-8";
        site.addRule(site::ServerKind::Api, failing);
        auto detail = open(a);
        ASSERT_TRUE(waitFor([&] { return detail->errorViewShown() != nullptr; }));
        EXPECT_EQ(detail->errorViewShown()->frame(), (tk::Rect{0, 64, W, H}));
        EXPECT_TRUE(detail->loadingView->isHidden());
        pause(0.3);
        // The good copy stored beforehand is untouched, and the server's error page is not what
        // shows.
        EXPECT_EQ(stored(key), good);
        EXPECT_NE(heading(*detail), "Server error");

        SCOPED_TRACE("a retry once the server answers: the page, stored");
        site.clearRules();
        // With the rule cleared, the error view's tap loads the real page and stores it.
        finger.tap(*detail->errorViewShown());
        ASSERT_TRUE(waitForPage(*detail));
        EXPECT_EQ(heading(*detail), a.title);
        ASSERT_TRUE(waitFor([&] { return stored(key) != good; }));
        EXPECT_NE(stored(key).find(site::pages::escapeHtml(a.title)), std::string::npos);
        navigation->popViewControllerAnimated(false);
    }
    {
        SCOPED_TRACE("a link to an article whose page fails: the error view, nothing stored for it");
        const auto& b = article(a.related.front());
        site::Rule failing;
        failing.pathPrefix = "/views/art/item";
        failing.queryContains = "id=" + idOf(b);
        failing.status = 404;
        failing.contentType = "text/html; charset=utf-8";
        failing.body = "<html><body><h1>Not Found</h1></body></html>";
        site.addRule(site::ServerKind::Api, failing);
        auto detail = open(a);
        ASSERT_TRUE(waitForPage(*detail));
        click(*detail, linkTo(b));
        ASSERT_TRUE(waitFor([&] { return detail->errorViewShown() != nullptr; }));
        EXPECT_EQ(detail->errorViewShown()->frame(), (tk::Rect{0, 64, W, H}));
        // Even a star tap on the failed page stores nothing for b.
        finger.tap(*detail->colBtn);
        pause(0.3);
        EXPECT_TRUE(stored("web_" + idOf(b)).empty());
    }
}

TEST_F(ArticleScreenTest, AStarChangeTheStoresRefuseIsReportedAndChangesNothing)
{
    const auto& a = linkedArticle();
    const auto& b = article(a.related.front());
    auto& defaults = tk::UserDefaults::standard();
    auto& cache = CacheManager::sharedManager();
    auto detail = open(a);
    ASSERT_TRUE(waitForPage(*detail));
    // The star's answer has come once the screen no longer waits for the store.
    auto star = [&] {
        finger.tap(*detail->colBtn);
        return waitFor([&] { return !detail->isFavouritePending(); });
    };
    // What a refused favourite leaves: the failure said, the star off and
    // ready, no marker, no stored page, no entry.
    auto expectRefused = [&](const std::string& id) {
        EXPECT_EQ(alerts(), "[ | 收藏失败]");
        EXPECT_FALSE(detail->colBtn->isSelected());
        EXPECT_TRUE(detail->colBtn->isEnabled());
        EXPECT_FALSE(defaults.objectForKey("isCollect-" + id).has_value());
        EXPECT_EQ(eval(*detail, "1"), "1"); // every script before it has been answered
        EXPECT_FALSE(defaults.objectForKey("web_" + id).has_value());
        EXPECT_EQ(cache.getCacheByName("collect"), tk::Json::array());
        advance(0.8);
        EXPECT_EQ(alerts(), "");
    };
    {
        SCOPED_TRACE("a title from the server that the file cannot hold");
        tk::Json record = site::Catalog::articleRecord(b, apiBase());
        record["Title"] = b.title + std::string(1, '\0') + "尾";
        site::Rule nul;
        nul.pathPrefix = "/open/article/details.json&id=" + idOf(b);
        // b's details record carries this title, so Title holds the NUL too, as the wait below
        // checks.
        nul.body = tk::Json{{"data", {{"Info", record}}}}.dump();
        site.addRule(site::ServerKind::Api, nul);
        click(*detail, linkTo(b));
        ASSERT_TRUE(waitFor([&] { return detail->Title == record["Title"] && heading(*detail) == b.title; }));
        ASSERT_TRUE(waitForPage(*detail));
        // b has no page copy going in, so expectRefused's check that none exists shows the refusal
        // stored none.
        defaults.removeObjectForKey("web_" + idOf(b));
        ASSERT_TRUE(star());
        expectRefused(idOf(b));
        site.clearRules();
        finger.tap(*detail->backBtn);
        ASSERT_TRUE(waitFor([&] { return detail->Title == a.title && heading(*detail) == a.title; }));
        ASSERT_TRUE(waitForPage(*detail));
    }
    defaults.removeObjectForKey("web_" + idOf(a));
    {
        SCOPED_TRACE("a full disk");
        {
            // The limit lasts only while full exists. The star's answer is awaited inside this
            // block, and the checks after it run with writes allowed.
            test::FileSizeLimit full(64);
            ASSERT_TRUE(star());
        }
        expectRefused(idOf(a));
    }

    SCOPED_TRACE("once the store can write again, the star works");
    // The same tap now succeeds. The star is selected and the marker is true, with one entry whose
    // index 5 is a's id. The same list is in the file once writes are done, and the page is
    // stored.
    ASSERT_TRUE(star());
    EXPECT_EQ(alerts(), "[ | 收藏成功!]");
    EXPECT_TRUE(detail->colBtn->isSelected());
    EXPECT_TRUE(defaults.boolForKey("isCollect-" + idOf(a)));
    const tk::Json entries = cache.getCacheByName("collect");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0][5], idOf(a));
    cache.waitForWrites();
    EXPECT_EQ(tk::PropertyList::readDictionary(cache.path()).value_or(nullptr),
              (tk::Json{{"collect", entries}}));
    EXPECT_TRUE(waitFor([&] { return !stored("web_" + idOf(a)).empty(); }));
    advance(0.8);

    // What a refused un-star leaves: the failure said, the star on and ready,
    // the marker, the stored page and the entry, in the file too.
    const std::string page = stored("web_" + idOf(a));
    auto expectStillAFavourite = [&] {
        EXPECT_EQ(alerts(), "[ | 取消收藏失败]");
        EXPECT_TRUE(detail->colBtn->isSelected());
        EXPECT_TRUE(detail->colBtn->isEnabled());
        EXPECT_TRUE(defaults.boolForKey("isCollect-" + idOf(a)));
        EXPECT_EQ(stored("web_" + idOf(a)), page);
        advance(0.8);
        EXPECT_EQ(alerts(), "");
    };
    {
        SCOPED_TRACE("un-starring on a full disk");
        {
            // With writes limited to 64 bytes the un-star is refused, and the entry stays both in
            // memory and in the file.
            test::FileSizeLimit full(64);
            ASSERT_TRUE(star());
        }
        expectStillAFavourite();
        EXPECT_EQ(cache.getCacheByName("collect"), entries);
        cache.waitForWrites();
        EXPECT_EQ(tk::PropertyList::readDictionary(cache.path()).value_or(nullptr),
                  (tk::Json{{"collect", entries}}));
    }
    {
        SCOPED_TRACE("room for the favourites file but not for the marker: the marker still says favourite");
        {
            // At 3000 bytes the favourites list loses the entry, but the marker's write fails. The
            // screen reports failure and keeps the star on.
            test::FileSizeLimit full(3000);
            ASSERT_TRUE(star());
        }
        expectStillAFavourite();
        EXPECT_EQ(cache.getCacheByName("collect"), tk::Json::array());
    }

    SCOPED_TRACE("once the stores can write again, un-starring takes it all away");
    // With no limit the un-star sets the marker false and removes the stored page and the entry.
    ASSERT_TRUE(star());
    EXPECT_EQ(alerts(), "[ | 已取消收藏!]");
    EXPECT_FALSE(detail->colBtn->isSelected());
    EXPECT_FALSE(defaults.boolForKey("isCollect-" + idOf(a)));
    EXPECT_FALSE(defaults.objectForKey("web_" + idOf(a)).has_value());
    EXPECT_EQ(cache.getCacheByName("collect"), tk::Json::array());
}

TEST_F(ArticleScreenTest, TheStarStoresThePageOnceLoadedAndAnUnStarWinsOverASaveUnderWay)
{
    const auto& a = linkedArticle();
    const std::string key = "web_" + idOf(a);
    {
        SCOPED_TRACE("starred while the first load runs: the finished page is stored, not the blank one");
        site::Rule slow;
        slow.pathPrefix = "/views/art/item";
        slow.queryContains = "id=" + idOf(a);
        slow.delay = 1;
        site.addRule(site::ServerKind::Api, slow);
        auto detail = open(a);
        // The page is held for a second, and the star is tapped while the spinner still shows.
        ASSERT_TRUE(waitFor([&] { return site.requests().size() > 0 && !detail->loadingView->isHidden(); }));
        finger.tap(*detail->colBtn);
        ASSERT_TRUE(waitFor([&] { return !detail->isFavouritePending(); }));
        EXPECT_TRUE(detail->colBtn->isSelected());
        pause(0.3);
        // The star is already set, but nothing is stored yet: the save waits for the finished page
        // instead of storing the blank one.
        EXPECT_TRUE(stored(key).empty());
        ASSERT_TRUE(waitForPage(*detail));
        ASSERT_TRUE(waitFor([&] { return !stored(key).empty(); }));
        EXPECT_EQ(stored(key), eval(*detail, DetailViewController::pageHTMLScript));
        EXPECT_NE(stored(key).find(site::pages::escapeHtml(a.title)), std::string::npos);
        site.clearRules();
        advance(0.8);
    }
    {
        SCOPED_TRACE("un-starred before the page save has read the page: nothing comes back");
        // Removing the marker makes the new screen open unstarred.
        tk::UserDefaults::standard().removeObjectForKey("isCollect-" + idOf(a));
        navigation->popViewControllerAnimated(false);
        auto detail = open(a);
        ASSERT_TRUE(waitForPage(*detail));
        tk::UserDefaults::standard().removeObjectForKey(key);
        // The page is busy for a moment: the save's script waits behind it.
        detail->WebV->stringByEvaluatingJavaScript("var t = Date.now(); while (Date.now() - t < 700) {}", {});
        finger.tap(*detail->colBtn);
        ASSERT_TRUE(waitFor([&] { return !detail->isFavouritePending(); }));
        ASSERT_TRUE(detail->colBtn->isSelected());
        advance(0.8);
        // The un-star comes while the star's save script is still queued behind the busy loop.
        finger.tap(*detail->colBtn);
        ASSERT_TRUE(waitFor([&] { return !detail->isFavouritePending(); }));
        EXPECT_FALSE(detail->colBtn->isSelected());
        EXPECT_EQ(eval(*detail, "1"), "1"); // every script before it has been answered
        pause(0.2);
        // After every queued script has answered, no copy exists, so the un-star won over the
        // pending save.
        EXPECT_FALSE(tk::UserDefaults::standard().objectForKey(key).has_value());
    }
}

TEST_F(ArticleScreenTest, AStarGivenWhileAPageLoadsStoresThatArticlesPageAndNoOther)
{
    const auto& a = linkedArticle();
    // c, linked from a, keeps loading: the site holds one of its pictures
    // back, while its links are on show. b is linked from c.
    const site::Article* slow = nullptr;
    for (long long id : a.related)
        if (!slow && !article(id).pictures.empty() && !article(id).related.empty())
            slow = &article(id);
    ASSERT_TRUE(slow);
    const auto& c = *slow;
    const site::Article* next = nullptr;
    // b must differ from both a and c so its store key is separate.
    for (long long id : c.related)
        if (!next && id != a.id && id != c.id)
            next = &article(id);
    ASSERT_TRUE(next);
    const auto& b = *next;
    auto& defaults = tk::UserDefaults::standard();
    defaults.removeObjectForKey("web_" + idOf(b));
    defaults.removeObjectForKey("web_" + idOf(c));

    auto detail = open(a);
    ASSERT_TRUE(waitForPage(*detail));
    // a's own copy is stored first, so only c's and b's keys matter below.
    ASSERT_TRUE(waitFor([&] { return !stored("web_" + idOf(a)).empty(); }));
    site::Rule held;
    // c's first picture never arrives, so c's load never finishes while its links are on show.
    held.pathPrefix = site::Catalog::pagePicturePath(c.pictures.front());
    held.silent = true;
    site.addRule(site::ServerKind::Api, held);
    click(*detail, linkTo(c));
    ASSERT_TRUE(waitFor([&] { return detail->Title == c.title && heading(*detail) == c.title; }));
    ASSERT_TRUE(waitFor([&] { return site.heldCount() == 1; }));
    EXPECT_FALSE(detail->loadingView->isHidden());
    finger.tap(*detail->colBtn);
    ASSERT_TRUE(waitFor([&] { return !detail->isFavouritePending(); }));
    EXPECT_EQ(alerts(), "[ | 收藏成功!]");
    EXPECT_TRUE(defaults.boolForKey("isCollect-" + idOf(c)));
    // The star succeeds for c at once, yet c's page is not stored because its load has not
    // finished.
    EXPECT_TRUE(stored("web_" + idOf(c)).empty());
    advance(0.8);
    {
        SCOPED_TRACE("a link followed before c has finished: b's page is not stored under c's star");
        click(*detail, linkTo(b));
        ASSERT_TRUE(waitFor([&] { return detail->ID == idOf(b) && heading(*detail) == b.title; }));
        ASSERT_TRUE(waitForPage(*detail));
        // Leaving c for b before c finished stores neither page. b is not starred, and c's pending
        // save is not filled with b's page.
        EXPECT_TRUE(stored("web_" + idOf(b)).empty());
        EXPECT_TRUE(stored("web_" + idOf(c)).empty());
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
    // Presented, not pushed, so the screen has no navigation controller.
    navigation->presentViewController(detail, false);
    EXPECT_FALSE(detail->navigationController());
    ASSERT_TRUE(waitForPage(*detail));

    // Without a navigation controller the tag link opens nothing, while the article link still
    // loads b in place.
    click(*detail, "a[href^=\"client:\"]");
    const auto& b = article(a.related.front());
    click(*detail, linkTo(b));
    ASSERT_TRUE(waitFor([&] { return heading(*detail) == b.title; }));
    // The tag link was asked about before the article link.
    EXPECT_EQ(tagLists, 0);
    ASSERT_TRUE(waitForPage(*detail));
    // The first back goes back in the web view to a, and the screen stays presented. The second,
    // with no history left, dismisses it.
    finger.tap(*detail->backBtn);
    ASSERT_TRUE(waitFor([&] { return heading(*detail) == a.title; }));
    EXPECT_EQ(navigation->presentedViewController(), detail.get());
    ASSERT_TRUE(waitForPage(*detail));
    finger.tap(*detail->backBtn);
    tk::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(ArticleScreenTest, TheStarStoresTheFavouriteItsMarkerAndThePageAndTakesThemAway)
{
    // An article without a cover, so the stored entry gets the placeholder.
    const auto& a = articleWithoutCover();
    const std::string id = idOf(a);
    auto& defaults = tk::UserDefaults::standard();
    auto& cache = CacheManager::sharedManager();
    auto detail = open(a);
    ASSERT_TRUE(waitForPage(*detail));
    EXPECT_FALSE(detail->colBtn->isSelected());
    defaults.removeObjectForKey("web_" + id);
    // What the star looks like inside its own action; the action stays on the
    // button for the later taps too, so this outlives every block below.
    std::optional<std::string> whilePending;
    {
        SCOPED_TRACE("starring: the entry with the placeholder cover, the marker, the page shown now");
        // Until the store has answered (never inside the tap's action), the
        // star stays off and takes no tap.
        detail->colBtn->addAction(
            [&](tk::Control& star) {
                whilePending = std::string(star.isSelected() ? "selected" : "off")
                    + (star.isEnabled() ? " enabled" : " disabled")
                    + (defaults.objectForKey("isCollect-" + id) ? " marked" : "")
                    + (stored("web_" + id).empty() ? "" : " page") + alerts();
            },
            tk::Control::TouchUpInside);
        finger.tap(*detail->colBtn);
        // Inside the tap's action the star is off and disabled, with no marker, no page and no
        // alert yet.
        EXPECT_EQ(whilePending, "off disabled");
        ASSERT_TRUE(waitFor([&] { return !detail->isFavouritePending(); }));
        EXPECT_TRUE(detail->colBtn->isSelected());
        EXPECT_TRUE(detail->colBtn->isEnabled());
        EXPECT_EQ(alerts(), "[ | 收藏成功!]");
        EXPECT_TRUE(defaults.boolForKey("isCollect-" + id));
        // The missing cover was replaced on the screen by the placeholder name.
        EXPECT_EQ(detail->Cover, "rollpic_default");
        const tk::Json record = site::Catalog::articleRecord(a, apiBase());
        // One entry, in column order: title, description, comment count, cover, type and id.
        EXPECT_EQ(cache.getCacheByName("collect"),
                  tk::Json::array({tk::Json::array({a.title, a.descript, record["CommentsCount"], "rollpic_default",
                                                    a.type, a.id})}));
        ASSERT_TRUE(waitFor([&] { return !stored("web_" + id).empty(); }));
        EXPECT_EQ(stored("web_" + id), eval(*detail, DetailViewController::pageHTMLScript));
        advance(0.8);
        EXPECT_EQ(alerts(), "");
    }
    {
        SCOPED_TRACE("un-starring takes the entry, the marker and the stored page away, once stored");
        // The writer may answer before the tap returns: what stands while the
        // change is pending is read inside the tap's action.
        finger.tap(*detail->colBtn);
        // Inside the un-star's action everything from the star still stands, with the button
        // disabled.
        EXPECT_EQ(whilePending, "selected disabled marked page");
        ASSERT_TRUE(waitFor([&] { return !detail->isFavouritePending(); }));
        EXPECT_FALSE(detail->colBtn->isSelected());
        EXPECT_TRUE(detail->colBtn->isEnabled());
        EXPECT_EQ(alerts(), "[ | 已取消收藏!]");
        EXPECT_FALSE(defaults.boolForKey("isCollect-" + id));
        // The marker stays in the store, with the value false.
        EXPECT_TRUE(defaults.objectForKey("isCollect-" + id).has_value());
        EXPECT_EQ(cache.getCacheByName("collect"), tk::Json::array());
        EXPECT_FALSE(defaults.objectForKey("web_" + id).has_value());
        advance(0.8);
    }
    {
        SCOPED_TRACE("after a link, the star stores the other article, with its page");
        const auto& b = article(linkedArticle().id);
        const auto& c = article(b.related.front());
        navigation->popViewControllerAnimated(false);
        auto linked = open(b);
        ASSERT_TRUE(waitForPage(*linked));
        // c is opened in place by a link, which stores nothing until the star.
        click(*linked, linkTo(c));
        ASSERT_TRUE(waitFor([&] { return linked->Title == c.title && heading(*linked) == c.title; }));
        ASSERT_TRUE(waitForPage(*linked));
        EXPECT_TRUE(stored("web_" + idOf(c)).empty());
        finger.tap(*linked->colBtn);
        ASSERT_TRUE(waitFor([&] { return !linked->isFavouritePending(); }));
        EXPECT_TRUE(linked->colBtn->isSelected());
        EXPECT_EQ(alerts(), "[ | 收藏成功!]");
        EXPECT_TRUE(defaults.boolForKey("isCollect-" + idOf(c)));
        const tk::Json entries = cache.getCacheByName("collect");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0][0], c.title);
        EXPECT_EQ(entries[0][5], idOf(c));
        ASSERT_TRUE(waitFor([&] { return !stored("web_" + idOf(c)).empty(); }));
        EXPECT_NE(stored("web_" + idOf(c)).find(site::pages::escapeHtml(c.title)), std::string::npos);
        advance(0.8);

        SCOPED_TRACE("a new screen for that article shows the star set");
        auto again = open(c);
        // A fresh screen reads the marker and opens with the star set.
        EXPECT_TRUE(again->colBtn->isSelected());
    }
}

TEST_F(ArticleScreenTest, TheShareButtonAndTheShareRowUnderThePageCallTheSharingKit)
{
    AppDelegate::prepareShare();
    ShareKit::shared().clearOutbox();
    const auto& a = linkedArticle();
    auto detail = open(a);
    ASSERT_TRUE(waitForPage(*detail));
    auto& scroll = detail->WebV->scrollView();
    {
        SCOPED_TRACE("the row lies 20 points under the content, in the bottom inset");
        ASSERT_TRUE(waitFor([&] { return detail->QQbut && detail->QQbut->superview() == &scroll; }));
        // The row's top is computed in float, like the screen's: the content height as float plus
        // 20. For W = 375, gap = (375 − 180) / 3 = 65, so the buttons sit at x 65, 157.5 and 250.
        const double y0 = static_cast<float>(static_cast<float>(scroll.contentSize().height) + 20.0f);
        EXPECT_EQ(detail->height, static_cast<float>(scroll.contentSize().height));
        // height is the content height as float, and it is also the last entry of arr.
        EXPECT_EQ(detail->arr->back(), detail->height);
        const double gap = (W - 180) / 3;
        struct Expected {
            tk::View* view;
            tk::Rect frame;
        };
        const Expected row[] = {
            {detail->QQbut.get(), {gap, y0, 60, 60}},
            {detail->weixinBut.get(), {W / 2 - 30, y0, 60, 60}},
            {detail->sinaBut.get(), {W - gap - 60, y0, 60, 60}},
            {detail->QQlabel.get(), {gap, y0 + 50, 60, 60}},
            {detail->weixinLabel.get(), {W / 2 - 30, y0 + 50, 60, 60}},
            {detail->sinalabel.get(), {W - gap - 60, y0 + 50, 60, 60}},
            {scroll.subviews()[6].get(), {10, y0 - 20, W / 2 - 30, 1}},
            {scroll.subviews()[7].get(), {W / 2 + 20, y0 - 20, W / 2 - 30, 1}},
            {detail->sharLabel.get(), {W / 2 - 20, y0 - 30, 40, 20}},
        };
        ASSERT_EQ(scroll.subviews().size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(scroll.subviews()[i].get(), row[i].view);
            EXPECT_EQ(row[i].view->frame(), row[i].frame);
        }
        EXPECT_EQ(detail->QQbut->tag(), 555);
        EXPECT_EQ(detail->weixinBut->tag(), 556);
        EXPECT_EQ(detail->sinaBut->tag(), 557);
        EXPECT_EQ(detail->weixinLabel->text(), "微信");
        EXPECT_EQ(detail->sinalabel->text(), "微博");
        EXPECT_EQ(detail->sharLabel->text(), "分享");
        EXPECT_EQ(detail->sharLabel->textColor(), tk::Color::rgb(150, 150, 150));
    }
    {
        SCOPED_TRACE("the row follows the page as it grows");
        const double before = scroll.contentSize().height;
        // A 300-point div makes the page taller. The row is rebuilt at the new height plus 20 and
        // still has nine views.
        eval(*detail, "document.body.insertAdjacentHTML('beforeend', '<div style=\"height:300px\"></div>'), 1");
        ASSERT_TRUE(waitFor([&] { return scroll.contentSize().height > before; }));
        ASSERT_EQ(scroll.subviews().size(), 9u);
        EXPECT_EQ(detail->QQbut->frame().y(), static_cast<float>(static_cast<float>(scroll.contentSize().height) + 20.0f));
    }
    const std::string shareLink = apiBase() + "/s/art.url?id=" + idOf(a);
    {
        SCOPED_TRACE("each row button shares to its platform, and its result shows");
        // The row's buttons as they are at the tap: a late change of the
        // page's size builds the row anew.
        using RowButton = std::shared_ptr<tk::Button> DetailViewController::*;
        struct Case {
            RowButton button;
            std::optional<ShareState> outcome;
            SharePlatform platform;
            const char* alert;
        };
        // nullopt leaves the kit's own success, while Fail and Cancel are forced. Alerts are
        // matched by prefix, so Fail's is checked only up to its message.
        const Case cases[] = {
            {&DetailViewController::QQbut, std::nullopt, SharePlatform::QQFriends, "[分享成功 | ]"},
            {&DetailViewController::weixinBut, std::nullopt, SharePlatform::WeChatMoments, "[分享成功 | ]"},
            {&DetailViewController::sinaBut, ShareState::Fail, SharePlatform::SinaWeibo, "[分享失败 | "},
            {&DetailViewController::QQbut, ShareState::Cancel, SharePlatform::QQFriends, "[分享已取消 | ]"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(sharePlatformName(c.platform));
            ShareKit::shared().setForcedOutcome(c.outcome);
            ShareKit::shared().clearOutbox();
            // Cleared so each tap must set the share link again.
            detail->shareUrl.clear();
            // Scrolled to the end so the row is in view. The tap returns the view it hit, which
            // must be the button itself.
            scroll.setContentOffset(scroll.maximumContentOffset());
            pause(0.1);
            tk::Button* button = ((*detail).*(c.button)).get();
            ASSERT_EQ(finger.tap(*button), button);
            tk::RunLoop::main().runUntilIdle();
            EXPECT_EQ(detail->shareUrl, shareLink);
            EXPECT_TRUE(alerts().starts_with(c.alert)) << alerts();
            closeAlerts();
            // Only the unforced cases check what was sent.
            if (c.outcome)
                continue;
            ASSERT_EQ(ShareKit::shared().outbox().size(), 1u);
            const auto& sent = ShareKit::shared().outbox().front();
            EXPECT_EQ(sent.platform, c.platform);
            EXPECT_EQ(sent.title, a.title);
            EXPECT_EQ(sent.text, a.descript);
            // The image is the cover text, or the placeholder when the cover is not text.
            EXPECT_EQ(sent.image, detail->Cover.is_string() ? tk::toText(detail->Cover) : "rollpic_default");
            EXPECT_EQ(sent.url, shareLink);
        }
        ShareKit::shared().setForcedOutcome(std::nullopt);
    }
    {
        SCOPED_TRACE("the bottom bar's share button opens the kit's sheet");
        finger.tap(*detail->shareV);
        ASSERT_TRUE(ShareKit::shared().visibleSheet());
        ShareKit::shared().visibleSheet()->cancel();
        tk::RunLoop::main().runUntilIdle();
    }
    {
        SCOPED_TRACE("writing a comment: the login screen first, then the kit's post screen");
        auto& kit = CommentKit::shared();
        kit.registerApp(tk::Settings::shared().commentAppId, tk::Settings::shared().commentAppKey,
                        site.apiBase() + "/");
        ASSERT_FALSE(kit.isLoggedIn());
        // Logged out, the comment button presents the login screen from the window's root. The
        // screen's name is handed on in controllerNUM.
        finger.tap(*detail->commentBtn);
        tk::RunLoop::main().advance(0.5);
        auto* login = dynamic_cast<LogInVC*>(navigation->presentedViewController());
        ASSERT_TRUE(login) << "presented from the window's root screen";
        EXPECT_EQ(detail->controllerNUM, "DetailViewController");
        EXPECT_EQ(login->conTNUM, "DetailViewController");
        navigation->dismissViewControllerAnimated(false);
        tk::RunLoop::main().runUntilIdle();

        std::optional<int> status;
        // Logs in through the kit's auth sheet, whose confirm tap must answer Success.
        kit.loginWithPlatform(3, [&](int s, const std::string&) { status = s; });
        tk::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(kit.authSheet());
        finger.tap(*kit.authSheet()->confirmButton());
        ASSERT_TRUE(waitFor([&] { return status.has_value(); }));
        ASSERT_EQ(*status, CommentKit::Success);

        // Logged in, the same button presents the kit's post screen inside a navigation
        // controller, for topic news<id> at the comments URL.
        finger.tap(*detail->commentBtn);
        tk::RunLoop::main().advance(0.5);
        auto* wrapper = dynamic_cast<tk::NavigationController*>(detail->presentedViewController());
        ASSERT_TRUE(wrapper) << "the post screen comes inside a navigation controller";
        auto* post = dynamic_cast<CommentPostViewController*>(wrapper->topViewController());
        ASSERT_TRUE(post);
        EXPECT_EQ(post->topic().topicURL, site.apiBase() + "/views/comments");
        EXPECT_EQ(post->topic().topicSourceId, "news" + idOf(a));
        EXPECT_EQ(post->topic().placeholder, "说......说......说两句吧!");
        EXPECT_FALSE(post->topic().topicId);
        detail->dismissViewControllerAnimated(false);
        tk::RunLoop::main().runUntilIdle();
        std::optional<int> out;
        // Logs out, so no session outlives this test.
        kit.logout([&](int s, const std::string&) { out = s; });
        ASSERT_TRUE(waitFor([&] { return out.has_value(); }));
    }
    {
        SCOPED_TRACE("a picture on show keeps the row away until a page comes back");
        click(*detail, "figure a");
        // A picture link loads the picture itself: isJpg is set, and the share row is taken off
        // and stays off.
        ASSERT_TRUE(waitFor([&] { return detail->isJpg && eval(*detail, "location.pathname").ends_with(".jpg"); }));
        ASSERT_TRUE(waitFor([&] { return scroll.subviews().empty(); }));
        pause(0.3);
        EXPECT_TRUE(scroll.subviews().empty());
        finger.tap(*detail->backBtn);
        ASSERT_TRUE(waitFor([&] { return heading(*detail) == a.title; }));
        EXPECT_FALSE(detail->isJpg);
        // Back to the article clears isJpg, and the row's nine views return.
        ASSERT_TRUE(waitFor([&] { return scroll.subviews().size() == 9u; }));
    }
    {
        SCOPED_TRACE("a starred article without a cover shares the placeholder");
        navigation->popViewControllerAnimated(false);
        auto plain = open(articleWithoutCover());
        ASSERT_TRUE(waitForPage(*plain));
        // Starred first, as the block's title says. The sina button's share then sends the
        // placeholder image for the missing cover.
        finger.tap(*plain->colBtn);
        ASSERT_TRUE(waitFor([&] { return !plain->isFavouritePending(); }));
        ASSERT_TRUE(plain->colBtn->isSelected());
        advance(0.8); // the alert goes
        ShareKit::shared().clearOutbox();
        auto& plainScroll = plain->WebV->scrollView();
        ASSERT_TRUE(waitFor([&] { return plain->sinaBut && plain->sinaBut->superview() == &plainScroll; }));
        plainScroll.setContentOffset(plainScroll.maximumContentOffset());
        pause(0.1);
        tk::Button* sina = plain->sinaBut.get();
        ASSERT_EQ(finger.tap(*sina), sina);
        tk::RunLoop::main().runUntilIdle();
        ASSERT_EQ(ShareKit::shared().outbox().size(), 1u);
        EXPECT_EQ(ShareKit::shared().outbox().front().image, "rollpic_default");
    }
}

} // namespace
} // namespace articlescreen
