/*
 * Drives a TableView inside a key window with a TouchDriver finger and checks cell reuse on
 * scrolling, reload, row and header layout, tap selection, scrolling to a row, swipe-to-delete and
 * edit mode. Rows holds the model as sections of strings, plus optional row heights and header
 * heights and views, and counts the cells it has to create. PlainSource and DeletingSource attach
 * it to the plain and editing data-source interfaces. TableFixture puts a 440-point-tall table at
 * y 40 in a 320x480 window, fills 100 rows, sets source and delegate and reloads, so each test
 * starts with rows 0 to 9 on screen.
 */
#include "foundation/RunLoop.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TableViewEditingDataSource.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tk;

namespace {

// A list of texts in sections, shown in cells reused under "row".
class Rows : public Object, public TableViewDelegate {
public:
    // Starts as one empty section, so the table sees one section even before fill runs.
    std::vector<std::vector<std::string>> sections{{}};
    // Paths missing from this map, and sections missing from the two maps below, fall back to the
    // delegate's base behaviour. Only the entries a test sets differ from the defaults.
    std::map<IndexPath, double> heights;
    std::map<int, double> headerHeights;
    std::map<int, std::shared_ptr<View>> headerViews;
    // Counts only cells built because the reuse queue was empty, which is how the tests observe
    // reuse.
    int cellsMade = 0;
    std::vector<IndexPath> selections;
    std::vector<std::string> scrollEvents;

    // Replaces every section with one section of count rows, texted "row 0" up to "row count-1".
    void fill(int count)
    {
        sections = {{}};
        for (int i = 0; i < count; ++i)
            sections[0].push_back("row " + std::to_string(i));
    }

    int sectionCount() { return static_cast<int>(sections.size()); }
    int rowCount(int section) { return static_cast<int>(sections[section].size()); }
    // Takes a cell queued under "row" first and builds one only when the queue is empty. Either
    // way it sets the text, since a reused cell still shows its previous row.
    std::shared_ptr<TableViewCell> cell(TableView& table, const IndexPath& path)
    {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
            ++cellsMade;
        }
        cell->textLabel()->setText(sections[path.section][path.row]);
        return cell;
    }

    double heightForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        auto it = heights.find(path);
        return it == heights.end() ? TableViewDelegate::heightForRowAtIndexPath(table, path) : it->second;
    }
    double heightForHeaderInSection(TableView& table, int section) override
    {
        auto it = headerHeights.find(section);
        return it == headerHeights.end() ? TableViewDelegate::heightForHeaderInSection(table, section) : it->second;
    }
    std::shared_ptr<View> viewForHeaderInSection(TableView&, int section) override
    {
        auto it = headerViews.find(section);
        // A null view means no header view for that section, although headerHeights may still
        // reserve space for it.
        return it == headerViews.end() ? nullptr : it->second;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& path) override { selections.push_back(path); }
    void scrollViewWillBeginDragging(ScrollView&) override { scrollEvents.push_back("willBeginDragging"); }
};

class PlainSource : public Rows, public TableViewDataSource {
public:
    // Only the plain interface: with no canEdit or commit methods, swipes on this source reveal
    // nothing.
    int numberOfSectionsInTableView(TableView&) override { return sectionCount(); }
    int numberOfRowsInSection(TableView&, int section) override { return rowCount(section); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override
    {
        return cell(t, p);
    }
};

// Deletes rows as the favourites list does: model first, then the table.
class DeletingSource : public Rows, public TableViewEditingDataSource {
public:
    // Every committed deletion, in the order the table asked for it.
    std::vector<IndexPath> commits;
    // Row numbers, matched in any section, that canEditRowAtIndexPath refuses.
    std::set<int> readOnlyRows;
    // When set, commitEditingStyle leaves the model alone, so the table's row-count check after
    // deleteRowsAtIndexPaths sees counts that don't add up.
    bool forgetToUpdateModel = false;

    int numberOfSectionsInTableView(TableView&) override { return sectionCount(); }
    int numberOfRowsInSection(TableView&, int section) override { return rowCount(section); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override
    {
        return cell(t, p);
    }
    bool canEditRowAtIndexPath(TableView&, const IndexPath& p) override { return !readOnlyRows.count(p.row); }
    // The model row is erased before deleteRowsAtIndexPaths because the table compares the count
    // before the update, minus the deletions, with numberOfRowsInSection afterwards.
    void commitEditingStyle(TableView& table, TableViewCell::EditingStyle style, const IndexPath& p) override
    {
        // ASSERT_EQ returns from this void function on failure, so a style other than Delete
        // removes nothing.
        ASSERT_EQ(style, TableViewCell::EditingStyle::Delete);
        commits.push_back(p);
        if (!forgetToUpdateModel)
            sections[p.section].erase(sections[p.section].begin() + p.row);
        table.deleteRowsAtIndexPaths({p}, TableView::RowAnimation::Left);
    }
};

template <class Source>
struct TableFixture : ::testing::Test {
    // The table sits 40 points down in this window and is 440 tall, so row 9 (396 to 440) ends
    // exactly at its bottom.
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 40, 320, 440));
    // The finger refers to the window, which is declared earlier and so is built first by member
    // initialisation order.
    TouchDriver finger{*window};
    Source rows;

    void SetUp() override
    {
        window->makeKeyAndVisible();
        window->addSubview(table);
        rows.fill(100);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        // Called once both source and delegate are set, so the first load asks for counts, heights
        // and the first screen of cells together.
        table->reloadData();
    }

    // The window point in the middle of a row (at the current offset).
    Point pointOfRow(int row, double x = 160)
    {
        // The row rect is in content coordinates. Converting to nullptr gives window coordinates,
        // which take the current offset and the table's 40-point origin into account.
        Rect r = table->rectForRowAtIndexPath(IndexPath::forRow(row, 0));
        return table->convertPointTo({x, r.midY()}, nullptr);
    }
    // Drags upward by dy in ten steps 30 ms apart, then holds still for 0.2 s before lifting, so
    // the lift carries no fresh movement. The offset ends exactly dy further down, as the tests
    // assert, and the final second lets anything still settling finish.
    void scrollBy(double dy)
    {
        finger.down({160, 300});
        for (int i = 1; i <= 10; ++i) {
            TouchDriver::wait(0.03);
            // A negative dy drags downward, scrolling back toward the top.
            finger.move({160, 300 - dy * i / 10});
        }
        TouchDriver::wait(0.2);
        finger.move({160, 300 - dy});
        finger.up();
        TouchDriver::wait(1);
    }
    std::vector<std::string> visibleTexts()
    {
        std::vector<std::string> texts;
        for (auto* cell : table->visibleCells())
            texts.push_back(cell->textLabel()->text());
        return texts;
    }
    // Counts only cell subviews, leaving out headers, footers and any other views the table adds.
    std::size_t cellSubviews()
    {
        return static_cast<std::size_t>(std::count_if(table->subviews().begin(), table->subviews().end(),
                                                      [](auto& v) { return dynamic_cast<TableViewCell*>(v.get()); }));
    }
};

using TableViewTest = TableFixture<PlainSource>;
using TableEditingTest = TableFixture<DeletingSource>;
using TableEditingDeathTest = TableFixture<DeletingSource>;

TEST_F(TableViewTest, OnlyVisibleRowsHaveCellsAndRowsLeavingTheScreenLendTheirCells)
{
    // 440 points show rows 0..9 (row 9 ends at 440).
    EXPECT_EQ(rows.cellsMade, 10);
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(cellSubviews(), 10u);
    EXPECT_EQ(table->contentSize(), Size(320, 4400));
    std::set<TableViewCell*> firstFour;
    for (int r = 0; r < 4; ++r)
        firstFour.insert(table->cellForRowAtIndexPath(IndexPath::forRow(r, 0)));

    // Rows 0 to 3 end by 176, above the new offset of 200, so their cells go to the queue and come
    // back for rows 10 onward.
    scrollBy(200);
    ASSERT_EQ(table->contentOffset(), Point(0, 200));
    // Rows 4..14 overlap 200..640.
    auto paths = table->indexPathsForVisibleRows();
    ASSERT_EQ(paths.size(), 11u);
    EXPECT_EQ(paths.front(), IndexPath::forRow(4, 0));
    EXPECT_EQ(paths.back(), IndexPath::forRow(14, 0));
    EXPECT_EQ(cellSubviews(), 11u);
    EXPECT_EQ(rows.cellsMade, 11); // four came back from the top, one is new
    // Each of the four early cells now shows a row at or past 10, showing the queue handed them
    // back.
    for (auto* reused : firstFour) {
        auto at = table->indexPathForCell(reused);
        ASSERT_TRUE(at.has_value());
        EXPECT_GE(at->row, 10);
    }
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(0, 0)), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(10, 0))->textLabel()->text(), "row 10");
    // Row 10 is at 10 * 44 = 440: cell frames stay in content coordinates and don't move with the
    // offset.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(10, 0))->frame(), Rect(0, 440, 320, 44));
    auto* cell12 = table->cellForRowAtIndexPath(IndexPath::forRow(12, 0));
    EXPECT_EQ(table->indexPathForCell(cell12), IndexPath::forRow(12, 0));
    // Every queued cell has been taken again; none is left waiting.
    EXPECT_EQ(table->reusableCellCount(), 0u);

    // Far down and back: the number of cells never grows past what one screen needs.
    scrollBy(2000);
    scrollBy(-2000);
    // The bound is one above the 11 rows a 440-point view can partly cover at an offset that isn't
    // a multiple of 44.
    EXPECT_LE(rows.cellsMade, 12);
    // Cells that scrolled away are not left behind as subviews.
    EXPECT_EQ(cellSubviews(), table->visibleCells().size());
}

TEST_F(TableViewTest, ReloadAsksAgainAndGivesEachRowBackItsCell)
{
    auto* first = table->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    auto* third = table->cellForRowAtIndexPath(IndexPath::forRow(2, 0));
    rows.sections[0][2] = "changed";
    // cellsMade stays at 10, so reload reuses every cell, and the checks below show each row gets
    // back the same cell with its text asked for again.
    table->reloadData();
    EXPECT_EQ(rows.cellsMade, 10);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(0, 0)), first);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0)), third);
    EXPECT_EQ(third->textLabel()->text(), "changed");

    // A shorter list brings a scrolled position back inside it.
    table->setContentOffset({0, 3000});
    rows.fill(12);
    table->reloadData();
    // Twelve rows are 528 points, so the largest offset is 528 - 440 = 88 and 3000 is clamped down
    // to it.
    EXPECT_EQ(table->contentOffset(), Point(0, 12 * 44 - 440));
    EXPECT_EQ(visibleTexts().back(), "row 11");
}

TEST_F(TableViewTest, HeightsSectionHeadersAndTheTableHeaderLayOutTheRows)
{
    // Section 0's rows get 50, 60 and 70 from heights. Section 1 has no entries and uses the
    // default 44.
    rows.sections = {{"a", "b", "c"}, {"d", "e"}};
    rows.heights = {{IndexPath::forRow(0, 0), 50}, {IndexPath::forRow(1, 0), 60}, {IndexPath::forRow(2, 0), 70}};
    rows.headerHeights = {{0, 0}, {1, 20}};
    auto sectionHeader = std::make_shared<View>();
    rows.headerViews[1] = sectionHeader;
    auto header = std::make_shared<View>(Rect(0, 0, 10, 100));
    // Keeps its 100-point height but is widened to the table's 320, and the rows start below it.
    table->setTableHeaderView(header);
    // A footer view, even a zero-sized one, turns off separators below the last row; clearing it
    // at the end turns them back on.
    table->setTableFooterView(std::make_shared<View>());
    table->reloadData();

    struct Expect {
        IndexPath path;
        Rect rect;
    };
    // Trace: header 0 to 100; section 0 rows 100 to 150, 150 to 210 and 210 to 280; section 1
    // header 280 to 300; its rows 300 to 344 and 344 to 388. That last edge is also the content
    // height.
    const Expect expected[] = {
        {IndexPath::forRow(0, 0), {0, 100, 320, 50}}, {IndexPath::forRow(1, 0), {0, 150, 320, 60}},
        {IndexPath::forRow(2, 0), {0, 210, 320, 70}}, {IndexPath::forRow(0, 1), {0, 300, 320, 44}},
        {IndexPath::forRow(1, 1), {0, 344, 320, 44}},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(table->rectForRowAtIndexPath(e.path), e.rect) << toString(e.path);
        auto* cell = table->cellForRowAtIndexPath(e.path);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->frame(), e.rect);
    }
    EXPECT_EQ(header->frame(), Rect(0, 0, 320, 100));
    EXPECT_EQ(table->rectForHeaderInSection(1), Rect(0, 280, 320, 20));
    EXPECT_EQ(sectionHeader->superview(), table.get());
    EXPECT_EQ(sectionHeader->frame(), Rect(0, 280, 320, 20));
    EXPECT_EQ(table->contentSize(), Size(320, 388));
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 299}), std::nullopt); // the section header
    EXPECT_EQ(table->indexPathForRowAtPoint({5, 300}), IndexPath::forRow(0, 1));
    EXPECT_FALSE(table->drawsSeparatorsBelowLastRow());

    // The header scrolls with the rows.
    table->setContentOffset({0, 60});
    // At offset 60 the header's content y of 0 lands at 0 - 60 + 40 = -20 in the window.
    EXPECT_EQ(header->frameInWindow(), Rect(0, -20, 320, 100));
    table->setTableFooterView(nullptr);
    EXPECT_TRUE(table->drawsSeparatorsBelowLastRow());
}

TEST_F(TableViewTest, WithoutADelegateRowsTakeTheDefaultHeightAndOneSection)
{
    // Implements only the two required methods, so the section count, heights and everything else
    // fall back to defaults.
    struct Minimal : Object, TableViewDataSource {
        int numberOfRowsInSection(TableView&, int) override { return 3; }
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override
        {
            return std::make_shared<TableViewCell>();
        }
    } minimal;
    // Never added to a window and never reloaded, yet the queries below still see all three rows.
    auto plain = std::make_shared<TableView>(Rect(0, 0, 320, 400));
    plain->setDataSource(&minimal);
    EXPECT_EQ(plain->numberOfSections(), 1);
    // Row 2 at 2 * 44 = 88 means the default height used here is 44.
    EXPECT_EQ(plain->rectForRowAtIndexPath(IndexPath::forRow(2, 0)), Rect(0, 88, 320, TableView::defaultRowHeight));
    EXPECT_EQ(plain->visibleCells().size(), 3u);

    auto grouped = std::make_shared<TableView>(Rect(0, 0, 320, 400), TableView::Style::Grouped);
    grouped->setDataSource(&minimal);
    // The grouped style leaves header space above the first row even with no delegate to ask.
    EXPECT_EQ(grouped->rectForRowAtIndexPath(IndexPath::forRow(0, 0)).y(), TableView::groupedSectionHeaderHeight);
}

TEST_F(TableViewTest, ATapHighlightsThenSelectsAndTheSelectionStaysUntilDeselected)
{
    auto* cell = table->cellForRowAtIndexPath(IndexPath::forRow(2, 0));
    // Touching down only highlights; selection and the delegate call wait for the lift.
    finger.down(pointOfRow(2));
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_FALSE(cell->isSelected());
    finger.up();
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(rows.selections, (std::vector<IndexPath>{IndexPath::forRow(2, 0)}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(2, 0));

    // It stays: time passes, the row scrolls away and comes back in another cell.
    TouchDriver::wait(5);
    // 600 points move row 2 (88 to 132) well above the visible area, so its cell is reused for
    // another row and must not carry the selected state along.
    scrollBy(600);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0)), nullptr);
    for (auto* visible : table->visibleCells())
        EXPECT_FALSE(visible->isSelected());
    scrollBy(-600);
    ASSERT_NE(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0)), nullptr);
    // The table keeps the selection by index path and reapplies it to whichever cell now shows row
    // 2.
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->isSelected());

    // Tapping another row moves the selection.
    finger.tap(pointOfRow(4));
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->isSelected());
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath::forRow(4, 0))->isSelected());

    // Deselecting in code does not call the delegate, so only the two taps are recorded.
    table->deselectRowAtIndexPath(IndexPath::forRow(4, 0), true);
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(4, 0))->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_EQ(rows.selections.size(), 2u);
}

TEST_F(TableViewTest, ADragThatScrollsSelectsNothing)
{
    auto* cell = table->cellForRowAtIndexPath(IndexPath::forRow(5, 0));
    finger.down(pointOfRow(5));
    EXPECT_TRUE(cell->isHighlighted());
    // Moving 40 points turns the touch into a scroll: the highlight is cancelled and the delegate
    // hears willBeginDragging once.
    finger.move(pointOfRow(5) - Point{0, 40});
    EXPECT_FALSE(cell->isHighlighted());
    finger.up();
    EXPECT_TRUE(rows.selections.empty());
    EXPECT_EQ(rows.scrollEvents, (std::vector<std::string>{"willBeginDragging"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViewTest, ScrollToRowPutsItAtTheAskedPlaceWithinTheRange)
{
    struct Case {
        int row;
        TableView::ScrollPosition position;
        double offset;
    };
    // Row 20 spans 880 to 924. Top puts 880 at the top; Bottom puts 924 at the bottom (924 - 440);
    // Middle puts its centre 902 at the middle (902 - 220). Row 99 at the top would need 4356,
    // beyond the largest offset of 4400 - 440 = 3960.
    const Case cases[] = {
        {20, TableView::ScrollPosition::Top, 880},
        {20, TableView::ScrollPosition::Bottom, 924 - 440},
        {20, TableView::ScrollPosition::Middle, 902 - 220},
        {99, TableView::ScrollPosition::Top, 4400 - 440}, // clamped at the end
        {1, TableView::ScrollPosition::Bottom, 0},         // clamped at the start
    };
    for (const auto& c : cases) {
        table->setContentOffset({0, 0});
        table->scrollToRowAtIndexPath(IndexPath::forRow(c.row, 0), c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.offset) << "row " << c.row;
        // Even without animation, the row has a cell right after the call.
        EXPECT_NE(table->cellForRowAtIndexPath(IndexPath::forRow(c.row, 0)), nullptr);
    }
    // None: the least move that shows the row whole.
    table->setContentOffset({0, 100});
    table->scrollToRowAtIndexPath(IndexPath::forRow(15, 0), TableView::ScrollPosition::None, true);
    TouchDriver::wait(1);
    // Row 15 ends at 704, below the visible bottom of 100 + 440 = 540. The least move brings 704
    // to the bottom edge, so the offset is 704 - 440 = 264.
    EXPECT_EQ(table->contentOffset().y, 16 * 44 - 440);
}

TEST_F(TableViewTest, ALeftSwipeRevealsNothingWhenTheDataSourceCannotDelete)
{
    // A leftward drag across row 3 from x 280 to 120 in 0.2 s. The plain source cannot edit, so no
    // delete button opens, and the drag is not taken as a tap either.
    finger.drag(pointOfRow(3, 280), pointOfRow(3, 120), 0.2);
    auto* cell = table->cellForRowAtIndexPath(IndexPath::forRow(3, 0));
    EXPECT_FALSE(cell->showsDeleteConfirmation());
    EXPECT_EQ(table->indexPathShowingDeleteConfirmation(), std::nullopt);
    EXPECT_TRUE(rows.selections.empty());
}

TEST_F(TableEditingTest, SwipeToDeleteShowsTheButtonAndItsTapCommitsAndAnimatesTheRowOut)
{
    auto* swiped = table->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
    auto* below = table->cellForRowAtIndexPath(IndexPath::forRow(2, 0));
    finger.drag(pointOfRow(1, 280), pointOfRow(1, 120), 0.2);
    EXPECT_EQ(table->indexPathShowingDeleteConfirmation(), IndexPath::forRow(1, 0));
    ASSERT_TRUE(swiped->showsDeleteConfirmation());
    // The button belongs to the cell and can only be reached while that cell shows the
    // confirmation.
    Button* button = swiped->deleteConfirmationButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->currentTitle(), "删除");
    EXPECT_EQ(button->frame(), Rect(320 - TableViewCell::deleteButtonWidth, 0, TableViewCell::deleteButtonWidth, 44));
    // The content view slides left by the button's width to make room, while the table itself does
    // not scroll.
    EXPECT_EQ(swiped->contentView()->frame().x(), -TableViewCell::deleteButtonWidth);
    EXPECT_TRUE(rows.selections.empty());
    EXPECT_EQ(table->contentOffset(), Point(0, 0));

    // tap returns the view that took the touch, so this checks that the button, not the cell, was
    // hit.
    EXPECT_EQ(finger.tap(*button), button);
    EXPECT_EQ(rows.commits, (std::vector<IndexPath>{IndexPath::forRow(1, 0)}));
    // The count drops to 99 at once because commitEditingStyle erased the model row before telling
    // the table.
    EXPECT_EQ(table->numberOfRowsInSection(0), 99);
    EXPECT_EQ(table->indexPathShowingDeleteConfirmation(), std::nullopt);
    EXPECT_TRUE(rows.selections.empty());

    // The row below takes row 1 at once in the model and slides up on the clock.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0)), below);
    EXPECT_EQ(below->frame(), Rect(0, 44, 320, 44));
    EXPECT_EQ(below->textLabel()->text(), "row 2");
    EXPECT_EQ(swiped->superview(), table.get()); // still sliding out
    // The removed cell stays a subview only for its exit animation and is no longer mapped to any
    // index path.
    EXPECT_EQ(table->indexPathForCell(swiped), std::nullopt);
    // Halfway through, the deleted cell is sliding left between 0 and -320, and the cell below is
    // moving up between 88 and 44.
    TouchDriver::wait(TableView::rowAnimationDuration / 2);
    EXPECT_LT(swiped->presentedFrame().x(), 0);
    EXPECT_GT(swiped->presentedFrame().x(), -320);
    EXPECT_GT(below->presentedFrame().y(), 44);
    EXPECT_LT(below->presentedFrame().y(), 88);
    // A further full duration passes the end: the removed cell leaves the table and the rest sit
    // at their model frames.
    TouchDriver::wait(TableView::rowAnimationDuration);
    EXPECT_EQ(swiped->superview(), nullptr);
    EXPECT_EQ(below->presentedFrame(), Rect(0, 44, 320, 44));
    EXPECT_EQ(cellSubviews(), table->visibleCells().size());
    EXPECT_EQ(visibleTexts().front(), "row 0");
    EXPECT_EQ(visibleTexts()[1], "row 2");
}

TEST_F(TableEditingTest, ATapElsewhereOrARightSwipeTakesTheDeleteButtonAway)
{
    finger.drag(pointOfRow(1, 280), pointOfRow(1, 120), 0.2);
    ASSERT_EQ(table->indexPathShowingDeleteConfirmation(), IndexPath::forRow(1, 0));
    // While a delete button shows, a tap on another row only closes it.
    finger.tap(pointOfRow(4));
    EXPECT_EQ(table->indexPathShowingDeleteConfirmation(), std::nullopt);
    EXPECT_TRUE(rows.selections.empty()) << "the tap that hides the button selects nothing";
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->showsDeleteConfirmation());

    finger.drag(pointOfRow(1, 280), pointOfRow(1, 120), 0.2);
    ASSERT_EQ(table->indexPathShowingDeleteConfirmation(), IndexPath::forRow(1, 0));
    // Dragging right over the same row closes the button without committing.
    finger.drag(pointOfRow(1, 120), pointOfRow(1, 280), 0.2);
    EXPECT_EQ(table->indexPathShowingDeleteConfirmation(), std::nullopt);
    EXPECT_TRUE(rows.commits.empty());

    // canEditRowAtIndexPath now refuses row 2, so a swipe there opens nothing.
    rows.readOnlyRows = {2};
    finger.drag(pointOfRow(2, 280), pointOfRow(2, 120), 0.2);
    EXPECT_EQ(table->indexPathShowingDeleteConfirmation(), std::nullopt);
}

TEST_F(TableEditingTest, EditModeShowsMinusControlsWhoseTapRevealsTheDeleteButton)
{
    rows.readOnlyRows = {0};
    // Animated: model frames change at once, and the wait below lets the animation end before any
    // taps.
    table->setEditing(true, true);
    EXPECT_TRUE(table->isEditing());
    auto* readOnly = table->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    auto* cell = table->cellForRowAtIndexPath(IndexPath::forRow(3, 0));
    // Row 0 is read-only, so its cell gets no minus control.
    EXPECT_EQ(readOnly->editingControl(), nullptr);
    ASSERT_NE(cell->editingControl(), nullptr);
    EXPECT_EQ(cell->contentView()->frame().x(), TableViewCell::editControlWidth); // model value at once
    TouchDriver::wait(1);

    // Rows in edit mode are not selected by a tap.
    finger.tap(pointOfRow(5));
    EXPECT_TRUE(rows.selections.empty());

    // The minus control opens the same delete confirmation on row 3 that a swipe would.
    EXPECT_EQ(finger.tap(*cell->editingControl()), cell->editingControl());
    EXPECT_EQ(table->indexPathShowingDeleteConfirmation(), IndexPath::forRow(3, 0));
    ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
    TouchDriver::wait(1);
    finger.tap(*cell->deleteConfirmationButton());
    EXPECT_EQ(rows.commits, (std::vector<IndexPath>{IndexPath::forRow(3, 0)}));
    EXPECT_EQ(rows.sections[0].size(), 99u);
    // The old row 4 takes index 3 straight away, and edit mode stays on after the deletion.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(3, 0))->textLabel()->text(), "row 4");
    EXPECT_TRUE(table->isEditing());
    // Cells that come on screen while editing show the control too.
    scrollBy(400);
    for (auto* visible : table->visibleCells())
        EXPECT_NE(visible->editingControl(), nullptr);

    // With no animation argument, the controls go and the content returns to x 0 immediately.
    table->setEditing(false);
    for (auto* visible : table->visibleCells()) {
        EXPECT_EQ(visible->editingControl(), nullptr);
        EXPECT_EQ(visible->contentView()->frame().x(), 0);
    }
}

TEST_F(TableEditingTest, DeletingNearTheEndMovesTheOffsetBackInside)
{
    rows.fill(12);
    table->reloadData();
    table->setContentOffset({0, 88}); // the end: 528 - 440
    finger.drag(pointOfRow(11, 280), pointOfRow(11, 120), 0.2);
    finger.tap(*table->cellForRowAtIndexPath(IndexPath::forRow(11, 0))->deleteConfirmationButton());
    EXPECT_EQ(table->contentSize().height, 11 * 44);
    // Content shrinks from 528 to 484, whose largest offset is 484 - 440 = 44, so the offset falls
    // from 88 to 44 at once.
    EXPECT_EQ(table->contentOffset(), Point(0, 44));
    TouchDriver::wait(1);
    // Once the animation ends, the last visible row is the old row 10, now the last in the list.
    EXPECT_EQ(visibleTexts().back(), "row 10");
}

TEST_F(TableEditingDeathTest, DeletingRowsTheModelStillHasIsFatal)
{
    // The model keeps 100 rows, so removing one should leave 99, yet the source still reports 100.
    // The table aborts with the message matched below; the pattern escapes the parentheses because
    // it is a regular expression.
    rows.forgetToUpdateModel = true;
    EXPECT_DEATH(table->deleteRowsAtIndexPaths({IndexPath::forRow(1, 0)}, TableView::RowAnimation::Left),
                 "Invalid update: invalid number of rows in section 0. The number of rows after the update \\(100\\) "
                 "must be equal to the number before the update \\(100\\), minus 1 deleted");
    // Rows in section 0 run from 0 to 99, so deleting row 100 is rejected with its own message.
    EXPECT_DEATH(table->deleteRowsAtIndexPaths({IndexPath::forRow(100, 0)}, TableView::RowAnimation::Left),
                 "Invalid update: attempt to delete row 100 from section 0");
}

} // namespace
