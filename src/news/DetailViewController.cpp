/*
 * Runs the article screen. viewDidLoad reads the picture and text-size settings and builds the
 * bars. It then loads the article page from the server when online, or the stored HTML copy when
 * offline, or else shows the error view. The web-view callbacks track pageLoading_ and pageShown_,
 * hide the spinner, run the picture and text scripts, and decide when saveCache stores the page's
 * HTML under storedPageKey. A link to another article replaces ID and fetches that article's
 * details, which rebuild the bars; the request counter and saveAtFinishFor_ keep late answers from
 * acting on another article. Starring goes through CacheManager and favouriteAnswered, and each
 * change in the page's height rebuilds the share row.
 */
#include "news/DetailViewController.h"

#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "net/MyNetWorking.h"
#include "news/CommentEntry.h"
#include "news/CommentViewController.h"
#include "news/ArticleLink.h"
#include "news/ScreenFactory.h"
#include "platform/HttpClient.h"
#include "store/CacheManager.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/SwipeGestureRecognizer.h"
#include "ui/WebView.h"

#include <utility>

namespace {

tk::Size screenSize()
{
    return tk::Screen::size();
}

std::string apiURL(const std::string& path)
{
    return tk::Settings::shared().apiBase + path;
}

} // namespace

DetailViewController::DetailViewController() = default;

DetailViewController::~DetailViewController()
{
    // The observer added by addObserverForWebViewContentSize names this screen, so it is removed
    // when the screen is destroyed.
    if (WebV)
        WebV->scrollView().removeObserver(this);
}

// Copies every hand-over field. The views built from them, such as the count badge and the star,
// change only when creatUI runs again, as articleDetailsLoaded does.
void DetailViewController::setHandOver(const ArticleHandOver& article)
{
    ID = article.ID;
    Title = article.Title;
    Detail = article.Detail;
    comCount = article.comCount;
    Cover = article.Cover;
    Type = article.Type;
}

// ---------------------------------------------------------------------------
// Set-up

void DetailViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(tk::Color::white());
    // useDef must be set before prepareSet and creatUI, which both read it.
    useDef = &tk::UserDefaults::standard();
    view()->setAutoresizesSubviews(true);

    prepareSet();
    creatUI();

    const tk::Size screen = screenSize();
    if (checkNet()) {
        addLeftGes();
        // Online the page comes from the server, even when a stored copy
        // exists or an earlier page of this screen was stored: its finish
        // stores it afresh.
        haveCache = false;
        hideErrorView();
        creatwebV();
        // Set after creatwebV but before the observer is added at the end of viewDidLoad, so the
        // first content size is already recorded.
        arr = std::vector<float>{};
    } else if (!useDef->stringForKey(storedPageKey()).empty()) {
        haveCache = true;
        creatwebV();
    } else {
        // With neither a connection nor a stored copy, the star, share and count buttons are
        // hidden. The error view then fills the area below the top bar.
        colBtn->setHidden(true);
        shareV->setHidden(true);
        cmtBtn->setHidden(true);
        showErrorViewAt({0, 64, screen.width, screen.height});
    }
    // Runs in every branch. With no web view (the error case) it returns without observing.
    addObserverForWebViewContentSize();
}

void DetailViewController::viewWillAppear(bool animated)
{
    (void)animated;
}

void DetailViewController::prepareSet()
{
    checkNet();
    // Pictures are hidden only when the "img" setting is on and isWifi is false after checkNet.
    img = useDef->boolForKey("img") && !isWifi;
    big = useDef->boolForKey("big");
}

void DetailViewController::creatUI()
{
    const tk::Size screen = screenSize();
    const double W = screen.width;
    const double H = screen.height;

    // std::exchange keeps the previous bar so that replaceOnScreen can put the new one at the same
    // depth. On the first run oldTop is null and the bar is simply added.
    auto oldTop = std::exchange(topBar, std::make_shared<tk::View>(tk::Rect{0, -1, W, 64}));
    topBar->setBackgroundColor(tk::Color::white());
    backBtn = tk::Button::make(tk::Button::Type::Custom);
    backBtn->setFrame({0, 20, 44, 44});
    backBtn->setImage(tk::Image::named("back_a"), tk::Control::Normal);
    backBtn->setImageEdgeInsets({13, 16, 11, 16});
    // The back button steps back through the web view's history first, and leaves the screen only
    // when there is no history (see webBack).
    backBtn->addTarget(this, &DetailViewController::webBack, tk::Control::TouchUpInside);
    topBar->addSubview(backBtn);
    replaceOnScreen(oldTop, topBar);

    auto oldBottom = std::exchange(bottmV, std::make_shared<tk::View>(tk::Rect{0, H - 40, W, 40}));
    bottmV->setBackgroundColor(tk::Color::rgb(232, 232, 232));
    bottmV->setAlpha(0.9);

    commentBtn = tk::Button::make(tk::Button::Type::Custom);
    // Widths scale from a 320-point layout. On a 375-point screen the comment field is 375 * 170 /
    // 320, about 199 points, wide.
    commentBtn->setFrame({10, 6, W * 170 / 320, 30});
    commentBtn->setBackgroundColor(tk::Color::white());
    commentBtn->setTitle(" 说点什么吧……", tk::Control::Normal);
    commentBtn->setTitleColor(tk::Color::rgb(200, 200, 200), tk::Control::Normal);
    commentBtn->layer().setBorderWidth(1);
    commentBtn->layer().setBorderColor(tk::Color::lightGray());
    commentBtn->layer().setCornerRadius(5);
    commentBtn->addTarget(this, &DetailViewController::listCommentView, tk::Control::TouchUpInside);
    bottmV->addSubview(commentBtn);

    colBtn = tk::Button::make(tk::Button::Type::Custom);
    colBtn->setFrame({W * 228 / 320, 0, 45, 44});
    colBtn->setImage(tk::Image::named("colle"), tk::Control::Normal);
    colBtn->setImage(tk::Image::named("ntb_3_hover"), tk::Control::Selected);
    colBtn->setImageEdgeInsets({9, 15, 10, 5});
    // The star shows the stored marker for the current ID. It stays disabled while a star or
    // un-star is waiting for its answer, because creatUI can run again meanwhile.
    colBtn->setSelected(useDef->boolForKey(favouriteKey()));
    colBtn->setEnabled(!favouritePending_);
    colBtn->addTarget(this, &DetailViewController::collectON, tk::Control::TouchUpInside);
    bottmV->addSubview(colBtn);

    shareV = tk::Button::make(tk::Button::Type::Custom);
    shareV->setFrame({W * 280 / 320, 0, 45, 44});
    shareV->setImage(tk::Image::named("share"), tk::Control::Normal);
    shareV->setImageEdgeInsets({9, 5, 10, 15});
    shareV->addTarget(this, &DetailViewController::shareClick, tk::Control::TouchUpInside);
    bottmV->addSubview(shareV);

    cmtBtn = tk::Button::make(tk::Button::Type::Custom);
    cmtBtn->setFrame({W * 190 / 320, 12, 35, 21});
    cmtBtn->setBackgroundImage(tk::Image::named("comtCount"), tk::Control::Normal);
    // countText turns a null count into "0".
    cmtBtn->setTitle(countText(comCount), tk::Control::Normal);
    cmtBtn->setTitleColor(tk::Color::white(), tk::Control::Normal);
    cmtBtn->titleLabel()->setFont(tk::Font::systemFont(13));
    cmtBtn->titleLabel()->setTextAlignment(tk::TextAlignment::Right);
    cmtBtn->addTarget(this, &DetailViewController::goToCmt, tk::Control::TouchUpInside);
    bottmV->addSubview(cmtBtn);

    auto divider = std::make_shared<tk::View>(tk::Rect{0, 0, W, 1});
    divider->setBackgroundColor(tk::Color::rgb(230, 230, 230));
    bottmV->addSubview(divider);
    // The bottom bar goes on screen with the web view; a rebuild takes the
    // place of the bar on show.
    if (oldBottom && oldBottom->superview() == view().get())
        replaceOnScreen(oldBottom, bottmV);

    auto logo = std::make_shared<tk::ImageView>(tk::Rect{W / 2 - 50, 32, 100, 20});
    logo->setImage(tk::Image::named("brenlo"));
    topBar->addSubview(logo);

    // The loading picture is set as the view's layer contents; webViewDidFinishLoad clears it.
    setLoadingBackground();
}

void DetailViewController::creatwebV()
{
    const tk::Size screen = screenSize();
    // The old web view's observer and delegate are detached before it goes, so its later events
    // are kept away from this screen. The callbacks also check the WebV identity.
    if (WebV) {
        WebV->scrollView().removeObserver(this);
        WebV->setDelegate(nullptr);
        WebV->removeFromSuperview();
    }
    if (spinnerShown_)
        spinnerShown_->removeFromSuperview();
    // Fresh load state: no page shown yet, a load under way, and no save waiting on a star.
    pageShown_ = false;
    pageLoading_ = true;
    saveAtFinishFor_.reset();

    WebV = std::make_shared<tk::WebView>(tk::Rect{0, 64, screen.width, screen.height});
    WebV->setBackgroundColor(tk::Color::clear());
    WebV->setOpaque(false);
    WebV->setDelegate(tk::WeakRef<tk::WebViewDelegate>(this, lifetime()));
    WebV->scrollView().setBackgroundColor(tk::Color::clear());

    view()->addSubview(WebV);
    // The order of adding sets the depth: the bottom bar and then the spinner sit above the web
    // view.
    view()->addSubview(bottmV);
    view()->addSubview(loadingView);
    spinnerShown_ = loadingView;

    // haveCache picks the stored HTML over the network; an online start sets it to false in
    // viewDidLoad.
    if (haveCache) {
        WebV->loadHTMLString(useDef->stringForKey(storedPageKey()));
    } else {
        WebV->loadRequest(
            {articlePageURL(), tk::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, pageTimeout});
    }
}

void DetailViewController::addLeftGes()
{
    // A repeat call replaces the earlier recognizer instead of stacking a second one.
    if (leftSwipe_)
        view()->removeGestureRecognizer(leftSwipe_.get());
    // A left swipe opens the comments, like the count badge does.
    leftSwipe_ = std::make_shared<tk::SwipeGestureRecognizer>(this, &DetailViewController::goToCmt);
    leftSwipe_->setNumberOfTouchesRequired(1);
    leftSwipe_->setDirection(tk::SwipeGestureRecognizer::Left);
    view()->addGestureRecognizer(leftSwipe_);
}

void DetailViewController::addObserverForWebViewContentSize()
{
    if (!WebV)
        return;
    // Removing first keeps a repeat call from registering the observer twice.
    WebV->scrollView().removeObserver(this, tk::ScrollView::ContentSizeChanged);
    WebV->scrollView().addObserver(this, &DetailViewController::observeValueForKeyPath,
                                   tk::ScrollView::ContentSizeChanged);
}

// ---------------------------------------------------------------------------
// Loading

void DetailViewController::prepareData()
{
    // Each call takes a new request number, and articleDetailsLoaded drops any answer with an
    // older one. With two quick link taps, only the second article's details apply.
    const std::uint64_t request = ++detailsRequest_;
    // The callback holds only a weak pointer. A screen closed during the download is not kept
    // alive, and its answer is dropped.
    auto weak = std::weak_ptr<tk::ViewController>(shared_from_this());
    MyNetWorking::download(detailsURL(), {},
                           [weak, request](std::optional<std::string>, std::optional<tk::Json> json,
                                           std::optional<HttpError> error) {
                               if (auto self = std::static_pointer_cast<DetailViewController>(weak.lock()))
                                   self->articleDetailsLoaded(request, std::move(json), std::move(error));
                           });
}

void DetailViewController::articleDetailsLoaded(std::uint64_t request, std::optional<tk::Json> json,
                                                std::optional<HttpError> error)
{
    // A later link's record decides.
    if (request != detailsRequest_)
        return;
    // fromDetailsRecord is given the ID the link set. A record it cannot read counts as a failure,
    // just like a network error.
    const std::optional<ArticleHandOver> details =
        json ? ArticleHandOver::fromDetailsRecord(*json, ID) : std::nullopt;
    if (error || !details) {
        const tk::Size screen = screenSize();
        // This error view covers the whole screen from y 0, unlike the web-view failures, which
        // start at y 64.
        showErrorViewAt({0, 0, screen.width, screen.height});
        return;
    }
    // The new details replace the hand-over fields, and creatUI rebuilds the bars so the badge and
    // star follow the new ID.
    setHandOver(*details);
    creatUI();
}

void DetailViewController::saveCache()
{
    if (!WebV)
        return;
    // haveCache is set at once, before the script answers. Later finishes then save only when a
    // star is waiting for one.
    haveCache = true;
    const std::string key = storedPageKey();
    // The key and the save counter are taken now, so the HTML goes under the ID it was read for
    // even if a link changes ID before the answer comes.
    const std::uint64_t saves = pageSaves_;
    std::weak_ptr<void> life = lifetime();
    // this is captured as a raw pointer; life.expired() is checked in the callback before any
    // member is touched.
    WebV->stringByEvaluatingJavaScript(pageHTMLScript, [this, life, key, saves](const std::string& html) {
        // An empty answer is a page that could not be read: it never replaces
        // a stored one. An un-star since the page was asked for wins.
        if (life.expired() || html.empty() || saves != pageSaves_)
            return;
        useDef->setObject(html, key);
    });
}

void DetailViewController::webBack()
{
    if (WebV && WebV->canGoBack())
        WebV->goBack();
    else
        back();
}

void DetailViewController::goToCmt()
{
    auto* navigation = navigationController();
    if (!navigation)
        return;
    // The comments screen gets the current ID and count and is pushed without animation.
    auto comments = std::make_shared<CommentViewController>();
    comments->ID = ID;
    comments->comCnt = comCount;
    navigation->pushViewController(comments, false);
}

// ---------------------------------------------------------------------------
// Web view

bool DetailViewController::shouldStartLoadWithRequest(tk::WebView& webView, const std::string& url,
                                                      tk::WebViewNavigationType navigationType,
                                                      tk::WebNavigationInitiator initiator)
{
    (void)navigationType;
    // Loads in any other web view go ahead unchecked.
    if (&webView != WebV.get())
        return true;
    // Set on every request checked here. observeValueForKeyPath builds no share row while isJpg is
    // true.
    isJpg = ArticleLink::looksLikeImage(url);
    // A navigation counts as the user's only when the page did not start it and this screen is on
    // top. Other navigations never push screens or change ID.
    const bool byUser = initiator != tk::WebNavigationInitiator::Page && isOnTop();
    // Tag links are let through even when no tag screen is pushed.
    if (auto tag = ArticleLink::tag(url)) {
        if (byUser && navigationController())
            pushScreen(ScreenFactory::tagsViewController({tag->key, tag->name}));
        return true;
    }
    // A link to the article already shown is an ordinary load. A different ID on the configured
    // server starts the switch to that article.
    if (auto id = ArticleLink::articleId(url, tk::Settings::shared().apiBase); id && *id != idText()) {
        // Loaded without the ID following it, the page would not be the
        // article that the bars, the star and the stored copy take it for.
        if (!byUser)
            return false;
        // ID changes before the page loads, so storedPageKey, favouriteKey and the share link
        // already name the new article.
        ID = *id;
        // What shows until this page has come is the last article's.
        pageLoading_ = true;
        // The details fetch runs alongside the page load, and its answer rebuilds the bars.
        prepareData();
    }
    return true;
}

void DetailViewController::webViewDidStartLoad(tk::WebView& webView)
{
    if (&webView != WebV.get())
        return;
    // Every start, including link loads inside the page, marks loading again. A star pressed now
    // therefore puts off its save until the finish.
    pageLoading_ = true;
    if (spinnerShown_)
        spinnerShown_->setHidden(false);
    // The same picture script runs again at the finish.
    if (img)
        webView.stringByEvaluatingJavaScript(hidePicturesScript, {});
}

void DetailViewController::webViewDidFinishLoad(tk::WebView& webView)
{
    if (&webView != WebV.get())
        return;
    pageShown_ = true;
    pageLoading_ = false;
    if (spinnerShown_)
        spinnerShown_->setHidden(true);
    // Clears the loading picture set by setLoadingBackground.
    view()->layer().setContents(nullptr);
    if (big)
        webView.stringByEvaluatingJavaScript(largeTextScript, {});
    // saveAtFinishFor_ counts only while it still names the shown article. If a star was given as
    // article 5 and a link then moved to 7, the finish of 7 does not save.
    const bool starredWhileLoading = saveAtFinishFor_ == idText();
    if (starredWhileLoading)
        saveAtFinishFor_.reset();
    // A page from the server is stored on its first finish. A page shown from the store is saved
    // again only for a waiting star.
    if (!haveCache || starredWhileLoading)
        saveCache();
    // The script at the start reached the page that was leaving.
    if (img)
        webView.stringByEvaluatingJavaScript(hidePicturesScript, {});
    // The inset adds scrollable room below the content, where setbottumShareButton draws the share
    // row at the content height plus 20.
    webView.scrollView().setContentInset({0, 0, bottomInset, 0});
}

void DetailViewController::didFailLoadWithError(tk::WebView& webView, const tk::WebError& error)
{
    // A tag link's own attempt and a load overtaken by another are no
    // failures to show. Once a page is on show a failed load leaves it there,
    // unless the server answered with an error: that is said, not hidden.
    if (&webView != WebV.get() || error.isCancelled() || error.kind == tk::WebError::Kind::UnsupportedScheme)
        return;
    // Any failure that counts ends loading, so a later star saves at once instead of waiting.
    pageLoading_ = false;
    // The page the star waited for did not come.
    if (saveAtFinishFor_ == idText())
        saveAtFinishFor_.reset();
    if (pageShown_ && error.kind != tk::WebError::Kind::HTTPStatus)
        return;
    if (spinnerShown_)
        spinnerShown_->setHidden(true);
    const tk::Size screen = screenSize();
    showErrorViewAt({0, 64, screen.width, screen.height});
}

void DetailViewController::webViewWebContentProcessDidTerminate(tk::WebView& webView, tk::WebContentTermination reason)
{
    (void)reason;
    if (&webView != WebV.get())
        return;
    // The web view is blank now and stays so: what it showed cannot be
    // stored, and the retry builds a new one.
    pageLoading_ = false;
    // Any waiting save is dropped, whichever ID it was for.
    saveAtFinishFor_.reset();
    if (spinnerShown_)
        spinnerShown_->setHidden(true);
    const tk::Size screen = screenSize();
    showErrorViewAt({0, 64, screen.width, screen.height});
}

void DetailViewController::observeValueForKeyPath(tk::ScrollView* scrollView)
{
    // Each change builds a new row; the old one goes.
    for (const auto& view : shareRow_)
        view->removeFromSuperview();
    shareRow_.clear();
    if (isJpg || !scrollView)
        return;
    // A screen opened offline keeps no heights, and so shows no row.
    if (!arr)
        return;
    // Each size change appends the new height; only the latest one, kept in height, places the
    // row.
    arr->push_back(static_cast<float>(scrollView->contentSize().height));
    height = arr->back();
    setbottumShareButton();
}

// ---------------------------------------------------------------------------
// Bars and share row

void DetailViewController::collectON(tk::Button* sender)
{
    // A second tap while an answer is pending is ignored. sender is required because its enabled
    // state is switched here.
    if (!sender || favouritePending_)
        return;
    // Cover is replaced with the placeholder, so both the favourite entry and later shares carry
    // it.
    if (Cover.is_null())
        Cover = ArticleHandOver::coverPlaceholder;
    const tk::Json entry = favouriteEntry();
    // id is taken now, so the answer refers to this article even if a link changes ID before it
    // arrives.
    const std::string id = idText();
    // The stored marker, not the button's state, decides whether this tap stars or un-stars.
    const bool star = !useDef->boolForKey(favouriteKey());
    favouritePending_ = true;
    sender->setEnabled(false);
    auto weak = std::weak_ptr<tk::ViewController>(shared_from_this());
    // The marker follows the favourites list, and the stored page the marker,
    // even when the screen has gone meanwhile.
    auto& cache = CacheManager::sharedManager();
    if (star) {
        cache.saveCollectData(entry, [weak, id](bool saved) {
            // The marker is written only after the list save succeeded; stored is false when
            // either step fails.
            const bool stored = saved && tk::UserDefaults::standard().setBool(true, favouriteKey(id));
            if (auto self = std::static_pointer_cast<DetailViewController>(weak.lock()))
                self->favouriteAnswered(id, true, stored);
        });
    } else {
        cache.delCacheByName("collect", entry, [weak, id](bool removed) {
            auto& defaults = tk::UserDefaults::standard();
            const bool stored = removed && defaults.setBool(false, favouriteKey(id));
            // A favourite keeps its offline copy; a copy left behind by a
            // failed removal is only a stale page.
            if (stored)
                defaults.removeObjectForKey(storedPageKey(id));
            if (auto self = std::static_pointer_cast<DetailViewController>(weak.lock()))
                self->favouriteAnswered(id, false, stored);
        });
    }
}

void DetailViewController::favouriteAnswered(const std::string& id, bool starred, bool stored)
{
    // The button is enabled again whatever the outcome, so a failed attempt can be retried.
    favouritePending_ = false;
    if (colBtn)
        colBtn->setEnabled(true);
    // A link may have brought another article meanwhile: its star and page
    // are not this favourite's.
    const bool sameArticle = id == idText();
    if (!stored) {
        // On failure the star shows the stored marker again.
        if (sameArticle && colBtn)
            colBtn->setSelected(useDef->boolForKey(favouriteKey()));
        showAlert(starred ? "收藏失败" : "取消收藏失败");
        return;
    }
    if (starred && sameArticle) {
        if (colBtn)
            colBtn->setSelected(true);
        // A page still loading is stored once it has finished, not as it is now.
        if (pageLoading_)
            saveAtFinishFor_ = id;
        else
            saveCache();
    }
    if (!starred) {
        if (sameArticle && colBtn)
            colBtn->setSelected(false);
        // A save of the page still under way must not bring it back.
        ++pageSaves_;
        if (saveAtFinishFor_ == id)
            saveAtFinishFor_.reset();
    }
    showAlert(starred ? "收藏成功!" : "已取消收藏!");
}

void DetailViewController::shareClick()
{
    share(std::nullopt);
}

void DetailViewController::shareFriend(tk::Button* sender)
{
    if (!sender)
        return;
    // shareUrl is taken afresh from the current ID on each tap.
    shareUrl = shareLinkURL();
    // The tags 555, 556 and 557 are the ones setbottumShareButton gives the row's three buttons.
    // Any other tag does nothing.
    switch (sender->tag()) {
    case 555:
        share("QQ");
        break;
    case 556:
        share("Timeline");
        break;
    case 557:
        share("sina");
        break;
    default:
        break;
    }
}

void DetailViewController::setbottumShareButton()
{
    // Offline, or without a web view, no row is built; observeValueForKeyPath has already removed
    // the old one.
    if (!checkNet() || !WebV)
        return;
    const double W = screenSize().width;
    // y0 lies 20 points below the content's end. A 1500-point page puts the icons at 1520, the
    // labels at 1570 and the divider lines at 1500.
    const double y0 = static_cast<float>(height + 20.0f);
    // On a 320-point screen a = (320 - 180) / 3, about 46.7, so the icons start at 46.7, 130 and
    // 213.3.
    const double a = (W - 180) / 3;

    auto rowButton = [this](double x, double y, const char* image, int tag) {
        auto button = tk::Button::make(tk::Button::Type::Custom);
        button->setFrame({x, y, 60, 60});
        button->setImage(tk::Image::named(image), tk::Control::Normal);
        button->setTag(tag);
        button->addTarget(this, &DetailViewController::shareFriend, tk::Control::TouchUpInside);
        return button;
    };
    auto rowLabel = [](double x, double y, const char* text) {
        auto label = std::make_shared<tk::Label>(tk::Rect{x, y, 60, 60});
        label->setText(text);
        label->setFont(tk::Font::systemFont(13));
        label->setTextAlignment(tk::TextAlignment::Center);
        return label;
    };
    auto rowLine = [](double x, double y, double width) {
        auto line = std::make_shared<tk::View>(tk::Rect{x, y, width, 1});
        line->setBackgroundColor(tk::Color::rgb(200, 200, 200));
        return line;
    };

    QQbut = rowButton(a, y0, "qq_share", 555);
    weixinBut = rowButton(W / 2 - 30, y0, "weixin_share", 556);
    sinaBut = rowButton(W - a - 60, y0, "sina_share", 557);
    QQlabel = rowLabel(a, y0 + 50, "QQ");
    weixinLabel = rowLabel(W / 2 - 30, y0 + 50, "微信");
    sinalabel = rowLabel(W - a - 60, y0 + 50, "微博");
    auto leftLine = rowLine(10, y0 - 20, W / 2 - 30);
    auto rightLine = rowLine(W / 2 + 20, y0 - 20, W / 2 - 30);
    sharLabel = std::make_shared<tk::Label>(tk::Rect{W / 2 - 20, y0 - 30, 40, 20});
    sharLabel->setText("分享");
    sharLabel->setFont(tk::Font::systemFont(14));
    sharLabel->setTextAlignment(tk::TextAlignment::Center);
    sharLabel->setTextColor(tk::Color::rgb(150, 150, 150));

    shareRow_ = {QQbut, weixinBut, sinaBut, QQlabel, weixinLabel, sinalabel, leftLine, rightLine, sharLabel};
    for (const auto& view : shareRow_)
        WebV->scrollView().addSubview(view);
}

void DetailViewController::listCommentView()
{
    CommentEntry::open(*this);
}

void DetailViewController::share(const std::optional<std::string>& type)
{
    // Title and Detail go as text, and the share link always comes from the current ID.
    sharewithTitle(tk::toText(Title), tk::toText(Detail), Cover, shareLinkURL(), type);
}

// ---------------------------------------------------------------------------
// Helpers

std::string DetailViewController::articlePageURL() const
{
    // Every article address carries the percent-encoded ID. For ID 42 this gives apiBase +
    // "/views/art/item?id=42", which articleId reads back as "42".
    return apiURL("/views/art/item?id=" + HttpClient::percentEncode(idText()));
}

std::string DetailViewController::detailsURL() const
{
    return apiURL("/open/article/details.json&id=" + HttpClient::percentEncode(idText()));
}

std::string DetailViewController::shareLinkURL() const
{
    return apiURL("/s/art.url?id=" + HttpClient::percentEncode(idText()));
}

std::string DetailViewController::storedPageKey() const
{
    return storedPageKey(idText());
}

std::string DetailViewController::favouriteKey() const
{
    return favouriteKey(idText());
}

bool DetailViewController::isOnTop() const
{
    // On top means in a window, fully appeared and presenting nothing, and either outside a
    // navigation controller or at the top of it.
    if (!window() || appearanceState() != tk::AppearanceState::Appeared || presentedViewController())
        return false;
    auto* navigation = navigationController();
    return !navigation || navigation->topViewController() == this;
}

std::string DetailViewController::countText(const tk::Json& count)
{
    // A null count reads "0"; anything else goes through toText.
    return count.is_null() ? "0" : tk::toText(count);
}

std::string DetailViewController::idText() const
{
    return tk::toText(ID);
}

tk::Json DetailViewController::favouriteEntry() const
{
    // Built from the current fields, including the placeholder cover that collectON may have set.
    return ArticleHandOver{ID, Title, Detail, comCount, Cover, Type}.favouriteEntry();
}

void DetailViewController::setLoadingBackground()
{
    view()->layer().setContents(tk::Image::fromFile(tk::Paths::resourcePath("loading8", "png")));
}

void DetailViewController::pushScreen(std::shared_ptr<tk::ViewController> screen)
{
    if (!screen)
        return;
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::move(screen), true);
}

void DetailViewController::replaceOnScreen(const std::shared_ptr<tk::View>& old,
                                           const std::shared_ptr<tk::View>& replacement)
{
    // The new view takes the old one's depth when the old one is on this screen; otherwise it goes
    // on top.
    if (old && old->superview() == view().get()) {
        view()->insertSubviewAbove(replacement, old.get());
        old->removeFromSuperview();
    } else {
        view()->addSubview(replacement);
    }
}
