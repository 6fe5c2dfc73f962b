#pragma once

#include "ui/AlertView.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace tk {
class Button;
class Label;
class Switch;
class TableView;
class UserDefaults;
class View;
} // namespace tk

class SettingInfo;

// The settings drawer, shown by the side-menu container at the left under the
// main screen. A plain screen, not a base-screen subclass: no title bar,
// loading picture or network check.
//
// A white header with the round login button and the login-state label, then
// a table of two sections: the switches "cache" and "big", and the action rows
// (rating, push hint, favourites, feedback, cache clear, logout). Every action
// leaves the drawer closed; the screens it opens are pushed on the main
// navigation stack after the drawer has started to close.
//
// The container forwards appearance to the drawer whenever it starts to show,
// so the login label follows the comment kit each time the drawer opens.
class SetViewController : public tk::ViewController,
                          public tk::TableViewDataSource,
                          public tk::TableViewDelegate,
                          public tk::AlertViewDelegate {
public:
    static constexpr const char* loggedInText = "已登陆";
    static constexpr const char* loggedOutText = "登陆";

    const char* className() const override { return "SetViewController"; }

    // Built when the view loads, then kept: the switch rows' states are read
    // from the store only then, and follow the user's flips afterwards.
    std::vector<std::vector<std::shared_ptr<SettingInfo>>> settingInfoMarr;
    std::shared_ptr<tk::View> headView;
    std::shared_ptr<tk::Label> labb;
    tk::UserDefaults* useDef = nullptr;
    std::string controllerType;
    std::shared_ptr<tk::TableView> tableView;
    std::shared_ptr<tk::Button> logInBtn;
    tk::UserDefaults* UserDefaults = nullptr;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void creatHeadView();
    void configSetInfo();

    int numberOfSectionsInTableView(tk::TableView& tableView) override;
    int numberOfRowsInSection(tk::TableView& tableView, int section) override;
    double heightForHeaderInSection(tk::TableView& tableView, int section) override;
    std::shared_ptr<tk::TableViewCell> cellForRowAtIndexPath(tk::TableView& tableView,
                                                             const tk::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath) override;

    // A switch row's flip: toggles the stored boolean under `key` and sets the
    // switch to the stored value, whatever the switch showed.
    void eventBy(tk::Switch* sender, const std::string& key);
    void goToLogIn();
    void gotoAppStorePageRaisal();
    void sendNotifation();
    void gotoCollectV();
    void gotoFBV();
    void logoutButtonClick();
    // Measures the image disk cache, clears when there is something in it and
    // tells the user what was cleared.
    void clearCacheRow();
    // Empties the image caches and the web cache, removes every user-defaults
    // key but the three switches (kept with their values) and the read list.
    // False when a store could not durably make its part of the change.
    bool clearTmpPics();

    // The store's review page of the app: plain HTTP on the store's host
    // (with its port) from the settings, whatever scheme the setting gives;
    // empty when the setting names no host.
    static std::string storeReviewURL();

private:
    void closeDrawer();
    void pushOnMainStack(std::shared_ptr<tk::ViewController> screen);
};
