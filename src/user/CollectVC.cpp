/*
 * Shows the stored favourites newest first in a table, or an empty-state picture and label when
 * there are none. Each load copies the store's list into six parallel columns (title, detail,
 * comment count, cover, type, id), and the table's data source and delegate read them by row.
 * Deleting a row turns off the article's favourite flag in user defaults. It also removes every
 * row with that article id from the columns and the table, and asks the store to drop the
 * article's entries. The title bar gets a back button, which opens the side menu and pops the
 * screen, and an edit toggle.
 */
#include "common/BlueBar.h"
#include "user/CollectVC.h"

#include "app/AppDelegate.h"
#include "app/LeftSlideViewController.h"
#include "news/NewsCell.h"
#include "news/ScreenFactory.h"
#include "store/CacheManager.h"

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TableView.h"

namespace {

// Values per stored favourite; shorter entries are skipped when loading.
constexpr std::size_t entrySize = 6;

} // namespace

void CollectVC::viewDidLoad()
{
    useDef = &tk::UserDefaults::standard();
    ViewController::viewDidLoad();
    // Runs before the title bar is added, so a table made here is added first, and the bar, added
    // later, lies above it.
    prepareData();
    creatTitleV();
    creatNoNewsView();
}

void CollectVC::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Reloads each time the screen shows, so favourites starred or removed elsewhere are current.
    prepareData();
}

void CollectVC::didReceiveMemoryWarning() { ViewController::didReceiveMemoryWarning(); }

void CollectVC::prepareData()
{
    CacheData = tk::Json::array();
    // Emptied first because loadCache only appends; without this every row would repeat on each
    // appearance.
    for (auto* column : {&titleArr, &detailArr, &comCountArr, &CoverArr, &TypeArr, &IDArr})
        column->clear();
    loadCache();
}

void CollectVC::loadCache()
{
    CacheData = CacheManager::sharedManager().getCacheByName(collectListName);
    if (!CacheData.is_array())
        CacheData = tk::Json::array();
    // Walks from the end, so the newest favourite, stored last, becomes row 0: stored [A, B, C]
    // shows C, B, A.
    for (auto entry = CacheData.rbegin(); entry != CacheData.rend(); ++entry) {
        // Entries with more than six values are kept and their extra values ignored.
        if (!entry->is_array() || entry->size() < entrySize) {
            tk::log("favourites: skipped an entry that is not six values: " + entry->dump());
            continue;
        }
        titleArr.push_back((*entry)[0]);
        detailArr.push_back((*entry)[1]);
        comCountArr.push_back((*entry)[2]);
        CoverArr.push_back((*entry)[3]);
        TypeArr.push_back((*entry)[4]);
        IDArr.push_back((*entry)[5]);
    }
    creatUI();
}

void CollectVC::creatUI()
{
    const bool hasEntries = !titleArr.empty();
    if (collectImg)
        collectImg->setHidden(hasEntries);
    if (collectLabel)
        collectLabel->setHidden(hasEntries);
    // Once the table exists it is only shown or hidden and reloaded; it is built only the first
    // time there are entries.
    if (tableView) {
        tableView->setHidden(!hasEntries);
        tableView->reloadData();
        return;
    }
    // With no entries and no table yet, nothing is built and the empty-state views stand alone.
    if (!hasEntries)
        return;

    const tk::Size screen = tk::Screen::size();
    // Fills the screen below the 64-point top bar: on a 320 x 568 screen, a 320 x 504 frame at y
    // 64.
    tableView = std::make_shared<tk::TableView>(tk::Rect{0, 64, screen.width, screen.height - 64},
                                                tk::TableView::Style::Plain);
    tableView->setDataSource(tk::WeakRef<tk::TableViewDataSource>(this, lifetime()));
    tableView->setDelegate(tk::WeakRef<tk::TableViewDelegate>(this, lifetime()));
    // An empty footer ends the list without separator lines under the last row.
    tableView->setTableFooterView(std::make_shared<tk::View>());
    // Under the title bar once that is up.
    if (titleV && titleV->superview() == view().get())
        view()->insertSubviewBelow(tableView, titleV.get());
    else
        view()->addSubview(tableView);
}

void CollectVC::creatTitleV()
{
    const double W = tk::Screen::size().width;
    view()->addSubview(titleV);
    logo->setImage(tk::Image::named("tit_b"));
    setBtn->removeFromSuperview();

    backBtn_ = BlueBar::makeBackButton();
    backBtn_->addTarget(this, &CollectVC::colBack, tk::Control::TouchUpInside);
    view()->addSubview(backBtn_);

    editBtn_ = tk::Button::make(tk::Button::Type::Custom);
    // On a 320-wide screen the button spans x 270 to 314 and y 20 to 64.
    editBtn_->setFrame({W - 50, 20, 44, 44});
    // The shown title follows the selected state, which editCollect toggles together with isEdit.
    editBtn_->setTitle("编辑", tk::Control::Normal);
    editBtn_->setTitle("完成", tk::Control::Selected);
    editBtn_->titleLabel()->setFont(tk::Font::boldSystemFont(15));
    editBtn_->setTitleColor(tk::Color::white(), tk::Control::Normal);
    editBtn_->addTarget(this, &CollectVC::editCollect, tk::Control::TouchUpInside);
    view()->addSubview(editBtn_);

    isEdit = false;
}

void CollectVC::creatNoNewsView()
{
    const tk::Size screen = tk::Screen::size();
    const double W = screen.width;
    // The vertical position scales with screen height: 192 on a 568-high screen and about 225 on a
    // 667-high one.
    const double Y = screen.height * 192 / 568;

    collectImg = std::make_shared<tk::ImageView>(tk::Rect{(W - 183) / 2, Y, 183, 164});
    collectImg->setImage(tk::Image::named("collect"));
    view()->addSubview(collectImg);

    // Starts 144 points below the image's top, so it overlaps the image's last 20 points.
    collectLabel = std::make_shared<tk::Label>(tk::Rect{(W - 183) / 2, Y + 144, 183, 28});
    collectLabel->setText("点击五角星收藏吧!");
    collectLabel->setFont(tk::Font::systemFont(16));
    collectLabel->setTextAlignment(tk::TextAlignment::Center);
    view()->addSubview(collectLabel);
}

void CollectVC::colBack()
{
    if (auto* app = AppDelegate::shared())
        if (auto* menu = app->LeftSlideVC())
            menu->openLeftView();
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void CollectVC::editCollect(tk::Button* sender)
{
    isEdit = !isEdit;
    // A call without a sender updates the edit button itself.
    if (tk::Button* button = sender ? sender : editBtn_.get())
        button->setSelected(isEdit);
    if (tableView)
        tableView->setEditing(isEdit, true);
}

int CollectVC::numberOfSectionsInTableView(tk::TableView&) { return 1; }

// Any column gives the count, since all six are filled and erased together.
int CollectVC::numberOfRowsInSection(tk::TableView&, int) { return static_cast<int>(titleArr.size()); }

double CollectVC::heightForRowAtIndexPath(tk::TableView&, const tk::IndexPath&) { return NewsCell::rowHeight; }

std::shared_ptr<tk::TableViewCell> CollectVC::cellForRowAtIndexPath(tk::TableView& table,
                                                                    const tk::IndexPath& indexPath)
{
    std::shared_ptr<NewsCell> cell = NewsCell::cellForTable(table, this);
    const auto r = static_cast<std::size_t>(indexPath.row);
    if (r < titleArr.size()) {
        // Covers always load as URLs: the stored "rollpic_default" names no
        // picture, so such a row keeps the placeholder; "img" does not apply.
        NewsCell::Content content{titleArr[r], comCountArr[r], CoverArr[r], TypeArr[r]};
        NewsCell::fill(*cell, content, false, isWifi);
    }
    return cell;
}

void CollectVC::didSelectRowAtIndexPath(tk::TableView&, const tk::IndexPath& indexPath)
{
    const auto r = static_cast<std::size_t>(indexPath.row);
    if (r >= IDArr.size())
        return;
    // The six column values go in id-first order; a null result leaves this screen in place.
    auto detail = ScreenFactory::detailViewController(
        {IDArr[r], titleArr[r], detailArr[r], comCountArr[r], CoverArr[r], TypeArr[r]});
    if (!detail)
        return;
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::move(detail), true);
}

void CollectVC::commitEditingStyle(tk::TableView& table, tk::TableViewCell::EditingStyle style,
                                   const tk::IndexPath& indexPath)
{
    if (style != tk::TableViewCell::EditingStyle::Delete)
        return;
    const auto r = static_cast<std::size_t>(indexPath.row);
    if (r >= IDArr.size())
        return;

    // Rebuilds the entry in stored order; the store matches on its sixth value, the id.
    const tk::Json entry
        = tk::Json::array({titleArr[r], detailArr[r], comCountArr[r], CoverArr[r], TypeArr[r], IDArr[r]});
    // Ids compare as text, so a stored 42 and "42" name the same article, both in the flag key and
    // in the loop below.
    const std::string id = tk::toText(IDArr[r]);
    if (useDef)
        useDef->setBool(false, "isCollect-" + id);

    // The store drops every entry of the article, so every row of it goes too:
    // a row left behind would show a favourite that no longer is one.
    std::vector<tk::IndexPath> gone;
    // Walks backwards so that erasing index i never shifts the indices still to visit: ids [7, 3,
    // 7] erase index 2, then index 0.
    for (std::size_t i = IDArr.size(); i-- > 0;) {
        if (tk::toText(IDArr[i]) != id)
            continue;
        for (auto* column : {&titleArr, &detailArr, &comCountArr, &CoverArr, &TypeArr, &IDArr})
            column->erase(column->begin() + static_cast<std::ptrdiff_t>(i));
        gone.push_back(tk::IndexPath::forRow(static_cast<int>(i), indexPath.section));
    }
    // The columns are already shortened, so the table's row count agrees with the deletion.
    table.deleteRowsAtIndexPaths(gone, tk::TableView::RowAnimation::Left);

    // Called without a done handler, so the write's outcome is not awaited here.
    CacheManager::sharedManager().delCacheByName(collectListName, entry);
    // Redraws the remaining rows from the shifted columns.
    table.reloadData();

    // With no rows left, new empty-state views are built and added over the table.
    if (IDArr.empty())
        creatNoNewsView();
}
