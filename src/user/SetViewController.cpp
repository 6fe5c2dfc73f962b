/*
 * Builds the settings drawer: a header with the avatar button and the login-state label above a
 * table of two sections, switches first and actions second. configSetInfo builds the SettingInfo
 * rows. Switch rows call eventBy with their defaults key; action rows bind a member function,
 * which didSelectRowAtIndexPath runs. The actions open the store review page, push the push,
 * favourites and feedback screens onto the main navigation stack, log out, or clear the caches and
 * the user defaults while keeping the three switch values. The avatar button presents the login
 * screen. Row closures capture lifetime() and do nothing once it has expired.
 */
#include "user/SetViewController.h"

#include "app/AppDelegate.h"
#include "app/LeftSlideViewController.h"
#include "platform/CommentKit.h"
#include "platform/ImageLoader.h"
#include "platform/URLCache.h"
#include "store/CacheManager.h"
#include "store/CacheSize.h"
#include "user/CollectVC.h"
#include "user/FeedBackController.h"
#include "user/LogInVC.h"
#include "user/PushViewController.h"
#include "user/SettingCell.h"
#include "user/SettingInfo.h"

#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/Window.h"

#include <fmt/format.h>

namespace {

constexpr const char* cacheKey = "cache";
constexpr const char* bigKey = "big";
constexpr const char* imgKey = "img";
// Said instead of the size when a store could not keep the clear.
constexpr const char* clearFailedText = "清理缓存失败";

// Matches the order of the second section in configSetInfo, and both must change together; only
// FeedbackRow is used, to leave the drawer open.
enum ActionRow { RateRow = 0, PushRow = 1, CollectRow = 2, FeedbackRow = 3, ClearRow = 4, LogoutRow = 5 };

// The scheme and authority of an absolute URL ("http://host:port"), or "".
// The host (and port) of an address given with or without a scheme; empty
// when there is none.
std::string hostOf(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == 0)
        return {};
    const auto start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

void SetViewController::viewDidLoad()
{
    tk::ViewController::viewDidLoad();
    useDef = &tk::UserDefaults::standard();
    // Both pointers refer to the standard defaults: the switch code uses useDef and the logout
    // uses UserDefaults.
    UserDefaults = useDef;
    // The rows and the header must exist before the table is built, since the table takes headView
    // as its header.
    configSetInfo();
    creatHeadView();

    const tk::Size screen = tk::Screen::size();
    tableView = std::make_shared<tk::TableView>(tk::Rect{0, 0, screen.width, screen.height}, tk::TableView::Style::Plain);
    tableView->setDelegate(tk::WeakRef<tk::TableViewDelegate>(this, lifetime()));
    tableView->setDataSource(tk::WeakRef<tk::TableViewDataSource>(this, lifetime()));
    tableView->setTableHeaderView(headView);
    tableView->setTableFooterView(std::make_shared<tk::View>());

    view()->setBackgroundColor(tk::Color::rgb(230, 230, 230));
    view()->addSubview(tableView);
}

void SetViewController::viewWillAppear(bool animated)
{
    tk::ViewController::viewWillAppear(animated);
    // Refreshed on each appearance from the kit's state, because the login itself happens on
    // another screen.
    if (labb)
        labb->setText(CommentKit::shared().isLoggedIn() ? loggedInText : loggedOutText);
}

void SetViewController::creatHeadView()
{
    const double width = tk::Screen::size().width;
    // The header controls are centred in a span of 0.8 of the width: for W = 320 the left edge is
    // (256 - 80) / 2 = 88.
    const double left = (0.8 * width - 80) / 2;

    headView = std::make_shared<tk::View>(tk::Rect{0, 0, width, 180});
    headView->setBackgroundColor(tk::Color::white());

    logInBtn = tk::Button::make(tk::Button::Type::Custom);
    logInBtn->setFrame({left, 50, 80, 80});
    logInBtn->setImage(tk::Image::named("malvet"), tk::Button::Normal);
    logInBtn->layer().setCornerRadius(40);
    logInBtn->layer().setBorderWidth(0.5);
    logInBtn->layer().setBorderColor(tk::Color::rgb(221, 221, 221));
    logInBtn->setClipsToBounds(true);
    logInBtn->addTarget(this, &SetViewController::goToLogIn, tk::Control::TouchUpInside);

    labb = std::make_shared<tk::Label>(tk::Rect{left, 110, 80, 80});
    labb->setFont(tk::Font::systemFont(16));
    labb->setTextAlignment(tk::TextAlignment::Center);

    headView->addSubview(logInBtn);
    headView->addSubview(labb);
}

void SetViewController::configSetInfo()
{
    auto switchRow = [this](const char* title, const char* key) {
        auto info = std::make_shared<SettingInfo>();
        info->Title = title;
        info->accView = SettingInfo::AccessorySwitch;
        // A switch shows the stored value as it was when the rows were built.
        info->switchOPen = useDef->boolForKey(key);
        const std::string storedKey = key;
        // The key is copied into the closure, and the lifetime check comes before any use of this.
        info->eventBlock = [this, weak = lifetime(), storedKey](const SettingInfo::EventArgument& argument) {
            if (weak.expired())
                return;
            if (const auto* sender = std::get_if<tk::Switch*>(&argument))
                eventBy(*sender, storedKey);
        };
        return info;
    };
    auto actionRow = [this](const char* title, std::uint64_t accessory, void (SetViewController::*action)()) {
        auto info = std::make_shared<SettingInfo>();
        info->Title = title;
        info->accView = accessory;
        info->didSelectRowBlock = [this, weak = lifetime(), action] {
            if (!weak.expired())
                (this->*action)();
        };
        return info;
    };

    settingInfoMarr = {
        {switchRow("自动离线缓存", cacheKey), switchRow("大字号", bigKey)},
        {
            actionRow("为Tovrila网评分", SettingInfo::AccessoryDisclosure, &SetViewController::gotoAppStorePageRaisal),
            actionRow("推送设置", SettingInfo::AccessoryDisclosure, &SetViewController::sendNotifation),
            actionRow("我的收藏", SettingInfo::AccessoryDisclosure, &SetViewController::gotoCollectV),
            actionRow("问题反馈", SettingInfo::AccessoryDisclosure, &SetViewController::gotoFBV),
            actionRow("缓存清理", SettingInfo::AccessoryNone, &SetViewController::clearCacheRow),
            actionRow("退出登录", SettingInfo::AccessoryNone, &SetViewController::logoutButtonClick),
        },
    };
}

int SetViewController::numberOfSectionsInTableView(tk::TableView& /*tableView*/)
{
    return static_cast<int>(settingInfoMarr.size());
}

int SetViewController::numberOfRowsInSection(tk::TableView& /*tableView*/, int section)
{
    if (section < 0 || section >= static_cast<int>(settingInfoMarr.size()))
        return 0;
    return static_cast<int>(settingInfoMarr[static_cast<std::size_t>(section)].size());
}

double SetViewController::heightForHeaderInSection(tk::TableView& /*tableView*/, int section)
{
    // Section 0 sits right under the header; section 1 gets a 20-point gap.
    return section == 0 ? 0 : 20;
}

std::shared_ptr<tk::TableViewCell> SetViewController::cellForRowAtIndexPath(tk::TableView& table,
                                                                           const tk::IndexPath& indexPath)
{
    auto cell = SettingCell::cellForTable(table, this);
    if (auto* field = cell->describeTexField.get())
        field->setTextColor(tk::Color::darkGray());
    // at() throws on an index outside the rows instead of reading past them.
    cell->setSetInfo(settingInfoMarr.at(static_cast<std::size_t>(indexPath.section))
                         .at(static_cast<std::size_t>(indexPath.row)));
    return cell;
}

void SetViewController::didSelectRowAtIndexPath(tk::TableView& /*tableView*/, const tk::IndexPath& indexPath)
{
    // Only action rows act on selection; switch rows act through their switch's event.
    if (indexPath.section != 1)
        return;
    const auto& rows = settingInfoMarr.at(1);
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(rows.size()))
        return;
    // Keep the record alive through its closure.
    std::shared_ptr<SettingInfo> info = rows[static_cast<std::size_t>(indexPath.row)];
    if (info->didSelectRowBlock)
        info->didSelectRowBlock();
    // Every action row except feedback closes the drawer here as well.
    if (indexPath.row != FeedbackRow)
        closeDrawer();
}

void SetViewController::eventBy(tk::Switch* sender, const std::string& key)
{
    // The new value is the stored one flipped, not the switch's own state. If stored is true, the
    // switch is set off and false is stored; without a switch the flip is stored directly.
    const bool stored = useDef->boolForKey(key);
    if (sender)
        sender->setOn(!stored, false);
    useDef->setBool(sender ? sender->isOn() : !stored, key);
}

void SetViewController::goToLogIn()
{
    closeDrawer();
    // The name "SetViewController" makes LogInVC's backBtn reopen the drawer.
    controllerType = "SetViewController";
    auto login = std::make_shared<LogInVC>();
    login->setConTNUM(controllerType);
    if (AppDelegate* app = AppDelegate::shared())
        if (tk::Window* window = app->window())
            if (const auto& root = window->rootViewController())
                root->presentViewController(std::move(login), false);
}

std::string SetViewController::storeReviewURL()
{
    const tk::Settings& settings = tk::Settings::shared();
    // The review page is plain HTTP, whatever scheme the setting carries.
    const std::string host = hostOf(settings.storeReviewURL);
    // An empty host (no setting, or one starting with "://") gives "", which
    // gotoAppStorePageRaisal logs and skips.
    if (host.empty())
        return {};
    return "http://" + host + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=" + settings.appStoreId
        + "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8";
}

void SetViewController::gotoAppStorePageRaisal()
{
    const std::string url = storeReviewURL();
    if (url.empty()) {
        tk::log("no store address in the settings; the review page stays closed");
        return;
    }
    tk::Application::shared().openURL(url);
}

void SetViewController::sendNotifation() { pushOnMainStack(std::make_shared<PushViewController>()); }

void SetViewController::gotoCollectV() { pushOnMainStack(std::make_shared<CollectVC>()); }

void SetViewController::gotoFBV() { pushOnMainStack(std::make_shared<FeedBackController>()); }

void SetViewController::logoutButtonClick()
{
    // The stored profile and the label are cleared whether or not the kit was logged in; only the
    // message differs.
    UserDefaults->removeObjectForKey("name");
    UserDefaults->removeObjectForKey("icon");
    if (labb)
        labb->setText(loggedOutText);

    std::string message = "已登出";
    CommentKit& kit = CommentKit::shared();
    if (kit.isLoggedIn()) {
        kit.logout(nullptr);
        message = "登出成功";
    }
    auto alert = std::make_shared<tk::AlertView>("登出", message, nullptr, "确定");
    alert->setAlpha(0.6);
    alert->show();
}

void SetViewController::clearCacheRow()
{
    // The size is treated as megabytes, as the message shows: 512.5 gives "共清理缓存512.50M" and 2048
    // gives "清理缓存2.00G".
    const double size = getSize();
    std::string message;
    // Zero or less means nothing is cleared, and only the alert shows.
    if (size <= 0) {
        message = "没有缓存可清理!";
    } else {
        message = size < 1024 ? fmt::format("共清理缓存{:.2f}M", size) : fmt::format("清理缓存{:.2f}G", size / 1024);
        if (!clearTmpPics())
            message = clearFailedText; // the stores still hold what was to go

    }
    auto alert = std::make_shared<tk::AlertView>("", message, tk::WeakRef<tk::AlertViewDelegate>(this, lifetime()), "OK");
    alert->setAlpha(0.6);
    alert->show();
}

bool SetViewController::clearTmpPics()
{
    ImageLoader& images = ImageLoader::shared();
    // The image and URL caches are cleared first; their results do not count towards cleared.
    images.clearDisk();
    images.clearMemory();
    URLCache::shared().removeAllCachedResponses();

    tk::UserDefaults& store = tk::UserDefaults::standard();
    // The three switch values are read before every key is removed and are written back
    // afterwards, so the clear keeps them.
    const bool cache = store.boolForKey(cacheKey);
    const bool img = store.boolForKey(imgKey);
    const bool big = store.boolForKey(bigKey);

    bool cleared = true;
    const tk::Json keys = store.dictionaryRepresentation();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // The call comes before && so that every key is removed even after one removal fails.
        cleared = store.removeObjectForKey(it.key()) && cleared;
        store.synchronize();
    }

    // The same order applies here: each value is written back whatever the earlier results were.
    cleared = store.setBool(cache, cacheKey) && cleared;
    cleared = store.setBool(img, imgKey) && cleared;
    cleared = store.setBool(big, bigKey) && cleared;

    // delCacheByName runs first in the expression, so "showList" is deleted on every clear.
    return CacheManager::sharedManager().delCacheByName("showList") && cleared;
}

void SetViewController::closeDrawer()
{
    if (AppDelegate* app = AppDelegate::shared())
        if (LeftSlideViewController* menu = app->LeftSlideVC())
            menu->closeLeftView();
}

void SetViewController::pushOnMainStack(std::shared_ptr<tk::ViewController> screen)
{
    // The drawer is closed before the push, so the new screen shows over the main content.
    closeDrawer();
    if (AppDelegate* app = AppDelegate::shared())
        if (tk::NavigationController* nav = app->mainNavigationController())
            nav->pushViewController(std::move(screen), true);
}
