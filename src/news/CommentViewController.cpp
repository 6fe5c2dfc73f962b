/*
 * Shows an article's comments page. viewDidLoad builds the header, then either starts the web view
 * behind a spinner or shows the error view when offline. The web-view callbacks act only for the
 * current webView, take the spinner off once, and use pageShown_ to tell a failing first load from
 * later failures. removeOwnViews clears the previous build, so a retry of viewDidLoad starts
 * fresh.
 */
#include "news/CommentViewController.h"

#include "foundation/Settings.h"
#include "news/DetailViewController.h"
#include "platform/HttpClient.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/WebView.h"

CommentViewController::CommentViewController() = default;
CommentViewController::~CommentViewController() = default;

void CommentViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // A set-up run again (the error view's retry) replaces what the last one built.
    removeOwnViews();
    creatUI();
    const tk::Size screen = tk::Screen::size();
    if (checkNet()) {
        hideErrorView();
        loadingView->setFrame({screen.width / 2 - 100, 24, 35, 35});
        view()->addSubview(loadingView);
        // spinnerShown_ holds the spinner so that whichever callback ends the load first can take
        // it off; the later ones find it empty.
        spinnerShown_ = loadingView;
        creatWebV();
    } else {
        showErrorViewAt({0, 0, screen.width, screen.height});
    }
}

void CommentViewController::creatUI()
{
    const double W = tk::Screen::size().width;

    backBtn = tk::Button::make(tk::Button::Type::Custom);
    backBtn->setFrame({0, 20, 44, 44});
    backBtn->setImage(tk::Image::named("back_a"), tk::Control::Normal);
    backBtn->setImageEdgeInsets({13, 16, 11, 16});
    backBtn->addTarget(static_cast<ViewController*>(this), &ViewController::back, tk::Control::TouchUpInside);
    view()->addSubview(backBtn);

    titleLabel = std::make_shared<tk::Label>(tk::Rect{44, 20, W - 88, 44});
    // countText shows "0" for a null comment count.
    titleLabel->setText("全部评论(" + DetailViewController::countText(comCnt) + ")");
    titleLabel->setFont(tk::Font::systemFont(18));
    titleLabel->setTextAlignment(tk::TextAlignment::Center);
    titleLabel->setTextColor(tk::Color::fromFloat(0.19, 0.5, 0.7));
    view()->addSubview(titleLabel);

    line = std::make_shared<tk::View>(tk::Rect{0, 63, W, 1});
    line->setBackgroundColor(tk::Color::rgb(232, 232, 232));
    view()->addSubview(line);
}

void CommentViewController::creatWebV()
{
    const tk::Size screen = tk::Screen::size();
    // Reset before the new load, so a failure of this web view's first page still brings up the
    // error view.
    pageShown_ = false;
    webView = std::make_shared<tk::WebView>(tk::Rect{0, 64, screen.width, screen.height - 64});
    webView->setDelegate(tk::WeakRef<tk::WebViewDelegate>(this, lifetime()));
    webView->loadRequest({commentsURL()});
    view()->addSubview(webView);
}

void CommentViewController::webViewDidFinishLoad(tk::WebView& finished)
{
    // Events from a web view replaced by a retry are ignored.
    if (&finished != webView.get())
        return;
    pageShown_ = true;
    if (spinnerShown_) {
        spinnerShown_->removeFromSuperview();
        spinnerShown_.reset();
    }
}

void CommentViewController::didFailLoadWithError(tk::WebView& failed, const tk::WebError& error)
{
    // Cancelled loads and links whose scheme the web view cannot handle are ignored, as is any
    // failure once pageShown_ is set.
    if (&failed != webView.get() || pageShown_ || error.isCancelled()
        || error.kind == tk::WebError::Kind::UnsupportedScheme)
        return;
    if (spinnerShown_) {
        spinnerShown_->removeFromSuperview();
        spinnerShown_.reset();
    }
    const tk::Size screen = tk::Screen::size();
    showErrorViewAt({0, 64, screen.width, screen.height});
}

void CommentViewController::webViewWebContentProcessDidTerminate(tk::WebView& webView, tk::WebContentTermination reason)
{
    (void)reason;
    if (&webView != this->webView.get())
        return;
    // The page is gone and the web view stays blank: the error view, whose
    // tap builds the screen again with a new one.
    pageShown_ = false;
    if (spinnerShown_) {
        spinnerShown_->removeFromSuperview();
        spinnerShown_.reset();
    }
    const tk::Size screen = tk::Screen::size();
    showErrorViewAt({0, 64, screen.width, screen.height});
}

std::string CommentViewController::commentsURL() const
{
    // The ID is percent-encoded so that it stays one query value. For example, an ID of 42 gives
    // apiBase + "/views/comments?sid=news42".
    return tk::Settings::shared().apiBase + "/views/comments?sid=news" + HttpClient::percentEncode(tk::toText(ID));
}

void CommentViewController::removeOwnViews()
{
    // Views of the previous build (all null on the first run) are taken off the screen. The web
    // view and spinner pointers are then cleared, so later callbacks from the old web view fail
    // the identity check.
    for (const auto& view : {std::static_pointer_cast<tk::View>(backBtn), std::static_pointer_cast<tk::View>(titleLabel),
                             line, std::static_pointer_cast<tk::View>(webView), spinnerShown_})
        if (view)
            view->removeFromSuperview();
    webView.reset();
    spinnerShown_.reset();
}
