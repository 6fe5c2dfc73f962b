#include "news/NewsViewController.h"

#include "common/Channel.h"

#include "ui/Button.h"
#include "ui/ScrollView.h"

NewsViewController::NewsViewController() = default;
NewsViewController::~NewsViewController() = default;

void NewsViewController::viewDidLoad()
{
    tk::ViewController::viewDidLoad();
    _page = 0;
    titleArr.clear();
    creatUI();
}

void NewsViewController::viewWillAppear(bool animated)
{
    tk::ViewController::viewWillAppear(animated);
}

void NewsViewController::viewWillDisappear(bool animated)
{
    tk::ViewController::viewWillDisappear(animated);
}

void NewsViewController::didReceiveMemoryWarning()
{
    tk::ViewController::didReceiveMemoryWarning();
}

void NewsViewController::creatUI() {}
void NewsViewController::creatNavigation() {}
void NewsViewController::scrollBtn(tk::Button* sender) { (void)sender; }
void NewsViewController::setViewController(long index) { (void)index; }
void NewsViewController::refreshBtn() {}
void NewsViewController::progressView() {}
void NewsViewController::SET() {}

std::shared_ptr<tk::ViewController> NewsViewController::viewControllerBeforeViewController(tk::PageViewController&,
                                                                                          tk::ViewController&)
{
    return nullptr;
}

std::shared_ptr<tk::ViewController> NewsViewController::viewControllerAfterViewController(tk::PageViewController&,
                                                                                         tk::ViewController&)
{
    return nullptr;
}

void NewsViewController::didFinishAnimating(tk::PageViewController&, bool,
                                            const std::vector<std::shared_ptr<tk::ViewController>>&, bool)
{
}
