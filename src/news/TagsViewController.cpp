/*
 * Shows the articles of one tag under a blue title bar with a back button, and pushes an article
 * screen for a tapped row. Loading clears the six columns and fills them either from the stored
 * copy, when checkNet() fails and the "cache" setting is on, or from the article list request for
 * the tag's key. An answer that reads as a list appends its records, builds the table and, with
 * caching on, rewrites the stored copy. Each load takes a new sequence number, so only the answer
 * of the latest load is used; an answer that is no list shows the error view.
 */
#include "common/BlueBar.h"
#include "news/TagsViewController.h"

#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "net/MyNetWorking.h"
#include "news/CachedList.h"
#include "news/ListAnswer.h"
#include "news/NewsCell.h"
#include "news/RecordValues.h"
#include "news/ScreenFactory.h"
#include "platform/HttpClient.h"
#include "store/AppKeys.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TableView.h"

#include <utility>

namespace {

constexpr const char* placeholder = "rollpic_default";
constexpr double barHeight = 64;

// Out-of-range reads give a shared JSON null instead of failing, so a column shorter than the
// title column shows or hands over null.
const tk::Json& at(const tk::Json& array, std::size_t index)
{
    static const tk::Json null;
    return index < array.size() ? array[index] : null;
}

} // namespace

TagsViewController::TagsViewController() = default;
TagsViewController::~TagsViewController() = default;

void TagsViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(tk::Color::white());
    creatTitleV();
    // The loading picture is added before any data arrives and is taken away by creatUI or by a
    // failed answer.
    if (loadingV)
        view()->addSubview(loadingV);
    prepareData();
}

void TagsViewController::didReceiveMemoryWarning()
{
    ViewController::didReceiveMemoryWarning();
}

void TagsViewController::creatTitleV()
{
    const double W = tk::Screen::size().width;
    _titleV = BlueBar::make(W);
    view()->addSubview(_titleV);

    _titleLab = BlueBar::addTitle(*_titleV, TagsName, {44, 33, W - 88, 18}, 20);

    _backBtn = BlueBar::makeBackButton();
    _backBtn->addTarget(static_cast<ViewController*>(this), &ViewController::back, tk::Control::TouchUpInside);
    _titleV->addSubview(_backBtn);
}

void TagsViewController::prepareData()
{
    // The columns must be empty before loadData, because an answer appends to them rather than
    // replacing them.
    for (auto* array : {&_titleArr, &_detailArr, &_comCountArr, &_typeArr, &_idArr, &_coverArr})
        *array = tk::Json::array();
    loadData();
}

void TagsViewController::loadData()
{
    useDef = &tk::UserDefaults::standard();
    // The stored copy is read only for keys that keepsStoredCopy allows, and must have
    // storedColumnCount columns to count.
    const std::optional<tk::Json> stored =
        keepsStoredCopy() ? CachedList::read(*useDef, Key, storedColumnCount, std::nullopt) : std::nullopt;
    // The sequence grows even when the stored copy is used, so an answer still in flight from an
    // earlier load is then dropped.
    const std::uint64_t sequence = ++loadSequence_;

    if (!checkNet() && useDef->boolForKey("cache") && stored) {
        // The stored order is title, detail, comment count, type, ID, cover; these six lines must
        // keep that order.
        _titleArr = (*stored)[0];
        _detailArr = (*stored)[1];
        _comCountArr = (*stored)[2];
        _typeArr = (*stored)[3];
        _idArr = (*stored)[4];
        _coverArr = (*stored)[5];
        creatUI();
        return;
    }

    // The screen stays alive until its answer is in, so that a list left
    // before it arrived is still stored.
    auto self = std::static_pointer_cast<TagsViewController>(shared_from_this());
    MyNetWorking::download(tk::Settings::shared().apiBase + "/open/article/list.json?tag=" +
                               HttpClient::percentEncode(Key),
                           {},
                           [self, sequence](std::optional<std::string>, std::optional<tk::Json> json,
                                            std::optional<HttpError>) { self->listLoaded(json, sequence); });
}

void TagsViewController::listLoaded(const std::optional<tk::Json>& json, std::uint64_t sequence)
{
    // A later loadData has overtaken this request, so its answer is ignored entirely.
    if (sequence != loadSequence_)
        return;
    const std::optional<ListAnswer> answer = ListAnswer::read(json);
    if (!answer) {
        showErrorView();
        removeLoadingPicture();
        return;
    }
    // With the "img" setting on and no Wi-Fi, every cover of this answer becomes the placeholder.
    const bool noPictures = store().boolForKey("img") && !isWifi;
    for (const auto& record : answer->records) {
        std::optional<tk::Json> id = RecordValues::identifier(record, "ID");
        // Skipping the record before any push keeps all six columns the same length.
        if (!id)
            continue;
        tk::Json cover = RecordValues::cover(record);
        _titleArr.push_back(RecordValues::text(record, "Title"));
        _detailArr.push_back(RecordValues::text(record, "Descript"));
        _comCountArr.push_back(RecordValues::count(record, "CommentsCount"));
        _typeArr.push_back(RecordValues::text(record, "Type"));
        _idArr.push_back(std::move(*id));
        // Null covers are stored as the placeholder's name, which cellForRowAtIndexPath then loads
        // unchanged.
        _coverArr.push_back(cover.is_null() || noPictures ? tk::Json(placeholder) : std::move(cover));
    }
    creatUI();
    // The same key test as in loadData, so a key that is never read is also never written.
    if (store().boolForKey("cache") && keepsStoredCopy())
        CachedList::write(store(), Key, columns(), std::nullopt);
}

void TagsViewController::creatUI()
{
    const tk::Size screen = tk::Screen::size();
    // Each call builds a new table that fills the screen below the 64-point bar.
    _tableView = std::make_shared<tk::TableView>(tk::Rect{0, barHeight, screen.width, screen.height - barHeight},
                                                 tk::TableView::Style::Plain);
    // Delegate and data source are passed as weak references tied to lifetime(), so the table does
    // not keep the screen alive.
    _tableView->setDelegate(tk::WeakRef<tk::TableViewDelegate>(this, lifetime()));
    _tableView->setDataSource(tk::WeakRef<tk::TableViewDataSource>(this, lifetime()));
    _tableView->setTableFooterView(std::make_shared<tk::View>());
    view()->addSubview(_tableView);
    removeLoadingPicture();
}

// ---------------------------------------------------------------------------
// Table

int TagsViewController::numberOfSectionsInTableView(tk::TableView& tableView)
{
    (void)tableView;
    return 1;
}

int TagsViewController::numberOfRowsInSection(tk::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // The title column sets the row count; the other columns are read through at().
    return static_cast<int>(_titleArr.size());
}

std::shared_ptr<tk::TableViewCell> TagsViewController::cellForRowAtIndexPath(tk::TableView& tableView,
                                                                             const tk::IndexPath& indexPath)
{
    std::shared_ptr<NewsCell> cell = NewsCell::cellForTable(tableView, this);
    // A plain empty cell stands in when NewsCell gives none, so the table always gets a cell.
    if (!cell)
        return std::make_shared<tk::TableViewCell>();
    const auto i = static_cast<std::size_t>(indexPath.row);
    // The cover entry always loads as given: a missing or switched-off
    // picture was stored as the placeholder's name when the list came.
    NewsCell::fill(*cell, {at(_titleArr, i), at(_comCountArr, i), at(_coverArr, i), at(_typeArr, i)}, false, true);
    return cell;
}

double TagsViewController::heightForRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath)
{
    (void)tableView;
    (void)indexPath;
    return NewsCell::rowHeight;
}

void TagsViewController::didSelectRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto i = static_cast<std::size_t>(indexPath.row);
    // A row without an ID opens nothing; the other five values may fall back to null through at().
    if (i >= _idArr.size())
        return;
    std::shared_ptr<tk::ViewController> detail = ScreenFactory::detailViewController(
        {_idArr[i], at(_titleArr, i), at(_detailArr, i), at(_comCountArr, i), at(_coverArr, i), at(_typeArr, i)});
    // A null screen from the factory means the tap does nothing.
    if (!detail)
        return;
    // Without a navigation controller the screen is built but never shown.
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::move(detail), true);
}

// ---------------------------------------------------------------------------
// Helpers

void TagsViewController::showErrorView()
{
    // Without an error view a failed answer leaves only the loading picture's removal.
    if (!errorView)
        return;
    const tk::Size screen = tk::Screen::size();
    // The error view covers everything below the 64-point bar.
    errorView->setFrame({0, barHeight, screen.width, screen.height - barHeight});
    view()->addSubview(errorView);
}

void TagsViewController::removeLoadingPicture()
{
    if (loadingV)
        loadingV->removeFromSuperview();
}

bool TagsViewController::keepsStoredCopy() const
{
    // Keys that AppKeys::isAppKey accepts are never read from or written to the store.
    return !AppKeys::isAppKey(Key);
}

tk::UserDefaults& TagsViewController::store()
{
    // useDef is set on first use, so store() works even before loadData has run.
    if (!useDef)
        useDef = &tk::UserDefaults::standard();
    return *useDef;
}
