#pragma once

#include "common/ViewController.h"
#include "foundation/Json.h"
#include "news/ArticleHandOver.h"
#include "platform/HttpError.h"
#include "ui/WebViewDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tk {
class Button;
class Label;
class ScrollView;
class SwipeGestureRecognizer;
class View;
class WebView;
} // namespace tk

// One article: the site's page of it in a web view, between a white top bar
// (back, logo) and a bottom bar (write a comment, comment count, star, share),
// with a row of share buttons under the page's content.
//
// It is pushed by the lists, or presented (an article from a push
// notification); a presented one has no navigation stack, so the pushes it
// would make (tag lists, the comments) do nothing, and back, once the web view
// cannot go back, dismisses it.
//
// Set-up decides once between three states by the network check:
//  - online: the page is always loaded from the server (7 s time-out, no
//    cached answer, even when a stored copy exists) and its HTML is stored
//    under "web_%@" at the end of the first load that finishes; an HTTP error
//    for it is a failed load (the error view), so a server's error page is
//    never stored. The left swipe opens the comments, and the share row
//    follows the page's content height;
//  - offline with a stored page: that HTML is shown (no base address), with
//    both bars, no swipe and no share row;
//  - offline without one: the error view under the top bar (tap retries),
//    with no web view and no bottom bar.
// "img" (pictures hidden unless on Wi-Fi at set-up) and "big" (text at 125 %)
// are read at set-up. Pictures are hidden by a script at every load's start
// and again at its finish: the start reaches the page still on show, the
// finish the new one.
//
// Links (every address the web view asks about, the first load included; the
// web view goes on with the request itself, except where said):
//  - an address holding "jpg", "png" or "gif" marks that a picture is on
//    show: the share row stays away until an address without one is asked;
//  - a "client:tag=" link opens the tag list (ScreenFactory) with the link's
//    key and name;
//  - an article page of the configured content server with another id makes
//    that id the screen's ID and fetches its details record, which refreshes
//    the other five values and rebuilds the bars (only the latest fetch
//    counts; a failed one covers the screen with the error view). A page
//    opened this way is stored only when starred.
// Both act only for the user (a tap in the page, or the back button) and only
// while this screen is the one on top: a page that follows its own links
// (a script, a timer) opens no tag list, and its way to another article is
// refused, so the page on show stays the one the bars describe.
//
// When the process that runs the page dies (a crash, or WebKit's memory
// limit), the error view stands under the top bar; its tap retries.
class DetailViewController : public ViewController, public tk::WebViewDelegate {
public:
    // The page load's time-out.
    static constexpr tk::Seconds pageTimeout = 7;
    // Room under the page for the share row.
    static constexpr double bottomInset = 230;

    static constexpr const char* hidePicturesScript =
        "(function(){var imgs=document.getElementsByTagName('img');if(imgs&&imgs.length){for(var "
        "i=0;i<imgs.length;i++){var img=imgs[i];img.style.cssText='display:none';}}})();window._images_hidd = true";
    static constexpr const char* largeTextScript =
        "document.getElementsByTagName('body')[0].style.webkitTextSizeAdjust= '125%'";
    static constexpr const char* pageHTMLScript = "document.getElementsByTagName('html')[0].innerHTML";

    DetailViewController();
    ~DetailViewController() override;
    const char* className() const override { return "DetailViewController"; }

    // --- Hand-over, set before the view loads: the values as the content API
    // sent them (text, a number, or null) ---
    tk::Json ID;
    tk::Json Title;
    tk::Json Detail;
    tk::Json comCount;
    tk::Json Cover;
    tk::Json Type;
    void setHandOver(const ArticleHandOver& article);

    // --- State ---
    std::shared_ptr<tk::WebView> WebV;
    // The page on show came from the stored copy, or has been stored: a
    // finished load stores nothing more.
    bool haveCache = false;
    bool img = false;
    bool big = false;
    // The last address asked about looks like a picture.
    bool isJpg = false;
    // The content heights seen, oldest first; none on a screen opened offline.
    std::optional<std::vector<float>> arr;
    // Where the share row goes: the latest content height.
    float height = 0;
    // The share link the row's buttons built last.
    std::string shareUrl;
    // "DetailViewController" once the login screen has been presented from here.
    std::string controllerNUM;

    // --- Views (each run of creatUI builds them anew) ---
    std::shared_ptr<tk::View> topBar;
    std::shared_ptr<tk::Button> backBtn;
    std::shared_ptr<tk::View> bottmV;
    std::shared_ptr<tk::Button> commentBtn;
    std::shared_ptr<tk::Button> colBtn;
    std::shared_ptr<tk::Button> shareV;
    std::shared_ptr<tk::Button> cmtBtn;
    // The share row (each content-size change builds it anew).
    std::shared_ptr<tk::Button> QQbut;
    std::shared_ptr<tk::Button> weixinBut;
    std::shared_ptr<tk::Button> sinaBut;
    std::shared_ptr<tk::Label> QQlabel;
    std::shared_ptr<tk::Label> weixinLabel;
    std::shared_ptr<tk::Label> sinalabel;
    std::shared_ptr<tk::Label> sharLabel;

    // --- Set-up ---
    void viewDidLoad() override;
    // Keeps the navigation bar as the screen below left it.
    void viewWillAppear(bool animated) override;
    void prepareSet();
    void creatUI();
    void creatwebV();
    void addLeftGes();
    void addObserverForWebViewContentSize();

    // --- Loading ---
    void prepareData();
    void saveCache();
    void webBack();
    void goToCmt();

    // --- Bars and share row ---
    // The star: stores or drops the favourite, its marker and the stored page.
    // Either way the favourites store is asked first, then the marker is
    // written; the star and the message follow only once both are stored
    // ("收藏成功!" with the page stored, "已取消收藏!" with it removed). When
    // either fails, "收藏失败" or "取消收藏失败", and the star shows the
    // marker as it stands. Meanwhile the star takes no tap.
    void collectON(tk::Button* sender);
    // The star waits for the stores' answer.
    bool isFavouritePending() const { return favouritePending_; }
    // The sharing kit's sheet.
    void shareClick();
    // The row's buttons: 555 QQ friends, 556 WeChat moments, 557 Sina Weibo.
    void shareFriend(tk::Button* sender);
    // Builds the share row at `height` + 20, when the network check passes.
    void setbottumShareButton();
    // Writing a comment (CommentEntry).
    void listCommentView();

    // --- Web view ---
    bool shouldStartLoadWithRequest(tk::WebView& webView, const std::string& url,
                                    tk::WebViewNavigationType navigationType,
                                    tk::WebNavigationInitiator initiator) override;
    void webViewDidStartLoad(tk::WebView& webView) override;
    void webViewDidFinishLoad(tk::WebView& webView) override;
    void didFailLoadWithError(tk::WebView& webView, const tk::WebError& error) override;
    void webViewWebContentProcessDidTerminate(tk::WebView& webView, tk::WebContentTermination reason) override;
    // The content size of the web view's scroll view changed.
    void observeValueForKeyPath(tk::ScrollView* scrollView);

    // The left swipe of the online set-up, or null.
    tk::SwipeGestureRecognizer* leftSwipe() const { return leftSwipe_.get(); }

    // The content server's addresses for this article.
    std::string articlePageURL() const;
    std::string detailsURL() const;
    std::string shareLinkURL() const;
    // "web_%@" and "isCollect-%@" of ID, or of a given id.
    std::string storedPageKey() const;
    std::string favouriteKey() const;
    static std::string storedPageKey(const std::string& id) { return "web_" + id; }
    static std::string favouriteKey(const std::string& id) { return "isCollect-" + id; }
    // What the count button and the comments' title show.
    static std::string countText(const tk::Json& count);

private:
    void articleDetailsLoaded(std::uint64_t request, std::optional<tk::Json> json, std::optional<HttpError> error);
    void setLoadingBackground();
    void pushScreen(std::shared_ptr<tk::ViewController> screen);
    void replaceOnScreen(const std::shared_ptr<tk::View>& old, const std::shared_ptr<tk::View>& replacement);
    std::string idText() const;
    // The favourites entry of the article as the screen holds it.
    tk::Json favouriteEntry() const;
    void share(const std::optional<std::string>& type);

    // The stores have answered the star's tap: `starred` it set the
    // favourite of article `id` (else it took it away); `stored`: all of it
    // was stored.
    void favouriteAnswered(const std::string& id, bool starred, bool stored);
    // The user can be acting on this screen: it is the one on top.
    bool isOnTop() const;

    std::shared_ptr<tk::View> spinnerShown_;
    std::shared_ptr<tk::SwipeGestureRecognizer> leftSwipe_;
    std::vector<std::shared_ptr<tk::View>> shareRow_;
    // A page of the current web view has finished loading.
    bool pageShown_ = false;
    // A load of the current web view is under way: what shows is not yet the
    // page that is coming.
    bool pageLoading_ = false;
    // The article starred while its page was loading: a page of it that
    // finishes loading in this web view is stored.
    std::optional<std::string> saveAtFinishFor_;
    // Counts un-stars: a page save still reading the page when the star was
    // taken away stores nothing.
    std::uint64_t pageSaves_ = 0;
    // The star's change is being stored: the star takes no tap until it is answered.
    bool favouritePending_ = false;
    std::uint64_t detailsRequest_ = 0;
};
