#pragma once

#include "common/ViewController.h"
#include "foundation/NotificationCenter.h"
#include "ui/PageViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace tk {
class Button;
class ScrollView;
class View;
} // namespace tk

class PageDetailController;

// The home screen: a 96-point header (the base title bar and the channel bar,
// one button per channel) over a horizontal page view of the six channel
// pages. It keeps the bar and the pages in step, toggles the settings drawer on
// "SET" and allows the container's side swipe only while it is on show.
//
// PageDetailController derives from it and runs this set-up first; a page's
// own creatUI replaces the one here, so a page builds no page view, header or
// observer (see creatUI).
class NewsViewController : public ViewController,
                           public tk::PageViewControllerDataSource,
                           public tk::PageViewControllerDelegate {
public:
    NewsViewController();
    ~NewsViewController() override;
    const char* className() const override { return "NewsViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // The page view, the pages, then the header; registers for "SET".
    virtual void creatUI();
    // The header and the channel bar.
    virtual void creatNavigation();

    // Channel button action.
    virtual void scrollBtn(tk::Button* sender);
    // Shows page `index`, animated, sliding in from the side it lies on.
    virtual void setViewController(long index);
    // Selects the button of `_page` after a swipe.
    virtual void refreshBtn();
    // Hides the first underline and moves the current one (made once, then
    // reused) under channel `j`.
    virtual void progressView();
    // "SET": opens the drawer when closed, else closes it.
    virtual void SET();

    // Page view data source and delegate.
    std::shared_ptr<tk::ViewController> viewControllerBeforeViewController(tk::PageViewController& pageView,
                                                                           tk::ViewController& page) override;
    std::shared_ptr<tk::ViewController> viewControllerAfterViewController(tk::PageViewController& pageView,
                                                                          tk::ViewController& page) override;
    void didFinishAnimating(tk::PageViewController& pageView, bool finished,
                            const std::vector<std::shared_ptr<tk::ViewController>>& previousViewControllers,
                            bool transitionCompleted) override;

    // Read-only views for tests and the pages.
    tk::PageViewController* pageView() const { return _pageView.get(); }
    const std::vector<std::shared_ptr<PageDetailController>>& viewControllers() const { return _viewControllers; }
    long page() const { return _page; }
    long underlineChannel() const { return j; }
    tk::View* header() const { return _nView.get(); }
    tk::ScrollView* channelBar() const { return _scrollV.get(); }
    tk::View* firstUnderline() const { return linview.get(); }
    tk::View* underline() const { return directionV.get(); }

protected:
    std::shared_ptr<tk::PageViewController> _pageView;
    std::vector<std::shared_ptr<PageDetailController>> _viewControllers;
    std::vector<std::string> titleArr;
    long cnt = 0;
    long _page = 0;
    long j = 0;
    std::shared_ptr<tk::View> _nView;
    std::shared_ptr<tk::ScrollView> _scrollV;
    std::shared_ptr<tk::View> linview;
    std::shared_ptr<tk::View> directionV;

private:
    tk::NotificationCenter::Token setObserver_;
};
