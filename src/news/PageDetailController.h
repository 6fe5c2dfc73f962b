#pragma once

#include "foundation/Json.h"
#include "net/VisitCounter.h"
#include "news/NewsViewController.h"
#include "news/PXscrollRoundDelegate.h"
#include "platform/HttpClient.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tk {
class Button;
class ImageView;
class Label;
class TableView;
class View;
} // namespace tk

class PXscrollRoundView;
class RefreshFooter;
class RefreshHeader;

// The page of one channel: its articles as a table (a banner row, article
// rows, a tag row after every nine articles) under the home screen's header,
// with a pull-to-refresh header and a load-more footer.
//
// Loading and paging:
//  - At set-up each of the three lists (banner, articles, tags) is shown from
//    its stored copy when there is one, else requested. Stored copies are read
//    only until the first accepted pull.
//  - A pull-down requests the banner, the first tag and an article page, in
//    that order, and replaces the lists with the answers. The first pull-down
//    (and every tenth after it) loads the newest page, the nine after it each
//    the page after the list's cursor. It is refused while the tip shows and
//    offline.
//  - A pull-up appends the next article page and the next tag. The first
//    pull-up after a start from a stored article list reloads all three lists
//    from the newest instead.
//  - Whether an answer replaces or appends is decided when its request goes
//    out. Requests are never cancelled, but only the latest request of each
//    kind counts: an answer that a later load of its kind has overtaken is
//    dropped, so a slow pull-down can never land on a newer list.
//  - Every accepted answer rewrites its stored copy whole ("list_%@",
//    "tags_%@", "scr_%@", "scrr_%@"). An answer that is no list (a failed
//    request, or a body of another shape) changes nothing: a failed article
//    page says "网络不给力" and shows the error view, a failed tag or banner
//    of channels 1..5 shows the error view alone, and a failed or malformed
//    configuration answer keeps the "hot" banner it had.
//
// The screen side: the tip "成功为您推荐9条内容" after each accepted pull-down,
// the go-top button once the list has scrolled past 200 points, the list
// sliding up under the header while the finger moves up and back down while
// it moves down, one automatic pull-down 0.5 s after the first appearance with
// network (once per set-up), and the visit counters of the channel grown each
// time the page leaves the screen.
//
// A tapped article (row or banner) or tag goes to ScreenFactory; whatever
// screen it gives is pushed onto the page's navigation controller.
class PageDetailController : public NewsViewController,
                             public tk::TableViewDataSource,
                             public tk::TableViewDelegate,
                             public PXscrollRoundDelegate {
public:
    PageDetailController();
    ~PageDetailController() override;
    const char* className() const override { return "PageDetailController"; }

    // The channel index 0..5; set before the view loads.
    long long mark() const { return _mark; }
    void setMark(long long mark) { _mark = mark; }

    // --- Set-up and appearance ---
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Grows the visit counters, and nothing else.
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    // The table, the tip and the go-top button (replacing those of an earlier
    // run) and the banner's caption strip.
    void creatUI() override;
    // Shows the tip when it is hidden, and ends the header's refreshing.
    void theTipLab();
    void goTop();

    // --- Loading ---
    void prepareData();
    void loadScrollVData();
    void loadData();
    void loadTagsData();
    void removeListData();
    void removerTagsData();
    void removeScrData();
    // The header's action: one pull-down.
    void headerRefresh();
    // The footer's action: one pull-up.
    void footerRefresh();
    // Makes the header begin refreshing, which runs a pull-down.
    void goRefresh();
    void creatScrollV();
    void creatTagsV();

    // --- Visit counters ---
    // Updates counter `index` (0..3) of this page's channel for the stay that
    // just ended.
    void saveDataBy(int index);
    std::array<std::string, VisitCounter::count> getNameToSave() const;

    // --- Table ---
    int numberOfRowsInSection(tk::TableView& tableView, int section) override;
    std::shared_ptr<tk::TableViewCell> cellForRowAtIndexPath(tk::TableView& tableView,
                                                             const tk::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath) override;
    void scrollViewDidScroll(tk::ScrollView& scrollView) override;
    void didClickPage(PXscrollRoundView& view, long index) override;

    // --- Read access (the home screen, tests) ---
    const std::string& channelKey() const { return _ch; }
    tk::TableView* tableView() const { return _tableView.get(); }
    RefreshHeader* refreshHeader() const { return header_.get(); }
    RefreshFooter* refreshFooter() const { return footer_.get(); }
    tk::Label* tipLabel() const { return _tipLab.get(); }
    tk::Button* goTopButton() const { return _goTopBtn.get(); }
    PXscrollRoundView* roundView() const { return _roundView.get(); }
    tk::View* tagsBackView() const { return _tagsBackV.get(); }
    tk::ImageView* tagsImageView() const { return _tagsImv.get(); }
    tk::Label* bannerTitleLabel() const { return titleLab.get(); }
    // The six article columns in stored order: ID, Descript, Type,
    // CommentsCount, Cover, Title.
    tk::Json articleColumns() const
    {
        return tk::Json::array({_idArr, _detailArr, _typeArr, _comCountArr, _coverArr, _titleArr});
    }
    // Name, Cover, ID, Key.
    tk::Json tagColumns() const { return tk::Json::array({_tagsName, _tagsCover, _tagsID, _tagsKey}); }
    // Cover, Title, ID, CommentsCount, Descript, Type.
    tk::Json bannerColumns() const
    {
        return tk::Json::array({_scrArr_Cover, _scrArr_Title, _scrArr_ID, _scrArr_comCount, _scrArr_detail, _scrArr_type});
    }
    const tk::Json& articleIDs() const { return _idArr; }
    const tk::Json& articleTitles() const { return _titleArr; }
    const tk::Json& articleCovers() const { return _coverArr; }
    const tk::Json& tagNames() const { return _tagsName; }
    const tk::Json& tagCovers() const { return _tagsCover; }
    const tk::Json& tagKeys() const { return _tagsKey; }
    const tk::Json& bannerIDs() const { return _scrArr_ID; }
    const tk::Json& bannerCovers() const { return _scrArr_Cover; }
    long long lastID() const { return _lastID; }
    long long tagsLastID() const { return _tagsLastID; }
    int pullCount() const { return _cnt; }
    bool usesStoredCopies() const { return _isAddCache; }
    bool canAutoRefresh() const { return _canRef; }
    long long stayCount() const { return dateCount; }

private:
    enum Kind { Banner, Articles, Tags, KindCount };
    // What a request decided when it went out.
    struct Issue {
        std::uint64_t sequence = 0;
        bool replace = false;
    };
    using Finish = std::function<void(std::optional<tk::Json> json, Issue issue)>;

    // Starts a load of `kind`: every earlier load of that kind is overtaken.
    Issue beginLoad(Kind kind);
    bool isCurrent(Kind kind, const Issue& issue) const { return issue.sequence == loadSequence_[kind]; }
    // GET through the content API helper; the answer reaches `answer` only
    // while the page lives.
    void request(const std::string& url, const HttpClient::Params& params, Kind kind,
                 void (PageDetailController::*answer)(std::optional<tk::Json>, Issue));

    void listPageLoaded(std::optional<tk::Json> json, Issue issue);
    void tagPageLoaded(std::optional<tk::Json> json, Issue issue);
    void bannerPageLoaded(std::optional<tk::Json> json, Issue issue);
    void hotBannerConfigLoaded(std::optional<tk::Json> json, Issue issue);

    void appendBannerRecord(const tk::Json& record);
    void storeBanner();
    void showErrorView();
    void removeLoadingPicture();
    void reloadTable();
    void pushScreen(std::shared_ptr<tk::ViewController> screen);
    tk::UserDefaults& store();
    std::string apiURL(const std::string& path) const;
    std::string bannerKey() const;

    // --- Fields of the page (names as the channel page has always had them) ---
    long long _mark = 0;
    std::string _ch;

    tk::Json _idArr = tk::Json::array();
    tk::Json _detailArr = tk::Json::array();
    tk::Json _typeArr = tk::Json::array();
    tk::Json _comCountArr = tk::Json::array();
    tk::Json _coverArr = tk::Json::array();
    tk::Json _titleArr = tk::Json::array();
    long long _lastID = 0;
    HttpClient::Params _dict;
    int _cnt = 0;

    tk::Json _tagsName = tk::Json::array();
    tk::Json _tagsCover = tk::Json::array();
    tk::Json _tagsID = tk::Json::array();
    tk::Json _tagsKey = tk::Json::array();
    long long _tagsLastID = 0;
    HttpClient::Params _tagsDict;

    tk::Json _scrArr_ID = tk::Json::array();
    tk::Json _scrArr_Cover = tk::Json::array();
    tk::Json _scrArr_Title = tk::Json::array();
    tk::Json _scrArr_comCount = tk::Json::array();
    tk::Json _scrArr_detail = tk::Json::array();
    tk::Json _scrArr_type = tk::Json::array();

    bool _isAddCache = true;
    bool _isLoad = true;
    bool _canRef = true;
    // The stored article list as loadData last read it (six columns), or empty.
    tk::Json _listArr = tk::Json::array();
    // The read list.
    tk::Json _indexArr = tk::Json::array();

    std::shared_ptr<tk::TableView> _tableView;
    std::shared_ptr<RefreshHeader> header_;
    std::shared_ptr<RefreshFooter> footer_;
    std::shared_ptr<tk::Label> _tipLab;
    std::shared_ptr<tk::Button> _goTopBtn;
    std::shared_ptr<tk::View> backv;
    std::shared_ptr<PXscrollRoundView> _roundView;
    std::shared_ptr<tk::View> TBview;
    std::shared_ptr<tk::Label> titleLab;
    std::shared_ptr<tk::View> _tagsBackV;
    std::shared_ptr<tk::ImageView> _tagsImv;

    // Visit counters: when the page last came on screen (Unix time), and the
    // seconds of the last stay.
    std::optional<double> startDate;
    long long dateCount = 0;

    std::array<std::uint64_t, KindCount> loadSequence_{};
};
