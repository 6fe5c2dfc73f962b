/*
 * Tests the banner view that shows pages in a three-slot paged scroll view: the middle slot holds
 * the current page and the side slots hold its neighbours, wrapping at both ends. Each test builds
 * a fresh banner in a visible window. The banner is as wide as the screen and w * 9 / 16 + 22
 * high. The test gives it page lists through setImageViewArr and moves it with setCurrentPage plus
 * reloadData. It then checks slot frames, the scroll offset, the current page and the indexes that
 * taps report to a recording delegate. Taps and drags come from a TouchDriver acting on the live
 * view tree.
 */
#include "news/PXscrollRoundView.h"

#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Keeps every reported index in call order, so a test can compare the whole sequence of taps and
// not just the last one.
class TapRecorder : public PXscrollRoundDelegate {
public:
    void didClickPage(PXscrollRoundView& view, long index) override
    {
        sender = &view;
        indexes.push_back(index);
    }
    PXscrollRoundView* sender = nullptr;
    std::vector<long> indexes;
};

class BannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        banner = std::make_shared<PXscrollRoundView>(tk::Rect{0, 0, w, h});
        // The banner holds the delegate only weakly; the fixture's shared_ptr keeps the recorder
        // alive for the whole test.
        banner->setDelegate(tk::WeakRef<PXscrollRoundDelegate>(recorder));
        window->addSubview(banner);
        window->makeKeyAndVisible();
    }

    static PXscrollRoundView::Pages pages(int count)
    {
        PXscrollRoundView::Pages list;
        for (int i = 0; i < count; ++i)
            list.push_back(std::make_shared<tk::View>());
        return list;
    }
    const std::vector<std::shared_ptr<tk::View>>& slots() const { return banner->scrollView()->subviews(); }
    bool inScrollView(const std::shared_ptr<tk::View>& page) const
    {
        return page->superview() == banner->scrollView();
    }

    const double w = tk::Screen::size().width;
    // Derived once from the screen width at fixture construction; a 320-point screen gives 320 * 9
    // / 16 + 22 = 202.
    const double h = w * 9 / 16 + 22;
    std::shared_ptr<tk::Window> window = std::make_shared<tk::Window>();
    std::shared_ptr<TapRecorder> recorder = std::make_shared<TapRecorder>();
    std::shared_ptr<PXscrollRoundView> banner;
    tk::TouchDriver finger;
};

TEST_F(BannerTest, CreationSetsUpAPagedThreeSlotScrollViewThatTheUserCannotScroll)
{
    auto* scroll = banner->scrollView();
    EXPECT_EQ(scroll->frame(), (tk::Rect{0, 0, w, h}));
    EXPECT_EQ(scroll->contentSize(), (tk::Size{3 * w, h}));
    EXPECT_TRUE(scroll->isPagingEnabled());
    // Paging is on but user scrolling is off, so pages move only through setCurrentPage and
    // reloadData.
    EXPECT_FALSE(scroll->isScrollEnabled());
    EXPECT_FALSE(scroll->showsHorizontalScrollIndicator());
    EXPECT_EQ(scroll->delegate(), banner.get());
    EXPECT_EQ(scroll->superview(), banner.get());
}

TEST_F(BannerTest, AOnePageListShowsItInTheMiddleAndEveryTapReportsPageOne)
{
    auto list = pages(1);
    banner->setImageViewArr(list);
    EXPECT_EQ(banner->currentPage(), 0);
    // A lone page sits in the middle slot at x = w, and the offset of w scrolls that slot into
    // view.
    EXPECT_EQ(list[0]->frame(), (tk::Rect{w, 0, w, h}));
    EXPECT_EQ(banner->scrollView()->contentOffset(), (tk::Point{w, 0}));
    ASSERT_EQ(slots().size(), 1u);
    EXPECT_EQ(slots()[0], list[0]);

    finger.tap(*banner);
    finger.tap(*banner);
    // Reported indexes count from one: current page 0 is reported as 1 on every tap.
    EXPECT_EQ(recorder->indexes, (std::vector<long>{1, 1}));
    EXPECT_EQ(recorder->sender, banner.get());
}

TEST_F(BannerTest, ANewListReplacesTheOldAndStartsAgainAtPageZero)
{
    auto old = pages(3);
    banner->setImageViewArr(old);
    banner->setCurrentPage(2);
    // The tests always follow setCurrentPage with reloadData before checking which view fills a
    // slot.
    banner->reloadData();
    EXPECT_EQ(banner->middleView(), old[2].get());

    auto next = pages(1);
    banner->setImageViewArr(next);
    EXPECT_EQ(banner->currentPage(), 0);
    // Pages of the old list are taken out of the scroll view, not merely hidden.
    for (const auto& page : old)
        EXPECT_FALSE(inScrollView(page));
    EXPECT_TRUE(inScrollView(next[0]));
}

TEST_F(BannerTest, NoListKeepsThePagesAndLaysThemOutAgain)
{
    auto list = pages(1);
    banner->setImageViewArr(list);
    list[0]->setFrame({5, 5, 10, 10});
    // Moving the frame and offset first shows that the nullopt call below really lays the page out
    // again.
    banner->scrollView()->setContentOffset({0, 0});

    banner->setImageViewArr(std::nullopt);
    EXPECT_EQ(banner->imageViewArr(), list);
    EXPECT_EQ(list[0]->frame(), (tk::Rect{w, 0, w, h}));
    EXPECT_EQ(banner->scrollView()->contentOffset(), (tk::Point{w, 0}));
}

TEST_F(BannerTest, AFrameThatGrowsAfterCreationChangesNoSlot)
{
    // The slots keep the size from creation: a frame grown by 100 x 50 afterwards leaves them at w
    // x h.
    banner->setFrame({0, 0, w + 100, h + 50});
    auto list = pages(1);
    banner->setImageViewArr(list);
    EXPECT_EQ(list[0]->frame(), (tk::Rect{w, 0, w, h}));
    EXPECT_EQ(banner->scrollView()->contentSize(), (tk::Size{3 * w, h}));
    EXPECT_EQ(banner->scrollView()->frame(), (tk::Rect{0, 0, w, h}));
}

TEST_F(BannerTest, AHorizontalDragMovesNothingAndIsNoTap)
{
    banner->setImageViewArr(pages(3));
    finger.drag({w - 20, h / 2}, {20, h / 2}, 0.3);
    finger.drag({20, h / 2}, {w - 20, h / 2}, 0.1);
    // One slow and one fast drag, then a second of waiting for any paging animation, before
    // checking that nothing moved.
    tk::TouchDriver::wait(1);
    EXPECT_EQ(banner->scrollView()->contentOffset(), (tk::Point{w, 0}));
    EXPECT_EQ(banner->currentPage(), 0);
    EXPECT_TRUE(recorder->indexes.empty());
}

TEST_F(BannerTest, ThreePagesFillEverySlotAndWrapAtBothEnds)
{
    auto list = pages(3);
    struct Case {
        long page;
        int first, middle, last;
    };
    // Each case gives the current page and the list index expected in the left, middle and right
    // slot; page 0 gives 2, 0, 1 because its left neighbour wraps round to the last page.
    for (const Case& c : {Case{0, 2, 0, 1}, Case{1, 0, 1, 2}, Case{2, 1, 2, 0}}) {
        if (c.page == 0) {
            banner->setImageViewArr(list);
        } else {
            banner->setCurrentPage(c.page);
            banner->reloadData();
        }
        EXPECT_EQ(banner->firstView(), list[c.first].get()) << c.page;
        EXPECT_EQ(banner->middleView(), list[c.middle].get()) << c.page;
        EXPECT_EQ(banner->lastView(), list[c.last].get()) << c.page;
        EXPECT_EQ(list[c.first]->frame().x(), 0) << c.page;
        EXPECT_EQ(list[c.middle]->frame().x(), w) << c.page;
        EXPECT_EQ(list[c.last]->frame().x(), 2 * w) << c.page;
        EXPECT_EQ(slots().size(), 3u) << c.page;
    }
    finger.tap(*banner);
    // The loop ends on page 2, which a tap reports as 3.
    EXPECT_EQ(recorder->indexes, (std::vector<long>{3}));
}

TEST_F(BannerTest, TwoPagesKeepThePageOnShowInTheMiddle)
{
    auto list = pages(2);
    banner->setImageViewArr(list);
    // With two pages the one on show stays in the middle slot and the other goes to the right
    // slot.
    EXPECT_EQ(list[0]->frame(), (tk::Rect{w, 0, w, h}));
    EXPECT_EQ(list[1]->frame(), (tk::Rect{2 * w, 0, w, h}));
}

TEST_F(BannerTest, AnEmptyListShowsNothingAndATapReportsNothing)
{
    banner->setImageViewArr(pages(2));
    // An empty list clears the slots, unlike nullopt, which keeps the old list.
    banner->setImageViewArr(PXscrollRoundView::Pages{});
    EXPECT_TRUE(slots().empty());
    EXPECT_EQ(banner->middleView(), nullptr);
    finger.tap(*banner);
    EXPECT_TRUE(recorder->indexes.empty());
}

TEST_F(BannerTest, APageNumberOutOfRangeWrapsOnReload)
{
    auto list = pages(3);
    banner->setImageViewArr(list);
    // Page 4 with three pages wraps to 4 mod 3 = 1 on reload.
    banner->setCurrentPage(4);
    banner->reloadData();
    EXPECT_EQ(banner->currentPage(), 1);
    EXPECT_EQ(banner->middleView(), list[1].get());
}

} // namespace
