/*
 * Shows the news channels as pages of a page view controller, one PageDetailController per
 * Channel, under a 96-point bar with a strip of title buttons at y 64. A tap on a button
 * (scrollBtn) moves the underline and turns to that page. A swipe ends in didFinishAnimating,
 * which reads the shown page's mark into _page, and refreshBtn then restyles the strip. _page is
 * the shared state: the data source answers with the neighbours of _page, not of the controller it
 * is given. The "SET" notification toggles the left slide view, and the container's pan is enabled
 * only while this screen is visible.
 */
#include "news/NewsViewController.h"

#include "app/AppDelegate.h"
#include "app/LeftSlideViewController.h"
#include "common/Channel.h"
#include "news/PageDetailController.h"

#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"

namespace {

const tk::Color barColor = tk::Color::rgb(1, 175, 234);

// A selected button is bold 18; every other button is regular 15.
void setButtonStyle(tk::Button& button, bool selected)
{
    button.titleLabel()->setFont(selected ? tk::Font::boldSystemFont(18) : tk::Font::systemFont(15));
    button.setSelected(selected);
}

// Null when there is no app delegate or no container; every caller checks.
LeftSlideViewController* container()
{
    AppDelegate* app = AppDelegate::shared();
    return app ? app->LeftSlideVC() : nullptr;
}

} // namespace

NewsViewController::NewsViewController() = default;
NewsViewController::~NewsViewController() = default;

void NewsViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // _page is reset before the pages are built, because the data source and the strip read it.
    _page = 0;
    titleArr.clear();
    for (const Channel& channel : Channel::all())
        titleArr.emplace_back(channel.title);
    creatUI();
    if (logo)
        logo->setImage(tk::Image::named("logo"));
}

void NewsViewController::creatUI()
{
    const tk::Size screen = tk::Screen::size();

    _pageView = std::make_shared<tk::PageViewController>();
    _pageView->view()->setFrame(tk::Rect{0, 0, screen.width, screen.height});
    _pageView->setDelegate(tk::WeakRef<tk::PageViewControllerDelegate>(this));
    _pageView->setDataSource(tk::WeakRef<tk::PageViewControllerDataSource>(this));
    addChildViewController(_pageView);
    view()->addSubview(_pageView->view());

    _viewControllers.clear();
    for (std::size_t i = 0; i < titleArr.size(); ++i) {
        auto page = std::make_shared<PageDetailController>();
        // The mark is the page's index, which didFinishAnimating reads back into _page.
        page->setMark(static_cast<long>(i));
        _viewControllers.push_back(std::move(page));
    }
    if (!_viewControllers.empty())
        _pageView->setViewControllers({_viewControllers.front()}, tk::PageViewControllerNavigationDirection::Forward,
                                      true);

    creatNavigation();

    tk::WeakRef<NewsViewController> self(this);
    // The observer captures a weak reference, so a notification that arrives after the screen is
    // gone calls nothing.
    setObserver_ = tk::NotificationCenter::defaultCenter().observe("SET", [self](const tk::Notification&) {
        if (NewsViewController* screen = self.get())
            screen->SET();
    });
}

void NewsViewController::creatNavigation()
{
    const double width = tk::Screen::size().width;

    _nView = std::make_shared<tk::View>(tk::Rect{0, 0, width, 96});
    view()->addSubview(_nView);
    _nView->addSubview(titleV);

    _scrollV = std::make_shared<tk::ScrollView>(tk::Rect{0, 64, width, 32});
    _scrollV->setUserInteractionEnabled(true);
    _scrollV->setBackgroundColor(barColor);
    _scrollV->setShowsHorizontalScrollIndicator(false);
    _nView->addSubview(_scrollV);

    cnt = static_cast<long>(titleArr.size());
    if (cnt == 0)
        return;
    // The buttons split the screen width equally (5 channels on 375 points give 75 each), and each
    // is tagged 100 + index.
    const double buttonWidth = width / static_cast<double>(cnt);
    for (long i = 0; i < cnt; ++i) {
        auto button = tk::Button::make(tk::Button::Type::Custom);
        button->setFrame(tk::Rect{static_cast<double>(i) * buttonWidth, 0, buttonWidth, 32});
        button->titleLabel()->setFont(tk::Font::systemFont(15));
        button->setTitle(titleArr[static_cast<std::size_t>(i)], tk::Control::Normal);
        button->addTarget(this, &NewsViewController::scrollBtn, tk::Control::TouchUpInside);
        _scrollV->addSubview(button);
        button->setTag(100 + static_cast<int>(i));
        // The first underline goes under every button whose title equals the first channel's; with
        // distinct titles that is only the first button.
        if (titleArr[static_cast<std::size_t>(i)] == titleArr.front()) {
            setButtonStyle(*button, true);
            linview = std::make_shared<tk::View>(tk::Rect{9, 29, buttonWidth - 17, 2});
            linview->setBackgroundColor(tk::Color::white());
            _scrollV->addSubview(linview);
        }
    }
    _scrollV->setContentSize(tk::Size{static_cast<double>(cnt) * buttonWidth, 32});
}

void NewsViewController::scrollBtn(tk::Button* sender)
{
    if (!sender || !_scrollV)
        return;
    // The index is recovered from the tag, so the button's tag must stay 100 + index.
    j = sender->tag() - 100;
    progressView();
    for (const auto& subview : _scrollV->subviews())
        if (auto* button = dynamic_cast<tk::Button*>(subview.get()))
            setButtonStyle(*button, false);
    setButtonStyle(*sender, true);
    // A tap on the current channel restyles the strip but turns no page.
    if (j != _page)
        setViewController(j);
}

void NewsViewController::setViewController(long index)
{
    if (!_pageView || index < 0 || index >= static_cast<long>(_viewControllers.size()))
        return;
    // The page slides in reverse when the target lies to the left of the current page.
    const auto direction = _page > index ? tk::PageViewControllerNavigationDirection::Reverse
                                         : tk::PageViewControllerNavigationDirection::Forward;
    _pageView->setViewControllers({_viewControllers[static_cast<std::size_t>(index)]}, direction, true,
                                  [](bool) {});
    // _page changes at once rather than in the completion, so the data source sees the new page
    // straight away.
    _page = index;
}

void NewsViewController::refreshBtn()
{
    if (!_scrollV || cnt == 0)
        return;
    for (const auto& subview : _scrollV->subviews())
        if (auto* button = dynamic_cast<tk::Button*>(subview.get()))
            setButtonStyle(*button, false);
    auto* button = dynamic_cast<tk::Button*>(_scrollV->viewWithTag(static_cast<int>(_page) + 100));
    if (!button)
        return;
    j = _page;
    progressView();
    setButtonStyle(*button, true);
    const double barWidth = _scrollV->frame().size.width;
    const double w = barWidth / static_cast<double>(cnt);
    // The strip scrolls only when the selected button's right edge reaches the strip's width, and
    // only by the overflow. E.g. with 5 buttons of 75 on a 375-point strip, page 4 gives 375 >=
    // 375 and offset 0.
    if (static_cast<double>(_page + 1) * w >= barWidth)
        _scrollV->setContentOffset(tk::Point{static_cast<double>(_page + 1) * w - barWidth, 0});
}

void NewsViewController::progressView()
{
    if (!_scrollV || cnt == 0)
        return;
    // The first underline is hidden for good once the moving one takes over.
    if (linview)
        linview->setHidden(true);
    // One underline moves from channel to channel.
    if (!directionV) {
        directionV = std::make_shared<tk::View>();
        directionV->setBackgroundColor(tk::Color::white());
        _scrollV->addSubview(directionV);
    }
    const double w = tk::Screen::size().width / static_cast<double>(cnt);
    // The underline is placed at w*j + 8 with width w - 17; e.g. j 2 with w 75 gives x 158 and
    // width 58.
    directionV->setFrame(tk::Rect{w * static_cast<double>(j) + 8, 29, w - 17, 2});
    directionV->setHidden(false);
}

void NewsViewController::SET()
{
    LeftSlideViewController* slide = container();
    if (!slide)
        return;
    // Each notification flips the left view between open and closed.
    if (slide->closed())
        slide->openLeftView();
    else
        slide->closeLeftView();
}

void NewsViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (LeftSlideViewController* slide = container())
        slide->setPanEnabled(true);
}

void NewsViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (LeftSlideViewController* slide = container())
        slide->setPanEnabled(false);
}

void NewsViewController::didReceiveMemoryWarning() { ViewController::didReceiveMemoryWarning(); }

std::shared_ptr<tk::ViewController> NewsViewController::viewControllerBeforeViewController(tk::PageViewController&,
                                                                                          tk::ViewController&)
{
    // There is no page before the first one, and a _page past the list gives none either.
    if (_page < 1 || _page - 1 >= static_cast<long>(_viewControllers.size()))
        return nullptr;
    return _viewControllers[static_cast<std::size_t>(_page - 1)];
}

std::shared_ptr<tk::ViewController> NewsViewController::viewControllerAfterViewController(tk::PageViewController&,
                                                                                         tk::ViewController&)
{
    // The next page must exist in both the titles and the controllers.
    if (_page + 1 >= static_cast<long>(titleArr.size()) || _page + 1 >= static_cast<long>(_viewControllers.size()) ||
        _page < -1)
        return nullptr;
    return _viewControllers[static_cast<std::size_t>(_page + 1)];
}

void NewsViewController::didFinishAnimating(tk::PageViewController& pageView, bool finished,
                                            const std::vector<std::shared_ptr<tk::ViewController>>&, bool)
{
    // Only a completed turn updates _page; a cancelled swipe leaves the strip as it was.
    if (!finished || pageView.viewControllers().empty())
        return;
    if (auto* shown = dynamic_cast<PageDetailController*>(pageView.viewControllers().front().get()))
        _page = static_cast<long>(shown->mark());
    refreshBtn();
}
