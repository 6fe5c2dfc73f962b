/*
 * Drives a pull-to-refresh header and a load-more footer on a table, using simulated touches and
 * direct calls. The fixture window holds a 20-row table placed 40 points down, with a header and a
 * footer added as its subviews whose actions only count calls. Touches come from TouchDriver, and
 * waits let scrolling and animations settle before the checks. These cover the model offset and
 * presented bounds, the insets, and each component's state and label text. Each component goes
 * from idle to armed to refreshing, and gives its inset back when refreshing ends or it is
 * removed.
 */
#include "platform/RefreshFooter.h"
#include "platform/RefreshHeader.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/TableView.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tk;

namespace {

// Data source with count rows, reusing cells under the id row; the offsets below assume 44-point
// rows.
class Rows : public Object, public TableViewDataSource {
public:
    int count = 20;
    int numberOfRowsInSection(TableView&, int) override { return count; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath&) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        return cell ? cell : std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
    }
};

struct PullFixture : ::testing::Test {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 40, 320, 440));
    Rows rows;
    int pulls = 0;
    int loads = 0;
    // The actions only count how often they fire.
    std::shared_ptr<RefreshHeader> header = std::make_shared<RefreshHeader>([this] { ++pulls; });
    std::shared_ptr<RefreshFooter> footer = std::make_shared<RefreshFooter>([this] { ++loads; });
    TouchDriver finger{*window};

    // The header and footer go in as the table's own subviews; reloadData then lays out the rows
    // whose end places the footer.
    void SetUp() override
    {
        window->makeKeyAndVisible();
        window->addSubview(table);
        table->setDataSource(&rows);
        table->setTableFooterView(std::make_shared<View>());
        table->addSubview(header);
        table->addSubview(footer);
        table->reloadData();
    }
    // Finger moves that end at rest, so the content does not glide.
    void moveTo(double y)
    {
        TouchDriver::wait(0.05);
        finger.move({160, y});
    }
    std::string headerText() const { return header->stateLabel()->text(); }
    std::string footerText() const { return footer->stateLabel()->text(); }
};

TEST_F(PullFixture, HeaderTextsFollowThePullAndAnArmedReleaseRefreshesOnce)
{
    // At rest the header sits just above the content, at minus its own height.
    EXPECT_EQ(header->frame(), Rect(0, -RefreshHeader::height, 320, RefreshHeader::height));
    EXPECT_EQ(headerText(), "下拉可以刷新");

    struct Step {
        double fingerY; // touch-down at 100
        std::string text;
        RefreshComponent::State state;
    };
    // The content moves at half the finger's speed past the top: 54 points
    // of pull need 108 points of finger.
    const Step steps[] = {
        {160, "下拉可以刷新", RefreshComponent::State::Idle},  // 30 pulled
        {220, "松开立即刷新", RefreshComponent::State::Armed}, // 60
        {180, "下拉可以刷新", RefreshComponent::State::Idle},  // 40: back under the distance
        {240, "松开立即刷新", RefreshComponent::State::Armed}, // 70
    };
    finger.down({160, 100});
    for (const auto& step : steps) {
        moveTo(step.fingerY);
        EXPECT_EQ(headerText(), step.text) << "finger at " << step.fingerY;
        EXPECT_EQ(header->state(), step.state);
    }
    EXPECT_EQ(pulls, 0);
    // Holds still before the release, so the content does not fling.
    TouchDriver::wait(0.2);
    finger.move({160, 240});
    finger.up();

    EXPECT_EQ(pulls, 1);
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(headerText(), "正在刷新数据中...");
    // Refreshing adds the header's height to the top inset. Once the scroll settles, the header
    // sits at window y 40, the table's top.
    EXPECT_EQ(table->contentInset().top, RefreshHeader::height);
    TouchDriver::wait(1);
    // The content rests with the header in view.
    EXPECT_EQ(table->contentOffset(), Point(0, -RefreshHeader::height));
    EXPECT_EQ(header->frameInWindow(), Rect(0, 40, 320, RefreshHeader::height));
    EXPECT_EQ(pulls, 1);

    header->endRefreshing();
    EXPECT_FALSE(header->isRefreshing());
    EXPECT_EQ(headerText(), "下拉可以刷新");
    EXPECT_EQ(table->contentInset().top, 0);
    // endRefreshing sets the model offset back to 0 at once and animates only the presented
    // bounds, which are checked midway and at the end.
    EXPECT_EQ(table->contentOffset(), Point(0, 0)); // the model at once
    TouchDriver::wait(0.1);
    double shown = table->presentedBounds().y();
    EXPECT_LT(shown, 0);
    EXPECT_GT(shown, -RefreshHeader::height);
    TouchDriver::wait(1);
    EXPECT_EQ(table->presentedBounds().y(), 0);
    EXPECT_EQ(header->frame(), Rect(0, -RefreshHeader::height, 320, RefreshHeader::height));

    // A pull that is released short of the distance does nothing.
    finger.drag({160, 100}, {160, 180}, 1.0);
    TouchDriver::wait(1);
    EXPECT_EQ(pulls, 1);
    EXPECT_EQ(headerText(), "下拉可以刷新");
    EXPECT_EQ(table->contentOffset(), Point(0, 0));
}

TEST_F(PullFixture, EndRefreshingInsideAnAnimationBlockIsPartOfTheBlock)
{
    header->beginRefreshing();
    ASSERT_EQ(table->contentOffset(), Point(0, -RefreshHeader::height));
    // endRefreshing inside an animation block takes the block's 1-second duration instead of its
    // own.
    Animation::animate(1.0, [&] { header->endRefreshing(); });
    EXPECT_EQ(table->contentOffset(), Point(0, 0));
    bool found = false;
    for (const auto& running : Animation::running()) {
        if (running.view == table.get() && running.property == AnimatedProperty::Bounds) {
            found = true;
            EXPECT_EQ(running.duration, 1.0);
        }
    }
    EXPECT_TRUE(found);
    TouchDriver::wait(0.5);
    // Halfway through, the bounds are still above 0; after 1.1 seconds the animation is done.
    EXPECT_LT(table->presentedBounds().y(), 0);
    TouchDriver::wait(0.6);
    EXPECT_EQ(table->presentedBounds().y(), 0);
}

TEST_F(PullFixture, BeginRefreshingFromCodeRunsTheActionInsideTheCall)
{
    bool refreshingDuringAction = false;
    Point offsetDuringAction;
    header->setRefreshingAction([&] {
        ++pulls;
        refreshingDuringAction = header->isRefreshing();
        offsetDuringAction = table->contentOffset();
    });
    // The action runs inside beginRefreshing, after the state turns refreshing and the offset
    // moves to show the header.
    header->beginRefreshing();
    EXPECT_EQ(pulls, 1);
    EXPECT_TRUE(refreshingDuringAction);
    EXPECT_EQ(offsetDuringAction, Point(0, -RefreshHeader::height));
    // Repeated begin and end calls do nothing.
    header->beginRefreshing(); // already refreshing
    EXPECT_EQ(pulls, 1);
    header->endRefreshing();
    header->endRefreshing(); // already idle
    EXPECT_EQ(table->contentInset().top, 0);

    // An action that ends the refresh at once, as a page without network does.
    header->setRefreshingAction([&] {
        ++pulls;
        header->endRefreshing();
    });
    // An action that ends the refresh inside the call leaves the header idle, with its inset back,
    // by the time beginRefreshing returns.
    header->beginRefreshing();
    EXPECT_EQ(pulls, 2);
    EXPECT_FALSE(header->isRefreshing());
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(headerText(), "下拉可以刷新");
}

TEST_F(PullFixture, ATargetThatDiedIsNotCalledAndARemovedHeaderGivesItsInsetBack)
{
    struct Page : Object {
        int refreshes = 0;
        void headerRefresh() { ++refreshes; }
    };
    auto page = std::make_unique<Page>();
    // A target and a member function take the place of a closure.
    header->setRefreshingTarget(page.get(), &Page::headerRefresh);
    header->beginRefreshing();
    EXPECT_EQ(page->refreshes, 1);
    header->endRefreshing();
    page.reset();
    // The header still enters refreshing; only the call to the page is skipped.
    header->beginRefreshing(); // must not reach the dead page
    EXPECT_TRUE(header->isRefreshing());

    // Removing the header mid-refresh ends the refresh and gives the top inset back.
    header->removeFromSuperview();
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_FALSE(header->isRefreshing());
}

TEST_F(PullFixture, FooterLoadsMoreFromADragPastTheBottom)
{
    // 20 rows × 44 = 880 points of content, minus the 440-point table, gives 440 as the last
    // offset; the footer sits at 880.
    table->setContentOffset({0, 440}); // the end: 20 × 44 − 440
    EXPECT_EQ(footer->frame(), Rect(0, 880, 320, RefreshFooter::height));
    EXPECT_EQ(footerText(), "");

    finger.down({160, 400});
    // 40 points of finger give 20 of pull past the end, half the finger's travel as at the top.
    // 100 points give 50 and arm the footer, whose label stays empty until it loads.
    moveTo(360); // 20 past the end
    EXPECT_EQ(footer->state(), RefreshComponent::State::Idle);
    moveTo(300); // 50 past it
    EXPECT_EQ(footer->state(), RefreshComponent::State::Armed);
    EXPECT_EQ(footerText(), "");
    EXPECT_EQ(header->state(), RefreshComponent::State::Idle);
    TouchDriver::wait(0.2);
    finger.move({160, 300});
    finger.up();

    EXPECT_EQ(loads, 1);
    EXPECT_EQ(pulls, 0);
    EXPECT_EQ(footerText(), "正在加载更多的数据...");
    // Loading adds the footer's height to the bottom inset. The settled offset then shows the
    // footer at the window's bottom edge, 480.
    EXPECT_EQ(table->contentInset().bottom, RefreshFooter::height);
    TouchDriver::wait(1);
    EXPECT_EQ(table->contentOffset(), Point(0, 440 + RefreshFooter::height));
    EXPECT_EQ(footer->frameInWindow(), Rect(0, 480 - RefreshFooter::height, 320, RefreshFooter::height));

    // More rows arrive; the footer follows the content's end.
    rows.count = 29;
    // Reloading moves the footer to the new end, 29 × 44 = 1276.
    table->reloadData();
    EXPECT_EQ(footer->frame().y(), 29 * 44);
    // Ending the load empties the label and gives the inset back without starting another load.
    footer->endRefreshing();
    EXPECT_EQ(footerText(), "");
    EXPECT_EQ(table->contentInset().bottom, 0);
    EXPECT_EQ(loads, 1);
}

TEST_F(PullFixture, AShortListLoadsMoreWhenPulledUpFromItsTop)
{
    rows.count = 3;
    table->reloadData();
    // 3 × 44 = 132: the footer follows the short content, not the table's height.
    EXPECT_EQ(footer->frame().y(), 132);
    // With content shorter than the table, the end is offset 0, and 120 points of finger give 60
    // past it.
    finger.drag({160, 400}, {160, 280}, 1.0); // 60 past the end, which is the top
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(footerText(), "正在加载更多的数据...");
    TouchDriver::wait(1);
    // The offset stays 0 after loading, and the header is never triggered.
    EXPECT_EQ(table->contentOffset(), Point(0, 0));
    EXPECT_EQ(pulls, 0);
}

} // namespace
