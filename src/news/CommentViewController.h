#pragma once

#include "common/ViewController.h"
#include "foundation/Json.h"
#include "ui/WebViewDelegate.h"

#include <memory>
#include <string>

namespace tk {
class Button;
class Label;
class View;
class WebView;
} // namespace tk

// All comments on one article: the site's comments page in a web view, under
// a back button and the title "全部评论(%@)" that stand on the screen's white
// view. Links inside the page load in place; back leaves the screen whatever
// the web view shows.
//
// Offline at set-up, the full-screen error view; its tap, once online, runs
// the set-up again. A first load that fails (no answer, a time-out) takes the
// spinner off and shows the error view under the title, so back stays in
// reach; later failures leave the page on show.
class CommentViewController : public ViewController, public tk::WebViewDelegate {
public:
    CommentViewController();
    ~CommentViewController() override;
    const char* className() const override { return "CommentViewController"; }

    // --- Hand-over, set before the view loads ---
    tk::Json ID;
    tk::Json comCnt;

    // --- Views (each set-up builds them anew) ---
    std::shared_ptr<tk::Button> backBtn;
    std::shared_ptr<tk::Label> titleLabel;
    std::shared_ptr<tk::View> line;
    std::shared_ptr<tk::WebView> webView;

    void viewDidLoad() override;
    void creatUI();
    void creatWebV();

    void webViewDidFinishLoad(tk::WebView& webView) override;
    void didFailLoadWithError(tk::WebView& webView, const tk::WebError& error) override;
    void webViewWebContentProcessDidTerminate(tk::WebView& webView, tk::WebContentTermination reason) override;

    // The comments page's address: "/views/comments?sid=news%@" with ID.
    std::string commentsURL() const;

private:
    void removeOwnViews();

    std::shared_ptr<tk::View> spinnerShown_;
    bool pageShown_ = false;
};
