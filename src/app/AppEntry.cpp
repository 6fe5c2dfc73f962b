/*
 * Creates the app's delegate for the host and answers the host's start-up readiness check by
 * walking from the delegate, through the main navigation stack and the home screen, down to the
 * first channel page.
 */
#include "app/AppEntry.h"

#include "app/AppDelegate.h"
#include "common/ViewController.h"
#include "news/NewsViewController.h"

#include "ui/ImageView.h"
#include "ui/NavigationController.h"

std::shared_ptr<tk::ApplicationDelegate> makeAppDelegate() { return std::make_shared<AppDelegate>(); }

bool appStartupComplete()
{
    AppDelegate* app = AppDelegate::shared();
    tk::NavigationController* nav = app ? app->mainNavigationController() : nullptr;
    if (!nav || nav->viewControllers().empty())
        return false;
    auto* home = dynamic_cast<NewsViewController*>(nav->viewControllers().front().get());
    if (!home || !home->pageView() || home->pageView()->viewControllers().empty())
        return false;
    auto* page = dynamic_cast<ViewController*>(home->pageView()->viewControllers().front().get());
    // That page counts as loaded once its view exists and its loading picture is absent or no
    // longer in any view.
    return page && page->isViewLoaded() && !(page->loadingV && page->loadingV->superview());
}
