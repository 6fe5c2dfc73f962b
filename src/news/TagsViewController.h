#pragma once

#include "common/ViewController.h"
#include "foundation/Json.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tk {
class Button;
class ImageView;
class Label;
class TableView;
} // namespace tk

// The articles that carry one tag, under a title bar with the tag's name and
// a back button. The list is loaded once: no pull-down, no paging.
//
// Loading:
//  - Offline, with the "cache" setting on and a stored list under the tag's
//    Key, the stored list shows at once and nothing is requested. In every
//    other case "/open/article/list.json?tag=<Key>" is requested (offline
//    too, so it fails and the error view shows).
//  - An answer that is a list fills the list, which its load had emptied, and
//    builds the table; with "cache" on the whole list is then stored under Key (six arrays: titles, descriptions, comment
//    counts, types, ids, covers). A record without a usable "ID" is left out,
//    so the six arrays always stay parallel.
//  - A cover is stored and shown as "rollpic_default" when the record has none
//    (JSON null) or when "img" is on and the load's network check found no
//    Wi-Fi; the decision is kept with the list, so rows never decide again.
//  - An answer that is no list (failed request, not JSON, not the list shape)
//    shows the error view below the title bar, with no message; its tap
//    retries by running the whole load again.
//  - A request holds the screen until its answer is in, so a list popped
//    before its answer still gets stored. Only the latest load's answer
//    counts: a retry tapped twice never lists the articles twice.
//
// The Key goes into the user-defaults store as the stored list's key as it
// stands (the store binds it as a value), and into the request as a
// percent-encoded query value, so no key can change what the request asks.
// A Key that names one of the app's own keys (AppKeys: a switch, the profile,
// a stored list, page, favourite flag or visit counter) has no stored copy:
// it is neither read nor written, so a tag can never overwrite or stand in
// for the app's own values; its list still loads and shows.
class TagsViewController : public ViewController, public tk::TableViewDataSource, public tk::TableViewDelegate {
public:
    static constexpr std::size_t storedColumnCount = 6;

    TagsViewController();
    ~TagsViewController() override;
    const char* className() const override { return "TagsViewController"; }

    // --- Hand-over, set before the push ---
    // The "tag" query value and the stored list's user-defaults key.
    std::string Key;
    // The title.
    std::string TagsName;

    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
    void creatTitleV();
    // Empties the six arrays, then runs loadData.
    void prepareData();
    void loadData();
    // The table below the title bar; the loading picture goes.
    void creatUI();

    // --- Table ---
    int numberOfSectionsInTableView(tk::TableView& tableView) override;
    int numberOfRowsInSection(tk::TableView& tableView, int section) override;
    std::shared_ptr<tk::TableViewCell> cellForRowAtIndexPath(tk::TableView& tableView,
                                                             const tk::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath) override;

    // --- Read access (tests) ---
    tk::TableView* tableView() const { return _tableView.get(); }
    tk::ImageView* titleBar() const { return _titleV.get(); }
    tk::Label* titleLabel() const { return _titleLab.get(); }
    tk::Button* backButton() const { return _backBtn.get(); }
    // The six arrays in stored order.
    tk::Json columns() const
    {
        return tk::Json::array({_titleArr, _detailArr, _comCountArr, _typeArr, _idArr, _coverArr});
    }

private:
    void listLoaded(const std::optional<tk::Json>& json, std::uint64_t sequence);
    void showErrorView();
    void removeLoadingPicture();
    // Whether Key may name the list's stored copy (see above).
    bool keepsStoredCopy() const;
    tk::UserDefaults& store();

    tk::Json _titleArr = tk::Json::array();
    tk::Json _detailArr = tk::Json::array();
    tk::Json _comCountArr = tk::Json::array();
    tk::Json _typeArr = tk::Json::array();
    tk::Json _idArr = tk::Json::array();
    tk::Json _coverArr = tk::Json::array();

    std::shared_ptr<tk::ImageView> _titleV;
    std::shared_ptr<tk::Label> _titleLab;
    std::shared_ptr<tk::Button> _backBtn;
    std::shared_ptr<tk::TableView> _tableView;

    // Grows with every load; an answer counts only while its load is the latest.
    std::uint64_t loadSequence_ = 0;
};
