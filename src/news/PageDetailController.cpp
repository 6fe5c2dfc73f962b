/*
 * Runs one channel page: a table of banner, tag and article rows fed from parallel JSON arrays,
 * filled first from copies stored in user defaults and then from the network. viewDidLoad builds
 * the list, resolves the channel key _ch from _mark, and prepareData clears and loads the three
 * kinds. Each request carries an Issue from beginLoad, and an answer is used only if isCurrent
 * accepts that Issue. Its replace flag, taken from headRef, decides whether the arrays are emptied
 * before the new records are appended. The pull-down and pull-up handlers set the flags and issue
 * the loads again, and every answer writes its arrays back to the store.
 */
#include "news/PageDetailController.h"

#include "common/Channel.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "net/MyNetWorking.h"
#include "net/myStat.h"
#include "news/CachedList.h"
#include "news/ChannelRows.h"
#include "news/ListAnswer.h"
#include "news/NewsCell.h"
#include "news/PXscrollRoundView.h"
#include "news/RecordValues.h"
#include "news/ScreenFactory.h"
#include "platform/ImageLoader.h"
#include "platform/RefreshFooter.h"
#include "platform/RefreshHeader.h"
#include "store/CacheManager.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Nib.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/TableView.h"

#include <string>
#include <utility>

namespace {

// Text of the tip label that theTipLab animates after a pull-down.
constexpr const char* tipText = "成功为您推荐9条内容";
constexpr const char* placeholder = "rollpic_default";
// At most this many records of a banner answer are taken.
constexpr std::size_t bannerRecords = 5;

// Column orders of the stored copies.
constexpr std::size_t listColumnCount = 6; // ID, Descript, Type, CommentsCount, Cover, Title
// The cover column indices are passed to CachedList with each read and write of their lists.
constexpr std::size_t listCoverColumn = 4;
constexpr std::size_t tagColumnCount = 4; // Name, Cover, ID, Key
constexpr std::size_t bannerColumnCount = 6; // Cover, Title, ID, CommentsCount, Descript, Type
constexpr std::size_t bannerCoverColumn = 0;

// Title colour for articles whose ID is in _indexArr.
const tk::Color readTitleColor = tk::Color::rgb(98, 98, 98);

double screenWidth()
{
    return tk::Screen::size().width;
}

double screenHeight()
{
    return tk::Screen::size().height;
}

void appendAll(tk::Json& to, const tk::Json& from)
{
    for (const auto& value : from)
        to.push_back(value);
}

// An index past the end yields one shared null Json rather than failing, so arrays of uneven
// length still give every row a value.
const tk::Json& at(const tk::Json& array, std::size_t index)
{
    static const tk::Json null;
    return index < array.size() ? array[index] : null;
}

// The title colour that the article row's resource gives.
tk::Color normalTitleColor()
{
    // Worked out once, from a loaded row cell. The row resource is registered first if it is
    // missing, and black is the fallback when no cell or title comes.
    static const tk::Color color = [] {
        if (!tk::Nib::hasFactory(NewsCell::resourceName))
            NewsCell::registerResource();
        auto cell = tk::Nib::loadFirst<NewsCell>(NewsCell::resourceName);
        auto* title = cell ? cell->Title.get() : nullptr;
        return title ? title->textColor() : tk::Color::black();
    }();
    return color;
}

} // namespace

PageDetailController::PageDetailController() = default;
PageDetailController::~PageDetailController() = default;

// ---------------------------------------------------------------------------
// Set-up and appearance

void PageDetailController::viewDidLoad()
{
    // The base set-up calls the virtual creatUI, so the page's own creatUI has already run once by
    // the time the next line calls it again. That is why creatUI removes the old views first.
    NewsViewController::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    // Start state: stored copies are read, the first pull-up reloads everything, and the first
    // appearance may start a pull-down.
    _cnt = 0;
    _isAddCache = true;
    _isLoad = true;
    _canRef = true;
    creatUI();
    creatTagsV();
    // A _mark outside 0..count-1 leaves _ch empty, and saveDataBy then stores nothing.
    _ch = _mark >= 0 && _mark < Channel::count ? Channel::at(static_cast<int>(_mark)).key : "";
    // This must follow _ch: every stored key and every request's channel parameter is built from
    // it.
    prepareData();
}

void PageDetailController::creatUI()
{
    for (auto* old : {static_cast<tk::View*>(_tableView.get()), static_cast<tk::View*>(_tipLab.get()),
                      static_cast<tk::View*>(_goTopBtn.get()), backv.get()})
        if (old)
            old->removeFromSuperview();

    const double W = screenWidth();
    const double H = screenHeight();

    // The list starts 76 points down; viewWillAppear and scrolling later move it to 96 or 46.
    _tableView = std::make_shared<tk::TableView>(tk::Rect{0, 76, W, H - 76}, tk::TableView::Style::Plain);
    _tableView->setDataSource(tk::WeakRef<tk::TableViewDataSource>(this, lifetime()));
    _tableView->setDelegate(tk::WeakRef<tk::TableViewDelegate>(this, lifetime()));
    _tableView->setTableFooterView(std::make_shared<tk::View>());
    // Pulling down calls headerRefresh, and pulling up calls footerRefresh.
    header_ = std::make_shared<RefreshHeader>();
    header_->setRefreshingTarget(this, &PageDetailController::headerRefresh);
    _tableView->addSubview(header_);
    footer_ = std::make_shared<RefreshFooter>();
    footer_->setRefreshingTarget(this, &PageDetailController::footerRefresh);
    _tableView->addSubview(footer_);

    // Starts hidden at y 46; only theTipLab shows it.
    _tipLab = std::make_shared<tk::Label>(tk::Rect{0, 46, W, 30});
    _tipLab->setHidden(true);
    _tipLab->setText(tipText);
    _tipLab->setTextAlignment(tk::TextAlignment::Center);
    _tipLab->setFont(tk::Font::systemFont(13));
    _tipLab->setTextColor(tk::Color::black());
    _tipLab->setBackgroundColor(tk::Color::white());
    _tipLab->setAlpha(0.9);

    _goTopBtn = tk::Button::make(tk::Button::Type::Custom);
    // The button is parked at y H, just off the bottom of the screen. scrollViewDidScroll raises
    // it to H - 50 once the list is scrolled past 200 points.
    _goTopBtn->setFrame({W - 50, H, 40, 40});
    _goTopBtn->layer().setCornerRadius(20);
    _goTopBtn->layer().setBorderWidth(1.5);
    _goTopBtn->layer().setBorderColor(tk::Color::gray());
    _goTopBtn->setBackgroundColor(tk::Color::white());
    _goTopBtn->setAlpha(0.9);
    _goTopBtn->setImage(tk::Image::named("top"), tk::Control::Normal);
    _goTopBtn->setContentEdgeInsets({7, 7, 7, 7});
    _goTopBtn->addTarget(this, &PageDetailController::goTop, tk::Control::TouchUpInside);

    // The banner's caption strip lies on the carousel; the old strip goes
    // with the old views, so a rebuilt page never shows two.
    backv = std::make_shared<tk::View>(tk::Rect{0, H * 185 / 568 - 22, W, 22});
    backv->setBackgroundColor(tk::Color::white(0, 0.5));

    // backv is not added here; creatScrollV places it on the carousel.
    view()->addSubview(_tableView);
    view()->addSubview(_tipLab);
    view()->addSubview(_goTopBtn);
}

void PageDetailController::viewWillAppear(bool animated)
{
    (void)animated;
    // Start of the visit that viewWillDisappear turns into dateCount.
    startDate = tk::RunLoop::main().unixTime();
    _tableView->setFrame({0, 96, screenWidth(), screenHeight() - 96});
    // IDs of articles already read. A missing or non-array cache gives an empty list, and then
    // every title uses the normal colour.
    tk::Json readList = CacheManager::sharedManager().getCacheByName("showList");
    _indexArr = readList.is_array() ? std::move(readList) : tk::Json::array();
    reloadTable();
    // _canRef is cleared once the pull-down is scheduled, so only the first appearance with a
    // network refreshes by itself.
    if (_canRef && checkNet()) {
        // The strong capture keeps the page alive through the half-second delay.
        auto self = std::static_pointer_cast<PageDetailController>(shared_from_this());
        tk::RunLoop::main().after(0.5, [self] { self->goRefresh(); });
        _canRef = false;
    }
    if (_roundView)
        _roundView->shouldAutoShow(true);
}

void PageDetailController::viewWillDisappear(bool animated)
{
    (void)animated;
    const double now = tk::RunLoop::main().unixTime();
    // With no recorded start, the visit counts as 0.
    dateCount = startDate ? myStat::componentsFromDate(*startDate, now) : 0;
    // Every visit counter is saved with the same dateCount.
    for (int index = 0; index < VisitCounter::count; ++index)
        saveDataBy(index);
}

void PageDetailController::viewDidDisappear(bool animated)
{
    (void)animated;
    if (_roundView)
        _roundView->shouldAutoShow(false);
}

void PageDetailController::didReceiveMemoryWarning()
{
    NewsViewController::didReceiveMemoryWarning();
}

// ---------------------------------------------------------------------------
// The tip, the go-top button and the list's frame

void PageDetailController::theTipLab()
{
    // Runs only while the tip is hidden, so a call made during the animation does nothing.
    if (!_tipLab || !_tipLab->isHidden())
        return;
    auto tip = _tipLab;
    auto weak = std::weak_ptr<tk::ViewController>(shared_from_this());
    // The list's top is read each time it is needed, because a drag can move it between 46 and 96
    // mid-animation. A page that is gone gives 96.
    auto listTop = [weak] {
        auto self = std::static_pointer_cast<PageDetailController>(weak.lock());
        return self && self->_tableView ? self->_tableView->frame().y() : 96.0;
    };
    const double W = screenWidth();
    const double y = listTop();
    // For one second the tip drops to the list's top and the header stops refreshing. Then, over
    // 1.2 s, it slides to 32 points above the list's top and hides: with the list at 96, it moves
    // from y 96 to y 64.
    tk::Animation::animate(
        1.0,
        [&] {
            tip->setHidden(false);
            tip->setFrame({0, y, W, 31});
            if (header_)
                header_->endRefreshing();
        },
        [tip, listTop, W](bool) {
            const double top = listTop();
            tk::Animation::animate(
                1.2, [&] { tip->setFrame({0, top - 32, W, 30}); }, [tip](bool) { tip->setHidden(true); });
        });
}

void PageDetailController::goTop()
{
    if (_tableView)
        _tableView->setContentOffset({0, 0}, true);
}

void PageDetailController::scrollViewDidScroll(tk::ScrollView& scrollView)
{
    // Only the table's own scrolling moves the button and the list.
    if (&scrollView != _tableView.get())
        return;
    const double W = screenWidth();
    const double H = screenHeight();
    const bool showGoTop = scrollView.contentOffset().y > 200;
    auto button = _goTopBtn;
    tk::Animation::animate(0.2, [&] { button->setFrame({W - 50, showGoTop ? H - 50 : H, 40, 40}); });

    // The drag's vertical translation: an upward drag (negative) hides the tip and raises the list
    // to 46, and a downward drag lowers it back to 96. A translation of zero changes nothing.
    const double t = scrollView.panGestureRecognizer()->translationInView(view().get()).y;
    auto table = _tableView;
    if (t < 0) {
        _tipLab->setHidden(true);
        tk::Animation::animate(0.2, [&] { table->setFrame({0, 46, W, H - 46}); });
    } else if (t > 0) {
        tk::Animation::animate(0.2, [&] { table->setFrame({0, 96, W, H - 96}); });
    }
}

// ---------------------------------------------------------------------------
// Loading

void PageDetailController::prepareData()
{
    // Each kind is emptied and then loaded. The loaders take the loading picture down once their
    // data is in.
    removeScrData();
    loadScrollVData();
    if (loadingV)
        view()->addSubview(loadingV);
    _dict.clear();
    removeListData();
    loadData();
    _tagsDict.clear();
    removerTagsData();
    loadTagsData();
}

PageDetailController::Issue PageDetailController::beginLoad(Kind kind)
{
    // Bumps the kind's sequence and records headRef as the answer's replace flag. Loaders that use
    // a stored copy call it too, so any answer still in flight for that kind stops being current.
    return {++loadSequence_[kind], headRef};
}

void PageDetailController::request(const std::string& url, const HttpClient::Params& params, Kind kind,
                                   void (PageDetailController::*answer)(std::optional<tk::Json>, Issue))
{
    const Issue issue = beginLoad(kind);
    // Only a weak reference is held: the answer of a page that is gone is dropped. Otherwise the
    // member `answer` gets the JSON with the Issue taken before the request went out.
    auto weak = std::weak_ptr<tk::ViewController>(shared_from_this());
    MyNetWorking::download(url, params,
                           [weak, issue, answer](std::optional<std::string>, std::optional<tk::Json> json,
                                                 std::optional<HttpError>) {
                               auto self = std::static_pointer_cast<PageDetailController>(weak.lock());
                               if (self)
                                   (self.get()->*answer)(std::move(json), issue);
                           });
}

void PageDetailController::loadScrollVData()
{
    useDef = &tk::UserDefaults::standard();
    const bool online = checkNet();
    // Stored copies are shown only at the page's start; a pull's loads do
    // not read them.
    std::optional<tk::Json> stored =
        _isAddCache ? CachedList::read(store(), bannerKey(), bannerColumnCount, bannerCoverColumn) : std::nullopt;
    // The stored columns come back in the order storeBanner writes them: Cover, Title, ID,
    // CommentsCount, Descript, Type.
    if (stored) {
        beginLoad(Banner);
        appendAll(_scrArr_Cover, (*stored)[0]);
        appendAll(_scrArr_Title, (*stored)[1]);
        appendAll(_scrArr_ID, (*stored)[2]);
        appendAll(_scrArr_comCount, (*stored)[3]);
        appendAll(_scrArr_detail, (*stored)[4]);
        appendAll(_scrArr_type, (*stored)[5]);
        creatScrollV();
        removeLoadingPicture();
        reloadTable();
        return;
    }
    // Offline with no stored copy, nothing is requested, but bumping the sequence still makes an
    // earlier banner answer stale.
    if (!online) {
        beginLoad(Banner);
        return;
    }
    // Channel 0 takes its banner from the configuration file; the other channels take up to five
    // records of the article list of type hprec.
    if (_mark == 0) {
        request(tk::Settings::shared().configBase + "/open/qm.newsapp.data.config.json", {}, Banner,
                &PageDetailController::hotBannerConfigLoaded);
        removeLoadingPicture();
    } else {
        request(apiURL("/open/article/list.json?type=hprec&pagesize=5&ch=" + _ch), {}, Banner,
                &PageDetailController::bannerPageLoaded);
    }
}

void PageDetailController::loadData()
{
    useDef = &tk::UserDefaults::standard();
    checkNet();
    // `_listArr` only matters to the first pull-up after a start from the
    // stored list, and every load after the start is a pull's: the stored
    // copy is read at the start alone.
    std::optional<tk::Json> stored =
        _isAddCache ? CachedList::read(store(), "list_" + _ch, listColumnCount, listCoverColumn) : std::nullopt;
    _listArr = stored ? std::move(*stored) : tk::Json::array();
    // A stored copy fills the six arrays in column order, and no request goes out.
    if (!_listArr.empty()) {
        beginLoad(Articles);
        appendAll(_idArr, _listArr[0]);
        appendAll(_detailArr, _listArr[1]);
        appendAll(_typeArr, _listArr[2]);
        appendAll(_comCountArr, _listArr[3]);
        appendAll(_coverArr, _listArr[4]);
        appendAll(_titleArr, _listArr[5]);
        removeLoadingPicture();
        return;
    }
    // _dict carries previd on pulls that continue from _lastID; when it is empty, the list starts
    // from its top.
    request(apiURL("/open/article/list.json?pagesize=9&ch=" + _ch), _dict, Articles,
            &PageDetailController::listPageLoaded);
}

void PageDetailController::loadTagsData()
{
    useDef = &tk::UserDefaults::standard();
    checkNet();
    // Tag lists are stored without a cover column.
    std::optional<tk::Json> stored =
        _isAddCache ? CachedList::read(store(), "tags_" + _ch, tagColumnCount, std::nullopt) : std::nullopt;
    if (stored) {
        beginLoad(Tags);
        appendAll(_tagsName, (*stored)[0]);
        appendAll(_tagsCover, (*stored)[1]);
        appendAll(_tagsID, (*stored)[2]);
        appendAll(_tagsKey, (*stored)[3]);
        removeLoadingPicture();
        reloadTable();
        return;
    }
    // _tagsDict carries previd only on a continuing pull-up.
    request(apiURL("/open/article/tag/list.json?&pagesize=1"), _tagsDict, Tags,
            &PageDetailController::tagPageLoaded);
}

void PageDetailController::removeListData()
{
    for (auto* array : {&_idArr, &_detailArr, &_typeArr, &_comCountArr, &_coverArr, &_titleArr})
        *array = tk::Json::array();
}

void PageDetailController::removerTagsData()
{
    for (auto* array : {&_tagsName, &_tagsCover, &_tagsID, &_tagsKey})
        *array = tk::Json::array();
}

void PageDetailController::removeScrData()
{
    for (auto* array : {&_scrArr_ID, &_scrArr_Cover, &_scrArr_Title, &_scrArr_comCount, &_scrArr_detail, &_scrArr_type})
        *array = tk::Json::array();
}

void PageDetailController::listPageLoaded(std::optional<tk::Json> json, Issue issue)
{
    // A stale answer, superseded by a later load of the articles, is dropped.
    if (!isCurrent(Articles, issue))
        return;
    std::optional<ListAnswer> answer = ListAnswer::read(json);
    // On an unreadable answer, the page shows an alert and the error view, and takes the loading
    // picture down.
    if (!answer) {
        showAlert("网络不给力");
        showErrorView();
        removeLoadingPicture();
        return;
    }
    // Answers to a pull-down (headRef true when issued) replace the list; all others append to it.
    if (issue.replace)
        removeListData();
    for (const auto& record : answer->records) {
        // A record with no ID is skipped entirely, so the six arrays keep equal length.
        std::optional<tk::Json> id = RecordValues::identifier(record, "ID");
        if (!id)
            continue;
        _idArr.push_back(std::move(*id));
        _detailArr.push_back(RecordValues::text(record, "Descript"));
        _typeArr.push_back(RecordValues::text(record, "Type"));
        _comCountArr.push_back(RecordValues::count(record, "CommentsCount"));
        _titleArr.push_back(RecordValues::text(record, "Title"));
        _coverArr.push_back(RecordValues::cover(record));
    }
    // Kept for the previd of later pulls.
    _lastID = answer->lastid;
    reloadTable();
    // The list is what the loading picture stands in for: once it is in, the
    // picture goes. (Left up, it would hide a filled page until the first
    // pull-down's banner step took it away.)
    removeLoadingPicture();
    // The whole list built so far is stored, so the next start shows every row loaded up to now.
    CachedList::write(store(), "list_" + _ch,
                      tk::Json::array({_idArr, _detailArr, _typeArr, _comCountArr, _coverArr, _titleArr}),
                      listCoverColumn);
}

void PageDetailController::tagPageLoaded(std::optional<tk::Json> json, Issue issue)
{
    if (!isCurrent(Tags, issue))
        return;
    std::optional<ListAnswer> answer = ListAnswer::read(json, "Key");
    if (!answer) {
        showErrorView();
        removeLoadingPicture();
        return;
    }
    if (issue.replace)
        removerTagsData();
    // With the "img" setting on and no Wi-Fi, every tag shows the placeholder; so does a tag with
    // no cover.
    const bool noPictures = store().boolForKey("img") && !isWifi;
    for (const auto& record : answer->records) {
        // Tags are keyed on Key. A record without one is skipped, keeping the four arrays
        // parallel.
        std::optional<tk::Json> key = RecordValues::identifier(record, "Key");
        if (!key)
            continue;
        tk::Json cover = RecordValues::cover(record);
        _tagsName.push_back(RecordValues::text(record, "Name"));
        _tagsID.push_back(RecordValues::text(record, "ID"));
        _tagsKey.push_back(std::move(*key));
        _tagsCover.push_back(cover.is_null() || noPictures ? tk::Json(placeholder) : std::move(cover));
    }
    _tagsLastID = answer->lastid;
    reloadTable();
    CachedList::write(store(), "tags_" + _ch, tk::Json::array({_tagsName, _tagsCover, _tagsID, _tagsKey}),
                      std::nullopt);
}

void PageDetailController::appendBannerRecord(const tk::Json& record)
{
    // A record with no ID adds nothing, so the six banner arrays keep equal length.
    std::optional<tk::Json> id = RecordValues::identifier(record, "ID");
    if (!id)
        return;
    _scrArr_ID.push_back(std::move(*id));
    _scrArr_Title.push_back(RecordValues::text(record, "Title"));
    _scrArr_comCount.push_back(RecordValues::count(record, "CommentsCount"));
    _scrArr_detail.push_back(RecordValues::text(record, "Descript"));
    _scrArr_Cover.push_back(RecordValues::cover(record));
    _scrArr_type.push_back(RecordValues::text(record, "Type"));
}

void PageDetailController::storeBanner()
{
    // Written in the column order that loadScrollVData reads back.
    CachedList::write(store(), bannerKey(),
                      tk::Json::array({_scrArr_Cover, _scrArr_Title, _scrArr_ID, _scrArr_comCount, _scrArr_detail,
                                       _scrArr_type}),
                      bannerCoverColumn);
}

void PageDetailController::bannerPageLoaded(std::optional<tk::Json> json, Issue issue)
{
    if (!isCurrent(Banner, issue))
        return;
    std::optional<ListAnswer> answer = ListAnswer::read(json);
    if (!answer) {
        showErrorView();
        removeLoadingPicture();
        return;
    }
    if (issue.replace)
        removeScrData();
    // Only the first five records count, and the carousel shows the first of them.
    for (std::size_t i = 0; i < answer->records.size() && i < bannerRecords; ++i)
        appendBannerRecord(answer->records[i]);
    creatScrollV();
    reloadTable();
    storeBanner();
    removeLoadingPicture();
}

void PageDetailController::hotBannerConfigLoaded(std::optional<tk::Json> json, Issue issue)
{
    if (!isCurrent(Banner, issue))
        return;
    // A configuration that holds no usable banner leaves the one on show.
    const tk::Json* config = json ? tk::member(*json, "virorizeveze") : nullptr;
    const tk::Json* data = config ? tk::member(*config, "data") : nullptr;
    if (!data || !data->is_array() || data->empty())
        return;
    // Only the first record of the configuration's data is used.
    const tk::Json& record = data->front();
    if (!record.is_object() || !RecordValues::identifier(record, "ID")) {
        tk::log("the configuration's banner record is unusable; the banner stays");
        return;
    }
    if (issue.replace)
        removeScrData();
    appendBannerRecord(record);
    creatScrollV();
    reloadTable();
    storeBanner();
}

void PageDetailController::headerRefresh()
{
    // Runs only when online and while the tip is hidden, so it does not start while the previous
    // pull-down's tip is still animating.
    if (checkNet() && _tipLab && _tipLab->isHidden()) {
        _isAddCache = false;
        headRef = true;
        _isLoad = false;
        // _cnt counts pull-downs in a cycle. The first after a start finds _cnt 0, resets it to 1
        // and sends no previd. Pulls two to ten each step _cnt up and send previd from _lastID.
        // The pull that finds _cnt at 10, or any pull with no _lastID, starts over at 1 without
        // previd.
        if (_lastID != 0 && _cnt >= 1 && _cnt <= 9) {
            ++_cnt;
            _dict = {{"previd", std::to_string(_lastID)}};
        } else {
            _cnt = 1;
            _dict.clear();
        }
        _tagsDict.clear();
        loadScrollVData();
        loadTagsData();
        loadData();
        theTipLab();
    }
    if (errorView)
        errorView->removeFromSuperview();
    // The header is ended here as well as in theTipLab, so it also stops when no load was started.
    if (header_)
        header_->endRefreshing();
}

void PageDetailController::footerRefresh()
{
    if (checkNet()) {
        _isAddCache = false;
        headRef = false;
        // The first pull-up after a start from the stored list (_isLoad still true) drops the
        // stored rows and loads all three kinds fresh. Because headRef is false, those answers
        // append to the emptied arrays. Every other pull-up continues the list and the tags from
        // their last IDs.
        if (_isLoad && !_listArr.empty()) {
            removeScrData();
            removeListData();
            removerTagsData();
            // The rows go with the lists until the answers fill them again.
            reloadTable();
            _dict.clear();
            _tagsDict.clear();
            loadScrollVData();
            loadData();
            loadTagsData();
        } else {
            _dict = {{"previd", std::to_string(_lastID)}};
            _tagsDict = {{"previd", std::to_string(_tagsLastID)}};
            loadData();
            loadTagsData();
        }
        // Cleared so that only that first pull-up reloads; headerRefresh clears it too.
        _isLoad = false;
    }
    if (footer_)
        footer_->endRefreshing();
}

void PageDetailController::goRefresh()
{
    // The header's refreshing target is headerRefresh, set in creatUI.
    if (header_)
        header_->beginRefreshing();
}

void PageDetailController::creatScrollV()
{
    const double W = screenWidth();
    const double H = screenHeight();
    // The carousel is made once. Its height, W * 9 / 16 + 22, matches the banner row's height.
    if (!_roundView) {
        _roundView = std::make_shared<PXscrollRoundView>(tk::Rect{0, 0, W, W * 9 / 16 + 22});
        _roundView->setDelegate(tk::WeakRef<PXscrollRoundDelegate>(this, lifetime()));
    }
    auto imageView = std::make_shared<tk::ImageView>(tk::Rect{0, 0, W, H * 185 / 568});
    imageView->setImage(tk::Image::named(placeholder));
    // The old title and page are taken off first, so a rebuilt banner shows one of each.
    if (titleLab)
        titleLab->removeFromSuperview();
    if (TBview)
        TBview->removeFromSuperview();
    titleLab = std::make_shared<tk::Label>(tk::Rect{10, H * 185 / 568 - 22, W - 15, 22});
    titleLab->setTextColor(tk::Color::white());
    titleLab->setFont(tk::Font::systemFont(16));
    titleLab->setTextAlignment(tk::TextAlignment::Left);
    // Only the first banner record is shown, on a single carousel page.
    if (!_scrArr_ID.empty()) {
        // A null cover starts no load, so the placeholder stays.
        if (_scrArr_Cover[0].is_string())
            ImageLoader::shared().setImageWithURL(*imageView, _scrArr_Cover[0]);
        titleLab->setText(tk::toText(_scrArr_Title[0]));
    }
    TBview = std::make_shared<tk::View>(tk::Rect{0, 0, W, W * 9 / 16});
    TBview->setBackgroundColor(tk::Color::white());
    if (backv)
        _roundView->addSubview(backv);
    _roundView->addSubview(titleLab);
    TBview->addSubview(imageView);
    // A one-page list resets the carousel to page 0, and that page fills all three slots.
    _roundView->setImageViewArr(PXscrollRoundView::Pages{TBview});
    _roundView->shouldAutoShow(false);
}

void PageDetailController::creatTagsV()
{
    const double W = screenWidth();
    const double H = screenHeight();
    // A single tag view and image view are made here and shared by every tag row.
    _tagsBackV = std::make_shared<tk::View>(tk::Rect{0, 0, W, H * 130 / 568});
    _tagsImv = std::make_shared<tk::ImageView>(tk::Rect{10, 10, W - 20, H * 110 / 568});
    _tagsBackV->addSubview(_tagsImv);
}

// ---------------------------------------------------------------------------
// Visit counters

void PageDetailController::saveDataBy(int index)
{
    // Without a channel key there is nothing to store under.
    if (_ch.empty())
        return;
    VisitCounter::save(store(), _ch, index, dateCount);
}

std::array<std::string, VisitCounter::count> PageDetailController::getNameToSave() const
{
    return VisitCounter::keys(_ch);
}

// ---------------------------------------------------------------------------
// Table

int PageDetailController::numberOfRowsInSection(tk::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // ChannelRows works out the row count, banner and tag rows included, from the number of
    // articles.
    return static_cast<int>(ChannelRows::count(_idArr.size()));
}

std::shared_ptr<tk::TableViewCell> PageDetailController::cellForRowAtIndexPath(tk::TableView& tableView,
                                                                               const tk::IndexPath& indexPath)
{
    const ChannelRows::Row row = ChannelRows::at(static_cast<std::size_t>(indexPath.row));
    switch (row.kind) {
    case ChannelRows::Kind::Banner: {
        // A new cell is made each time, holding the one carousel.
        auto cell = std::make_shared<tk::TableViewCell>();
        auto background = std::make_shared<tk::ImageView>(tk::Image::named(placeholder));
        cell->setBackgroundView(background);
        if (_roundView)
            cell->contentView()->addSubview(_roundView);
        return cell;
    }
    case ChannelRows::Kind::Tag: {
        auto cell = tableView.dequeueReusableCellWithIdentifier("aa");
        if (!cell)
            cell = std::make_shared<tk::TableViewCell>(tk::TableViewCell::Style::Default, "aa");
        cell->setSelectionStyle(tk::TableViewCell::SelectionStyle::None);
        // A tag row whose tag has not arrived yet cancels any load on the shared image view and
        // shows the placeholder.
        if (row.index < _tagsCover.size()) {
            ImageLoader::shared().setImageWithURL(*_tagsImv, _tagsCover[row.index], placeholder);
        } else {
            // Its tag has not come yet.
            ImageLoader::shared().cancelLoad(*_tagsImv);
            _tagsImv->setImage(tk::Image::named(placeholder));
        }
        cell->contentView()->addSubview(_tagsBackV);
        return cell;
    }
    case ChannelRows::Kind::Article:
        break;
    }
    // With no row cell available, an empty plain cell is returned.
    std::shared_ptr<NewsCell> cell = NewsCell::cellForTable(tableView, this);
    if (!cell)
        return std::make_shared<tk::TableViewCell>();
    const std::size_t a = row.index;
    // A missing column value comes through at() as null.
    NewsCell::Content content{at(_titleArr, a), at(_comCountArr, a), at(_coverArr, a), at(_typeArr, a)};
    NewsCell::fill(*cell, content, store().boolForKey("img"), isWifi);
    if (auto* title = cell->Title.get()) {
        bool read = false;
        // The row counts as read when any stored ID equals its article's ID.
        for (const auto& id : _indexArr)
            read = read || (a < _idArr.size() && id == _idArr[a]);
        title->setTextColor(read ? readTitleColor : normalTitleColor());
    }
    return cell;
}

double PageDetailController::heightForRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath)
{
    (void)tableView;
    const double W = screenWidth();
    const double H = screenHeight();
    switch (ChannelRows::at(static_cast<std::size_t>(indexPath.row)).kind) {
    case ChannelRows::Kind::Banner:
        // Must match the carousel's height set in creatScrollV.
        return W * 9 / 16 + 22;
    case ChannelRows::Kind::Tag:
        return H * 130 / 568;
    case ChannelRows::Kind::Article:
        break;
    }
    return NewsCell::rowHeight;
}

void PageDetailController::didSelectRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath)
{
    (void)tableView;
    const ChannelRows::Row row = ChannelRows::at(static_cast<std::size_t>(indexPath.row));
    const std::size_t i = row.index;
    // Rows whose data has not arrived do nothing when tapped.
    if (row.kind == ChannelRows::Kind::Tag && i < _tagsKey.size()) {
        pushScreen(ScreenFactory::tagsViewController({_tagsKey[i], at(_tagsName, i)}));
    } else if (row.kind == ChannelRows::Kind::Article && i < _idArr.size()) {
        pushScreen(ScreenFactory::detailViewController(
            {_idArr[i], at(_titleArr, i), at(_detailArr, i), at(_comCountArr, i), at(_coverArr, i), at(_typeArr, i)}));
    }
}

void PageDetailController::didClickPage(PXscrollRoundView& view, long index)
{
    (void)view;
    // The carousel numbers its pages from 1, so page 1 opens banner record 0.
    const long i = index - 1;
    if (i < 0 || static_cast<std::size_t>(i) >= _scrArr_ID.size())
        return;
    const auto r = static_cast<std::size_t>(i);
    pushScreen(ScreenFactory::detailViewController({_scrArr_ID[r], at(_scrArr_Title, r), at(_scrArr_detail, r),
                                                    at(_scrArr_comCount, r), at(_scrArr_Cover, r),
                                                    at(_scrArr_type, r)}));
}

// ---------------------------------------------------------------------------
// Helpers

void PageDetailController::pushScreen(std::shared_ptr<tk::ViewController> screen)
{
    // A null screen, or a page with no navigation controller, pushes nothing.
    if (!screen)
        return;
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::move(screen), true);
}

void PageDetailController::showErrorView()
{
    if (errorView)
        view()->addSubview(errorView);
}

void PageDetailController::removeLoadingPicture()
{
    if (loadingV)
        loadingV->removeFromSuperview();
}

void PageDetailController::reloadTable()
{
    if (_tableView)
        _tableView->reloadData();
}

tk::UserDefaults& PageDetailController::store()
{
    // With no defaults set yet, the standard ones are used.
    if (!useDef)
        useDef = &tk::UserDefaults::standard();
    return *useDef;
}

std::string PageDetailController::apiURL(const std::string& path) const
{
    return tk::Settings::shared().apiBase + path;
}

std::string PageDetailController::bannerKey() const
{
    // Channel 0's configuration banner is stored under a different prefix from the other channels'
    // banners: with _mark 0 and _ch "x", the key is "scrr_x".
    return (_mark == 0 ? "scrr_" : "scr_") + _ch;
}

