/*
 * Lays out a table's sections and rows from the data source and delegate into cached geometry, and
 * keeps cells only for rows that intersect the bounds. Cells that leave are recycled into
 * per-identifier queues. It also handles touches for highlight and selection, a horizontal swipe
 * that shows or hides a delete confirmation, and validated, optionally animated row deletion.
 * Setters mark geometryDirty_ and request layout instead of recomputing at once. ensureLoaded,
 * called by layout and by most queries, performs the first load or a pending recompute, and tile
 * runs after every layout and offset change.
 */
#include "ui/TableView.h"

#include "foundation/Log.h"
#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/SwipeGestureRecognizer.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TableViewEditingDataSource.h"
#include "ui/Touch.h"
#include "ui/ViewDescription.h"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace tk {

// Remembers where a swipe started: the row it acts on is the one under the
// finger at touch-down, not where the stroke was recognised.
class TableView::SwipeDelegate : public GestureRecognizerDelegate {
public:
    explicit SwipeDelegate(TableView& table) : table_(table) {}
    bool gestureRecognizer(GestureRecognizer& recognizer, const Touch& touch) override
    {
        // When no touch is counted yet this is the gesture's first finger; later fingers leave
        // start alone. Returning true lets every touch through.
        if (recognizer.numberOfTouches() == 0)
            start = touch.locationInView(&table_);
        return true;
    }
    Point start;

private:
    TableView& table_;
};

namespace {

// Logs the message, then stops the process through GLib's fatal-error path; used for broken data
// source contracts.
[[noreturn]] void fatal(const std::string& message)
{
    log(message);
    g_error("%s", message.c_str());
    std::abort(); // g_error does not return; this tells the compiler so
}

} // namespace

TableView::TableView(const Rect& frame, Style style)
    : ScrollView(frame)
    , style_(style)
    , sectionHeaderHeight_(style == Style::Grouped ? groupedSectionHeaderHeight : 0)
    , swipe_(std::make_shared<SwipeGestureRecognizer>())
    , swipeDelegate_(std::make_shared<SwipeDelegate>(*this))
{
    // Lets even content shorter than the bounds be dragged vertically.
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == Style::Grouped ? Color::rgb(239, 239, 244) : Color::white());
    // Both directions are needed: a left stroke shows a delete confirmation and a right stroke
    // hides it.
    swipe_->setDirection(SwipeGestureRecognizer::Left | SwipeGestureRecognizer::Right);
    // The table owns the delegate through swipeDelegate_; the recognizer only gets a weak
    // reference.
    swipe_->setDelegate(WeakRef<GestureRecognizerDelegate>(swipeDelegate_));
    swipe_->addTarget(this, &TableView::handleSwipe);
    addGestureRecognizer(swipe_);
}

TableView::~TableView() = default;

// --- Data source and delegate ---

void TableView::setDataSource(WeakRef<TableViewDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
    // The reload is deferred: the next ensureLoaded sees loaded_ false and calls reloadData.
    loaded_ = false;
    setNeedsLayout();
}

TableViewDelegate* TableView::delegate() const
{
    // The delegate is stored on the ScrollView base; the cast yields null when it is not a
    // TableViewDelegate.
    return dynamic_cast<TableViewDelegate*>(ScrollView::delegate());
}

void TableView::setDelegate(WeakRef<TableViewDelegate> delegate)
{
    // Hands the same object and lifetime to the base, so scroll callbacks reach it too. Geometry
    // is dirtied because the delegate now supplies row and header heights.
    ScrollView::setDelegate(WeakRef<ScrollViewDelegate>(delegate.get(), delegate.lifetime()));
    geometryDirty_ = true;
    setNeedsLayout();
}

TableViewEditingDataSource* TableView::editingDataSource() const
{
    // Editing support is optional: null when the data source does not implement the editing
    // interface.
    return dynamic_cast<TableViewEditingDataSource*>(dataSource_.get());
}

// --- Geometry ---

void TableView::setRowHeight(double height)
{
    rowHeight_ = height;
    geometryDirty_ = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    sectionHeaderHeight_ = height;
    geometryDirty_ = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    // Setting the same view is a no-op. The view keeps its own height; computeGeometry sets its
    // width and position.
    if (view == tableHeaderView_)
        return;
    if (tableHeaderView_)
        tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_)
        addSubview(tableHeaderView_);
    geometryDirty_ = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    if (view == tableFooterView_)
        return;
    if (tableFooterView_)
        tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_)
        addSubview(tableFooterView_);
    geometryDirty_ = true;
    setNeedsLayout();
}

bool TableView::drawsSeparatorsBelowLastRow() const
{
    return style_ == Style::Plain && !tableFooterView_ && separatorStyle_ != SeparatorStyle::None;
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    separatorStyle_ = style;
    // Visible cells change now; cells placed later get the style in placeCell.
    for (auto& [path, cell] : visible_)
        cell->setSeparatorVisible(style != SeparatorStyle::None);
}

// Stacks the table header, the sections and the footer from y = 0. Example: a 44-point header and
// two sections with no section header and 3 and 2 rows of 44. Section 0 has top 44, rowTops
// 0/44/88 and height 132. Section 1 has top 176 and height 88. rowsBottom is 264.
void TableView::computeGeometry()
{
    geometryDirty_ = false;
    const double width = bounds().width();
    TableViewDataSource* source = dataSource_.get();
    TableViewDelegate* del = delegate();

    double y = 0;
    if (tableHeaderView_) {
        double h = tableHeaderView_->frame().height();
        tableHeaderView_->setFrame({0, 0, width, h});
        y = h;
    }
    rowsTop_ = y;
    sections_.clear();
    int sectionCount = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < sectionCount; ++s) {
        Section section;
        section.top = y;
        // With a delegate set, its answer replaces sectionHeaderHeight_. Negative heights and
        // counts become 0.
        section.headerHeight = std::max(0.0, del ? del->heightForHeaderInSection(*this, s) : sectionHeaderHeight_);
        int rows = std::max(0, source->numberOfRowsInSection(*this, s));
        // Row tops are relative to the section top and start below the section header.
        double ry = section.headerHeight;
        for (int r = 0; r < rows; ++r) {
            // A delegate's height replaces rowHeight_ for every row.
            double h = del ? del->heightForRowAtIndexPath(*this, IndexPath::forRow(r, s)) : rowHeight_;
            h = std::max(0.0, h);
            section.rowTops.push_back(ry);
            section.rowHeights.push_back(h);
            ry += h;
        }
        section.height = ry;
        y += ry;
        sections_.push_back(std::move(section));
    }
    rowsBottom_ = y;
    if (tableFooterView_) {
        double h = tableFooterView_->frame().height();
        tableFooterView_->setFrame({0, y, width, h});
        y += h;
    }
    setContentSize({width, y});
}

// Checks against the cached geometry, not against the data source.
bool TableView::isValid(const IndexPath& indexPath) const
{
    return indexPath.section >= 0 && indexPath.section < static_cast<int>(sections_.size()) && indexPath.row >= 0
        && indexPath.row < static_cast<int>(sections_[indexPath.section].rowHeights.size());
}

Rect TableView::rowRect(const IndexPath& indexPath) const
{
    // An invalid path gives an empty rect; valid rows span the full bounds width.
    if (!isValid(indexPath))
        return {};
    const Section& section = sections_[indexPath.section];
    return {0, section.top + section.rowTops[indexPath.row], bounds().width(),
            section.rowHeights[indexPath.row]};
}

std::optional<IndexPath> TableView::rowAt(Point point) const
{
    // Points left or right of the bounds hit no row.
    if (point.x < 0 || point.x >= bounds().width())
        return std::nullopt;
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const Section& section = sections_[s];
        // y is relative to the section top; the header area and anything past the section are
        // skipped.
        double y = point.y - section.top;
        if (y < section.headerHeight || y >= section.height)
            continue;
        // upper_bound finds the first row top greater than y, so the row before it starts at or
        // above y. Example: header 20, rows of 44, rowTops 20/64/108, y = 70: the iterator lands
        // on 108, r = 1, and 70 < 108 hits row 1.
        auto it = std::upper_bound(section.rowTops.begin(), section.rowTops.end(), y);
        if (it == section.rowTops.begin())
            return std::nullopt;
        int r = static_cast<int>(it - section.rowTops.begin()) - 1;
        if (y < section.rowTops[r] + section.rowHeights[r])
            return IndexPath::forRow(r, s);
        return std::nullopt;
    }
    return std::nullopt;
}

// --- Loading and tiling ---

void TableView::ensureLoaded()
{
    // The first use loads everything. After that, only dirty geometry is recomputed, clamped and
    // re-tiled.
    if (!loaded_) {
        reloadData();
    } else if (geometryDirty_) {
        computeGeometry();
        clampOffsetToContent();
        tile();
    }
}

void TableView::reloadData()
{
    loaded_ = true;
    // Stored paths may no longer name the same rows, so confirmation, selection and highlight are
    // dropped.
    deleteConfirmation_.reset();
    selected_.reset();
    highlighted_.reset();
    // Cells return to the reuse queues before tile asks the data source again, so dequeue can hand
    // them back.
    recycleAll();
    computeGeometry();
    clampOffsetToContent();
    tile();
}

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    ensureLoaded();
    // Places cells when ensureLoaded had nothing to do; after a reload it only repositions them.
    tile();
}

void TableView::boundsSizeDidChange(Size oldSize)
{
    ScrollView::boundsSizeDidChange(oldSize);
    // Width feeds every row rect; the recompute waits for the next ensureLoaded.
    geometryDirty_ = true;
}

void TableView::contentOffsetDidChange(Point oldOffset)
{
    ScrollView::contentOffsetDidChange(oldOffset);
    // Only a user drag hides an open delete confirmation; programmatic scrolling leaves it open.
    if (isDragging() && deleteConfirmation_)
        hideDeleteConfirmation(true);
    if (loaded_)
        tile();
}

void TableView::clampOffsetToContent()
{
    // Skipped while a drag, deceleration or scroll animation is moving the content, so it is not
    // cut short.
    if (isDragging() || isDecelerating() || isScrollAnimating())
        return;
    Point offset = contentOffset();
    double maxY = maximumContentOffset().y;
    // Only an offset past the new maximum is pulled back, for example after the content shrank.
    if (offset.y > maxY)
        setContentOffset({offset.x, maxY});
}

void TableView::tile()
{
    // A nested call returns at once while a tile is running.
    if (tiling_ || !loaded_)
        return;
    tiling_ = true;
    // bounds is the visible part of the content.
    const Rect visible = bounds();
    const double top = visible.y();
    const double bottom = visible.y() + visible.height();

    // The binary_search below needs wanted sorted in IndexPath order; it is built section by
    // section, row by row.
    std::vector<IndexPath> wanted;
    std::set<int> wantedHeaders;
    if (!visible.isEmpty()) {
        for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
            const Section& section = sections_[s];
            if (section.top >= bottom || section.top + section.height <= top)
                continue;
            // A header needs a positive height that overlaps the bounds.
            if (section.headerHeight > 0 && section.top < bottom && section.top + section.headerHeight > top)
                wantedHeaders.insert(s);
            for (int r = 0; r < static_cast<int>(section.rowHeights.size()); ++r) {
                double rowTop = section.top + section.rowTops[r];
                double rowBottom = rowTop + section.rowHeights[r];
                // Zero-height rows never get a cell. A row whose edge only touches the bounds is
                // left out.
                if (section.rowHeights[r] > 0 && rowTop < bottom && rowBottom > top)
                    wanted.push_back(IndexPath::forRow(r, s));
            }
        }
    }

    for (auto it = visible_.begin(); it != visible_.end();) {
        if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            ++it;
            continue;
        }
        // The shared_ptr is copied before erase so the cell survives until it is recycled.
        auto cell = it->second;
        it = visible_.erase(it);
        recycle(std::move(cell));
    }
    for (auto it = headerViews_.begin(); it != headerViews_.end();) {
        if (wantedHeaders.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it = headerViews_.erase(it);
    }

    TableViewDataSource* source = dataSource_.get();
    for (const IndexPath& path : wanted) {
        auto found = visible_.find(path);
        if (found != visible_.end()) {
            placeCell(*found->second, path);
            continue;
        }
        // Without a data source no new cells are made.
        if (!source)
            break;
        std::shared_ptr<TableViewCell> cell = source->cellForRowAtIndexPath(*this, path);
        // A data source that returns no cell is fatal.
        if (!cell)
            fatal("TableView: the data source gave no cell for row " + toString(path));
        visible_[path] = cell;
        placeCell(*cell, path);
    }

    TableViewDelegate* del = delegate();
    for (int s : wantedHeaders) {
        Rect rect = rectForHeaderInSection(s);
        auto found = headerViews_.find(s);
        if (found == headerViews_.end()) {
            // Header views come only from the delegate. Without one, or with a null view, the
            // space stays empty.
            auto view = del ? del->viewForHeaderInSection(*this, s) : nullptr;
            if (!view)
                continue;
            found = headerViews_.emplace(s, std::move(view)).first;
            // A new header gets its frame without animation, so it does not slide in from
            // elsewhere.
            Animation::performWithoutAnimation([&] {
                found->second->setFrame(rect);
                addSubview(found->second);
            });
        }
        found->second->setFrame(rect);
    }
    tiling_ = false;
}

void TableView::placeCell(TableViewCell& cell, const IndexPath& indexPath)
{
    // Reapplies all table state to the cell each time, so reused or moved cells never show stale
    // selection, editing or confirmation.
    auto configure = [&] {
        cell.setFrame(rowRect(indexPath));
        cell.setSeparatorVisible(separatorStyle_ != SeparatorStyle::None);
        cell.setEditing(editing_ && canEdit(indexPath), false);
        cell.setShowsDeleteConfirmation(deleteConfirmation_ == indexPath, false);
        cell.setSelected(selected_ == indexPath, false);
        cell.setHighlighted(highlighted_ == indexPath, false);
    };
    if (cell.superview() != this) {
        // A cell coming into view appears where it belongs, even inside an
        // animation block (a delete moving the rows up).
        Animation::performWithoutAnimation([&] {
            configure();
            // Index 0 puts cells behind header views and other subviews.
            insertSubview(cell.retained(), 0);
            cell.layoutIfNeeded();
        });
        return;
    }
    configure();
    cell.layoutIfNeeded();
}

void TableView::recycle(std::shared_ptr<TableViewCell> cell)
{
    if (!cell)
        return;
    cell->removeFromSuperview();
    // Cells without a reuse identifier are dropped, not queued.
    if (cell->reuseIdentifier().empty())
        return;
    // Resets alpha and transform, which row-deletion animations change, without animating.
    Animation::performWithoutAnimation([&] {
        cell->setAlpha(1);
        cell->setTransform(AffineTransform::identity());
    });
    reuseQueues_[cell->reuseIdentifier()].push_back(std::move(cell));
}

void TableView::recycleAll()
{
    // clear is needed because a moved-from map's contents are unspecified.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells)
        recycle(cell);
    for (auto& [section, view] : headerViews_)
        view->removeFromSuperview();
    headerViews_.clear();
}

// --- Queries ---

int TableView::numberOfSections()
{
    ensureLoaded();
    return static_cast<int>(sections_.size());
}

int TableView::numberOfRowsInSection(int section)
{
    ensureLoaded();
    if (section < 0 || section >= static_cast<int>(sections_.size()))
        return 0;
    return static_cast<int>(sections_[section].rowHeights.size());
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath)
{
    ensureLoaded();
    return rowRect(indexPath);
}

Rect TableView::rectForHeaderInSection(int section)
{
    // Unlike the other queries, this does not call ensureLoaded.
    if (section < 0 || section >= static_cast<int>(sections_.size()))
        return {};
    return {0, sections_[section].top, bounds().width(), sections_[section].headerHeight};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point)
{
    ensureLoaded();
    return rowAt(point);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = reuseQueues_.find(identifier);
    // An empty queue returns null, and the caller must make a new cell. A queued cell gets
    // prepareForReuse before it is handed out.
    if (it == reuseQueues_.end() || it->second.empty())
        return nullptr;
    // First in, first out: after a reload each row gets back the cell it had.
    auto cell = it->second.front();
    it->second.erase(it->second.begin());
    cell->prepareForReuse();
    return cell;
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& indexPath)
{
    ensureLoaded();
    auto it = visible_.find(indexPath);
    // Only visible rows have a cell; any other path gives null.
    return it == visible_.end() ? nullptr : it->second.get();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell)
{
    ensureLoaded();
    // A linear scan of the visible cells. A cell that is not on screen gives no path.
    for (auto& [path, visibleCell] : visible_)
        if (visibleCell.get() == cell)
            return path;
    return std::nullopt;
}

std::vector<TableViewCell*> TableView::visibleCells()
{
    ensureLoaded();
    std::vector<TableViewCell*> cells;
    for (auto& [path, cell] : visible_)
        cells.push_back(cell.get());
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    ensureLoaded();
    std::vector<IndexPath> paths;
    for (auto& [path, cell] : visible_)
        paths.push_back(path);
    return paths;
}

std::size_t TableView::reusableCellCount() const
{
    // Counts the queued cells across every identifier; cells on screen are not included.
    std::size_t count = 0;
    for (auto& [identifier, queue] : reuseQueues_)
        count += queue.size();
    return count;
}

// --- Selection ---

void TableView::setAllowsSelection(bool allows)
{
    allowsSelection_ = allows;
    // Turning selection off drops the current selection without animation.
    if (!allows && selected_)
        deselectRowAtIndexPath(*selected_, false);
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position)
{
    ensureLoaded();
    // A nullopt path means deselect. An invalid path is ignored.
    if (!indexPath) {
        if (selected_)
            deselectRowAtIndexPath(*selected_, animated);
        return;
    }
    if (!isValid(*indexPath))
        return;
    if (selected_ && *selected_ != *indexPath) {
        if (auto* old = cellForRowAtIndexPath(*selected_))
            old->setSelected(false, animated);
    }
    // selected_ is kept even when the row is off screen; placeCell applies it when the cell
    // appears.
    selected_ = indexPath;
    if (auto* cell = cellForRowAtIndexPath(*indexPath))
        cell->setSelected(true, animated);
    // With None the selection does not scroll at all.
    if (position != ScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    // Only the currently selected row can be deselected.
    if (selected_ != indexPath)
        return;
    selected_.reset();
    if (auto* cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, ScrollPosition position, bool animated)
{
    ensureLoaded();
    if (!isValid(indexPath))
        return;
    Rect row = rowRect(indexPath);
    const double height = bounds().height();
    const double current = contentOffset().y;
    double y = current;
    // Example: a row at y 440 and 44 tall with Middle in bounds 400 high gives y = 462 − 200 =
    // 262. None scrolls only enough to reveal the row, aligning its top or its bottom.
    switch (position) {
    case ScrollPosition::Top:
        y = row.y();
        break;
    case ScrollPosition::Middle:
        y = row.midY() - height / 2;
        break;
    case ScrollPosition::Bottom:
        y = row.maxY() - height;
        break;
    case ScrollPosition::None:
        if (row.y() < current)
            y = row.y();
        else if (row.maxY() > current + height)
            y = row.maxY() - height;
        break;
    }
    // Clamps the target so it never scrolls past the content.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// --- Touches: highlight and selection ---

void TableView::unhighlight()
{
    if (!highlighted_)
        return;
    // The cell may be off screen, but highlighted_ is cleared either way.
    if (auto it = visible_.find(*highlighted_); it != visible_.end())
        it->second->setHighlighted(false);
    highlighted_.reset();
}

void TableView::touchBegan(const Touch& touch)
{
    // Only one touch is tracked; highlightTouch_ is −1 when none is.
    if (highlightTouch_ != -1)
        return;
    highlightTouch_ = touch.identifier();
    swallowTouch_ = false;
    // A touch while a confirmation is open only hides it. The touch is swallowed so its lift
    // selects nothing.
    if (deleteConfirmation_) {
        hideDeleteConfirmation(true);
        swallowTouch_ = true;
        return;
    }
    // No highlight while selection is off or the table is editing.
    if (!allowsSelection_ || editing_)
        return;
    ensureLoaded();
    auto row = rowAt(touch.locationInView(this));
    if (!row)
        return;
    highlighted_ = row;
    if (auto it = visible_.find(*row); it != visible_.end())
        it->second->setHighlighted(true);
}

void TableView::touchMoved(const Touch& touch)
{
    if (touch.identifier() != highlightTouch_ || swallowTouch_)
        return;
    Point moved = touch.locationInWindow() - touch.startLocationInWindow();
    // Distance is measured in the window from where the touch began.
    if (std::hypot(moved.x, moved.y) > TapGestureRecognizer::allowableMovement) {
        // A finger that wanders off is no tap, even where nothing scrolls.
        unhighlight();
        swallowTouch_ = true;
    }
}

void TableView::touchEnded(const Touch& touch)
{
    if (touch.identifier() != highlightTouch_)
        return;
    highlightTouch_ = -1;
    if (swallowTouch_) {
        swallowTouch_ = false;
        return;
    }
    auto row = highlighted_;
    unhighlight();
    // Selects only when the lift is over the highlighted row and that row still exists.
    if (!row || rowAt(touch.locationInView(this)) != row || !isValid(*row))
        return;
    // keep holds the table until return, in case the delegate drops the last other reference
    // during didSelectRowAtIndexPath.
    auto keep = retained();
    // The selection is set before the delegate is told.
    selectRowAtIndexPath(row, false);
    if (auto* del = delegate())
        del->didSelectRowAtIndexPath(*this, *row);
}

void TableView::touchCancelled(const Touch& touch)
{
    if (touch.identifier() != highlightTouch_)
        return;
    highlightTouch_ = -1;
    swallowTouch_ = false;
    // A cancelled touch never selects.
    unhighlight();
}

// --- Editing ---

bool TableView::canEdit(const IndexPath& indexPath)
{
    auto* source = editingDataSource();
    // Needs an editing data source, a valid path and the data source's consent.
    return source && isValid(indexPath) && source->canEditRowAtIndexPath(*this, indexPath);
}

void TableView::setEditing(bool editing, bool animated)
{
    if (editing == editing_)
        return;
    editing_ = editing;
    // Entering or leaving editing closes any confirmation and clears the highlight.
    hideDeleteConfirmation(animated);
    unhighlight();
    ensureLoaded();
    for (auto& [path, cell] : visible_)
        cell->setEditing(editing && canEdit(path), animated);
}

void TableView::showDeleteConfirmation(const IndexPath& indexPath, bool animated)
{
    if (deleteConfirmation_ == indexPath)
        return;
    // At most one row shows a confirmation. The old one closes even if the new row turns out not
    // to be editable.
    hideDeleteConfirmation(animated);
    if (!canEdit(indexPath))
        return;
    deleteConfirmation_ = indexPath;
    unhighlight();
    if (auto* cell = cellForRowAtIndexPath(indexPath))
        cell->setShowsDeleteConfirmation(true, animated);
}

void TableView::hideDeleteConfirmation(bool animated)
{
    if (!deleteConfirmation_)
        return;
    auto path = *deleteConfirmation_;
    // Cleared before the cell is told.
    deleteConfirmation_.reset();
    if (auto it = visible_.find(path); it != visible_.end())
        it->second->setShowsDeleteConfirmation(false, animated);
}

bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    if (&recognizer != swipe_.get())
        return ScrollView::gestureRecognizerShouldBegin(recognizer);
    // A rightward stroke may begin only to dismiss an open confirmation.
    if (swipe_->locationInView(this).x > swipeDelegate_->start.x)
        return deleteConfirmation_.has_value();
    // A leftward stroke needs the table out of editing mode and an editable row under the
    // touch-down point.
    if (editing_)
        return false;
    ensureLoaded();
    auto row = rowAt(swipeDelegate_->start);
    return row && canEdit(*row);
}

void TableView::handleSwipe()
{
    // Acts only once the stroke has been recognised.
    if (swipe_->state() != GestureState::Ended)
        return;
    auto keep = retained();
    // The stroke took the touch: no row stays highlighted or gets selected.
    unhighlight();
    if (swipe_->locationInView(this).x > swipeDelegate_->start.x) {
        hideDeleteConfirmation(true);
        return;
    }
    if (auto row = rowAt(swipeDelegate_->start))
        showDeleteConfirmation(*row, true);
}

void TableView::cellEditControlTapped(TableViewCell& cell)
{
    auto path = indexPathForCell(&cell);
    if (!path)
        return;
    // The edit control toggles the row's confirmation.
    if (deleteConfirmation_ == path)
        hideDeleteConfirmation(true);
    else
        showDeleteConfirmation(*path, true);
}

void TableView::cellDeleteButtonTapped(TableViewCell& cell)
{
    auto path = indexPathForCell(&cell);
    auto* source = editingDataSource();
    if (!path || !source)
        return;
    auto keep = retained();
    // commitEditingStyle may call deleteRowsAtIndexPaths, which clears the confirmation itself.
    source->commitEditingStyle(*this, TableViewCell::EditingStyle::Delete, *path);
    // A data source that kept the row leaves it showing its content again.
    if (deleteConfirmation_ == path)
        hideDeleteConfirmation(true);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation)
{
    // A table that never loaded just loads the new data.
    if (!loaded_) {
        reloadData();
        return;
    }
    if (geometryDirty_)
        computeGeometry();
    std::vector<IndexPath> deleted(indexPaths.begin(), indexPaths.end());
    std::sort(deleted.begin(), deleted.end());
    // Sorting allows binary_search below, and duplicate paths count once.
    deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());

    const int oldSectionCount = static_cast<int>(sections_.size());
    for (const IndexPath& path : deleted) {
        // Every path must exist in the old geometry. The message reports the old row count, or 0
        // for a missing section.
        if (!isValid(path)) {
            int rows = path.section >= 0 && path.section < oldSectionCount
                ? static_cast<int>(sections_[path.section].rowHeights.size())
                : 0;
            fatal(fmt::format("TableView: Invalid update: attempt to delete row {} from section {}, which "
                              "contains only {} rows before the update",
                              path.row, path.section, rows));
        }
    }
    TableViewDataSource* source = dataSource_.get();
    const int newSectionCount = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
    // Deleting rows must not change the number of sections.
    if (newSectionCount != oldSectionCount)
        fatal(fmt::format("TableView: Invalid update: invalid number of sections. The number of sections after "
                          "the update ({}) must be equal to the number before the update ({})",
                          newSectionCount, oldSectionCount));
    for (int s = 0; s < oldSectionCount; ++s) {
        int before = static_cast<int>(sections_[s].rowHeights.size());
        int removed = static_cast<int>(
            std::count_if(deleted.begin(), deleted.end(), [s](const IndexPath& p) { return p.section == s; }));
        int after = std::max(0, source->numberOfRowsInSection(*this, s));
        // Example: a section of 5 rows losing rows 1 and 3 must now report 3.
        if (after != before - removed)
            fatal(fmt::format("TableView: Invalid update: invalid number of rows in section {}. The number of rows "
                              "after the update ({}) must be equal to the number before the update ({}), minus {} "
                              "deleted",
                              s, after, before, removed));
    }

    // Where a surviving row moves: up by the deleted rows above it.
    auto moved = [&](const IndexPath& path) -> std::optional<IndexPath> {
        if (std::binary_search(deleted.begin(), deleted.end(), path))
            return std::nullopt;
        int above = static_cast<int>(std::count_if(deleted.begin(), deleted.end(), [&](const IndexPath& p) {
            return p.section == path.section && p.row < path.row;
        }));
        return IndexPath::forRow(path.row - above, path.section);
    };

    deleteConfirmation_.reset();
    unhighlight();
    // The selection follows its row, or clears when that row was deleted.
    if (selected_)
        selected_ = moved(*selected_);

    std::vector<std::shared_ptr<TableViewCell>> leaving;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> remaining;
    // Surviving cells are re-keyed to their new paths; cells of deleted rows leave.
    for (auto& [path, cell] : visible_) {
        if (auto to = moved(path))
            remaining[*to] = cell;
        else
            leaving.push_back(cell);
    }
    visible_ = std::move(remaining);
    // The geometry now comes from the data source after the deletion.
    computeGeometry();

    if (animation == RowAnimation::None) {
        for (auto& cell : leaving)
            recycle(cell);
        clampOffsetToContent();
        tile();
        return;
    }

    const double width = bounds().width();
    for (auto& cell : leaving)
        leaving_.push_back(cell);
    // Weak, so a completion that runs after the table is gone only removes the cells.
    WeakRef<TableView> self(this);
    Animation::animate(
        rowAnimationDuration,
        [&] {
            // Departing cells slide out by the full width or fade out.
            for (auto& cell : leaving) {
                cell->setShowsDeleteConfirmation(false, false);
                Rect frame = cell->frame();
                switch (animation) {
                case RowAnimation::Left:
                    cell->setFrame(frame.offsetBy(-width, 0));
                    break;
                case RowAnimation::Right:
                    cell->setFrame(frame.offsetBy(width, 0));
                    break;
                case RowAnimation::Fade:
                case RowAnimation::None:
                    cell->setAlpha(0);
                    break;
                }
            }
            // Inside the block, surviving cells animate to their new frames. Newly shown cells are
            // placed without animation by placeCell.
            clampOffsetToContent();
            tile();
        },
        [self, leaving](bool) {
            auto* table = self.get();
            for (auto& cell : leaving) {
                if (!table) {
                    cell->removeFromSuperview();
                    continue;
                }
                std::erase(table->leaving_, cell);
                // Recycling restores alpha and transform before queueing.
                table->recycle(cell);
            }
        });
}

void TableView::describe(ViewDescription& description) const
{
    ScrollView::describe(description);
    // Adds the grouped and editing flags after the scroll view's own description.
    if (style_ == Style::Grouped)
        description.addFlag("grouped");
    if (editing_)
        description.addFlag("editing");
}

} // namespace tk
