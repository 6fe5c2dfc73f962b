#pragma once

#include "common/ViewController.h"
#include "foundation/Json.h"
#include "ui/TableViewDelegate.h"
#include "ui/TableViewEditingDataSource.h"

#include <memory>
#include <vector>

namespace tk {
class Button;
class ImageView;
class Label;
class TableView;
} // namespace tk

// The favourites list, pushed from the settings drawer: the "collect" list of
// the favourites store, newest first, read again before every appearance (so
// a favourite un-starred on an article opened from here is gone on return). A
// tap opens the article; a row's swipe or the edit mode deletes a favourite
// from the store and clears its marker "isCollect-%@". With no favourites the
// picture "collect" and its text show. Back opens the drawer again, then pops;
// the back swipe only pops.
//
// Entries that are not arrays of at least six values (never written by the
// article screen) are left out of the list and left in the store as they are.
class CollectVC : public ViewController, public tk::TableViewEditingDataSource, public tk::TableViewDelegate {
public:
    static constexpr const char* collectListName = "collect";

    const char* className() const override { return "CollectVC"; }

    // The store's entries, oldest first.
    tk::Json CacheData = tk::Json::array();
    // Parallel, in display order (newest first): row r's values at index r.
    std::vector<tk::Json> titleArr, detailArr, comCountArr, CoverArr, TypeArr, IDArr;
    // Made the first time there is something to show; kept for the screen's life.
    std::shared_ptr<tk::TableView> tableView;
    std::shared_ptr<tk::ImageView> collectImg;
    std::shared_ptr<tk::Label> collectLabel;
    bool isEdit = false;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    void prepareData();
    void loadCache();
    void creatUI();
    void creatTitleV();
    void creatNoNewsView();
    void colBack();
    void editCollect(tk::Button* sender);

    tk::Button* backButton() const { return backBtn_.get(); }
    tk::Button* editButton() const { return editBtn_.get(); }

    // Table data source and delegate.
    int numberOfSectionsInTableView(tk::TableView& tableView) override;
    int numberOfRowsInSection(tk::TableView& tableView, int section) override;
    double heightForRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath) override;
    std::shared_ptr<tk::TableViewCell> cellForRowAtIndexPath(tk::TableView& tableView,
                                                             const tk::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(tk::TableView& tableView, const tk::IndexPath& indexPath) override;
    void commitEditingStyle(tk::TableView& tableView, tk::TableViewCell::EditingStyle style,
                            const tk::IndexPath& indexPath) override;

private:
    std::shared_ptr<tk::Button> backBtn_;
    std::shared_ptr<tk::Button> editBtn_;
};
