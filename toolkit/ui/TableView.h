#pragma once

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tk {

class SwipeGestureRecognizer;
class TableViewEditingDataSource;

// A vertical list of rows in sections, in a scroll view that always bounces
// vertically (so an empty or short list can still be pulled).
//
// Content, top to bottom: tableHeaderView (at its own height, the table's
// width), then per section its header (heightForHeaderInSection, with the
// delegate's viewForHeaderInSection in it, if any) and its rows
// (heightForRowAtIndexPath), then tableFooterView. Headers scroll with their
// rows (they do not float). contentSize is the table's width by the total.
//
// Cells exist only for rows that overlap the visible area (the bounds); a row
// that scrolls out leaves the table and goes to the reuse queue of its
// identifier, where dequeueReusableCellWithIdentifier finds it again.
//
// When the data source is asked:
//  - reloadData asks again at once for the counts, heights and visible cells,
//    and moves a scrolled position back inside a shorter content;
//  - the first layout asks, if reloadData never ran;
//  - scrolling asks for the cells of rows that come into view;
//  - a size change asks for the heights again at the next layout.
// A data source whose answers change must call reloadData (or
// deleteRowsAtIndexPaths).
//
// Selection (single): a tap highlights the row at touch-down and, when the
// finger lifts on the same row, selects it and then tells the delegate
// (didSelectRowAtIndexPath; again when it was already selected). A finger
// that moves farther than the tap slop (10 points), or a drag that scrolls,
// takes the highlight away and selects nothing. A selection stays, also while its row is
// off screen, until deselectRowAtIndexPath or another selection; reloadData
// clears it, as on the phone. No selection by tap in edit mode.
//
// Deleting (only with a TableViewEditingDataSource, for rows it can edit):
//  - swipe-to-delete: a left swipe on a row (SwipeGestureRecognizer: 50 points
//    within 0.5 s) slides the row aside and shows its "删除" button; a tap on
//    that button commits; a right swipe, a tap anywhere else in the table or
//    a drag that scrolls takes the button away (that tap selects nothing);
//  - edit mode (setEditing): every row shows a red minus control at its left;
//    tapping it shows the row's "删除" button;
//  - the commit calls commitEditingStyle(Delete); the data source removes the
//    row from its model and calls deleteRowsAtIndexPaths.
// deleteRowsAtIndexPaths checks that every section has as many rows as before
// minus the deleted ones and that each deleted row existed. A mismatch is a
// programming error: it is logged and ends the process (g_error), because the
// table cannot show a model it cannot account for and an exception must not
// cross the GLib loop. The deleted rows then animate out on the clock (Left:
// they slide out to the left; Fade: they fade) and the rows below move up.
class TableView : public ScrollView {
public:
    enum class Style { Plain, Grouped };
    enum class SeparatorStyle { None, SingleLine };
    enum class RowAnimation { None, Fade, Left, Right };
    enum class ScrollPosition { None, Top, Middle, Bottom };

    static constexpr double defaultRowHeight = 44;
    static constexpr double groupedSectionHeaderHeight = 20;
    static constexpr Seconds rowAnimationDuration = 0.3;

    explicit TableView(const Rect& frame = {}, Style style = Style::Plain);
    ~TableView() override;
    const char* className() const override { return "TableView"; }

    Style style() const { return style_; }

    // --- Data source and delegate (weak) ---
    TableViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDataSource(WeakRef<TableViewDataSource> dataSource);
    // The same object as the scroll view's delegate.
    TableViewDelegate* delegate() const;
    void setDelegate(WeakRef<TableViewDelegate> delegate);

    // --- Geometry ---
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    // Plain 0, grouped groupedSectionHeaderHeight.
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    View* tableHeaderView() const { return tableHeaderView_.get(); }
    void setTableHeaderView(std::shared_ptr<View> view);
    // Recorded as on the phone: a plain table with no footer view would draw
    // separator lines for empty rows below the last one; a footer view (even
    // an empty one) ends the list with no separators below it. This table
    // never draws such lines; drawsSeparatorsBelowLastRow says whether the
    // phone would.
    View* tableFooterView() const { return tableFooterView_.get(); }
    void setTableFooterView(std::shared_ptr<View> view);
    bool drawsSeparatorsBelowLastRow() const;
    SeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(SeparatorStyle style);

    // --- Data ---
    void reloadData();
    int numberOfSections();
    int numberOfRowsInSection(int section);
    // In content coordinates; an empty rectangle for a row that does not exist.
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    Rect rectForHeaderInSection(int section);
    // The row at a point of the content, if any.
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);

    // --- Cells ---
    // A cell that left the screen under that identifier (prepareForReuse has
    // run), or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // Visible rows only; null for a row off screen.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath);
    // For a visible cell of this table.
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
    // In row order.
    std::vector<TableViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // Cells waiting in the reuse queues (tests).
    std::size_t reusableCellCount() const;

    // --- Selection ---
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // Selects (deselecting any other) and scrolls the row into view at
    // `position` (None: not at all). Does not tell the delegate.
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                              ScrollPosition position = ScrollPosition::None);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    // Scrolls so that the row lies at the top, middle or bottom of the
    // bounds (None: the least move that shows it whole), within the scroll
    // range.
    void scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position, bool animated);

    // --- Editing ---
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    // The row whose "删除" button shows, if any.
    std::optional<IndexPath> indexPathShowingDeleteConfirmation() const { return deleteConfirmation_; }
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation);

    void describe(ViewDescription& description) const override;

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void touchCancelled(const Touch& touch) override;

protected:
    void layoutSubviews() override;
    void boundsSizeDidChange(Size oldSize) override;
    void contentOffsetDidChange(Point oldOffset) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

private:
    friend class TableViewCell;
    class SwipeDelegate;
    struct Section {
        double top = 0;
        double headerHeight = 0;
        std::vector<double> rowTops; // relative to the section's top
        std::vector<double> rowHeights;
        double height = 0;
    };

    void ensureLoaded();
    void computeGeometry();
    void tile();
    void placeCell(TableViewCell& cell, const IndexPath& indexPath);
    void recycle(std::shared_ptr<TableViewCell> cell);
    void recycleAll();
    void clampOffsetToContent();
    bool isValid(const IndexPath& indexPath) const;
    Rect rowRect(const IndexPath& indexPath) const;
    std::optional<IndexPath> rowAt(Point contentPoint) const;
    TableViewEditingDataSource* editingDataSource() const;
    bool canEdit(const IndexPath& indexPath);
    void showDeleteConfirmation(const IndexPath& indexPath, bool animated);
    void hideDeleteConfirmation(bool animated);
    void handleSwipe();
    void cellEditControlTapped(TableViewCell& cell);
    void cellDeleteButtonTapped(TableViewCell& cell);
    void unhighlight();

    Style style_;
    WeakRef<TableViewDataSource> dataSource_;
    double rowHeight_ = defaultRowHeight;
    double sectionHeaderHeight_ = 0;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    bool allowsSelection_ = true;
    bool editing_ = false;

    bool loaded_ = false;
    bool geometryDirty_ = false;
    bool tiling_ = false;
    std::vector<Section> sections_;
    double rowsTop_ = 0;
    double rowsBottom_ = 0;

    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, std::shared_ptr<View>> headerViews_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuseQueues_;
    std::vector<std::shared_ptr<TableViewCell>> leaving_; // animating out after a delete

    std::optional<IndexPath> selected_;
    std::optional<IndexPath> highlighted_;
    int highlightTouch_ = -1;
    bool swallowTouch_ = false;
    std::optional<IndexPath> deleteConfirmation_;

    std::shared_ptr<SwipeGestureRecognizer> swipe_;
    std::shared_ptr<SwipeDelegate> swipeDelegate_;
};

} // namespace tk
