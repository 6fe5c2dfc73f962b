/*
 * Drives the favourites screen inside the app that DrawerScreenTest launches. Favourites are
 * seeded in the shared CacheManager store under "collect", each with its "isCollect-" marker in
 * UserDefaults, before open() pushes a new CollectVC. The tests then read back the table's cells,
 * the store and the markers. Rows are reached either through the table's cell lookup or by touches
 * at computed points, so pointOfRow and swipeDelete depend on the table's frame and row pitch.
 * Deletions go through the real swipe and edit-mode controls. One test writes a store file
 * straight to disk to cover twin and short entries.
 */
#include "user/CollectVC.h"

#include "user/DrawerScreenFixture.h"

#include "news/NewsCell.h"
#include "platform/ImageLoader.h"
#include "site/Catalog.h"
#include "store/CacheManager.h"

#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableView.h"

#include <algorithm>

using namespace drawer;
using tk::Json;

namespace {

// Empty text covers both a missing view and a view without an image, so a test can expect "" for
// either case.
std::string imageName(const tk::ImageView* view) { return view && view->image() ? view->image()->name() : ""; }

// A favourite as the article screen stores it: title, description, comment
// count, cover, type, article id.
Json entry(Json id, const std::string& title, Json count, Json cover, const std::string& type)
{
    // Element 1 is the title after a fixed prefix, which the row-open test expects back as the
    // hand-over's Detail. Id, count and cover stay Json so that tests can mix numbers and text.
    return Json::array({title, "描述" + title, std::move(count), std::move(cover), type, std::move(id)});
}

// Reads the per-article marker that star() writes, keyed by the id's text, as in "isCollect-2".
bool marker(const std::string& id) { return tk::UserDefaults::standard().boolForKey("isCollect-" + id); }

class FavouritesList : public DrawerScreenTest {
protected:
    std::shared_ptr<CollectVC> screen;

    void star(const Json& favourite)
    {
        // Stores the entry as starring an article does, then sets the marker keyed by the text of
        // element 5, so entry(2, ...) sets "isCollect-2".
        CacheManager::sharedManager().saveCollectData(favourite);
        tk::UserDefaults::standard().setBool(true, "isCollect-" + tk::toText(favourite[5]));
    }

    void open()
    {
        // Each open builds a new screen, so its load reads the store as seeded up to this point.
        screen = std::make_shared<CollectVC>();
        push(screen);
    }

    // The cover URL the site serves for an index; the first test waits until a row's image is
    // named by this URL.
    std::string cover(int index) const { return site->apiBase() + site::Catalog::coverPath(index); }

    NewsCell& row(int r)
    {
        auto* cell = dynamic_cast<NewsCell*>(screen->tableView->cellForRowAtIndexPath(tk::IndexPath::forRow(r, 0)));
        EXPECT_NE(cell, nullptr) << r;
        return *cell;
    }

    std::vector<std::string> titles()
    {
        std::vector<std::string> shown;
        // Without a table view, as on the empty-list screen, the list reads as empty instead of
        // failing.
        if (screen->tableView)
            for (auto* cell : screen->tableView->visibleCells())
                shown.push_back(dynamic_cast<NewsCell&>(*cell).Title->text());
        return shown;
    }

    static std::vector<std::string> storedIds()
    {
        std::vector<std::string> ids;
        for (const auto& stored : CacheManager::sharedManager().getCacheByName("collect"))
            ids.push_back(stored.is_array() && stored.size() >= 6 ? tk::toText(stored[5]) : stored.dump());
        return ids;
    }

    // The table starts at y 64 and rows step by 81 points, and the extra 40 lands inside the row:
    // row 1 is hit at 64 + 81 + 40 = 185.
    tk::Point pointOfRow(int r, double x = 160) const { return {x, 64 + 81.0 * r + 40}; }

    // Swipes row r to the left and taps the delete button it shows.
    void swipeDelete(int r)
    {
        // A 0.2 s drag from x 280 to x 120 along the row's line, a 160-point leftward swipe.
        finger->drag(pointOfRow(r, 280), pointOfRow(r, 120), 0.2);
        // The swipe must have revealed the confirmation on this same row before its button is
        // looked up.
        ASSERT_EQ(screen->tableView->indexPathShowingDeleteConfirmation(), tk::IndexPath::forRow(r, 0));
        tk::Button* button = row(r).deleteConfirmationButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(finger->tap(*button), button);
        // Lets the deletion animation finish before the caller reads the titles.
        advance(1);
    }
};

} // namespace

// A, B and C are starred in that order, so newest first gives C, B, A. B carries a text id, a text
// count and the placeholder cover name.
TEST_F(FavouritesList, ShowsTheFavouritesNewestFirstUnderItsTitleBarWithTheRowFillRule)
{
    star(entry(101, "A", 10000, cover(1), "shipin"));
    star(entry("102", "B", "12345", "rollpic_default", "dujia"));
    star(entry(103, "C", 7, cover(2), "news"));
    open();

    // The base bar with the "tit_b" logo and no settings button; back and edit over it.
    ASSERT_TRUE(screen->titleV && screen->logo && screen->setBtn);
    EXPECT_EQ(screen->titleV->superview(), screen->view().get());
    EXPECT_EQ(screen->titleV->frame(), (tk::Rect{0, 0, W, 65}));
    EXPECT_EQ(imageName(screen->logo.get()), "tit_b");
    EXPECT_EQ(screen->setBtn->superview(), nullptr);
    tk::Button* back = screen->backButton();
    tk::Button* edit = screen->editButton();
    ASSERT_TRUE(back && edit);
    EXPECT_EQ(back->superview(), screen->view().get());
    EXPECT_EQ(back->frame(), (tk::Rect{0, 20, 44, 44}));
    EXPECT_EQ(back->currentImage()->name(), "back_b");
    EXPECT_EQ(back->imageEdgeInsets(), (tk::EdgeInsets{12, 17, 12, 17}));
    EXPECT_EQ(edit->frame(), (tk::Rect{W - 50, 20, 44, 44}));
    EXPECT_EQ(edit->currentTitle(), "编辑");
    EXPECT_EQ(edit->titleLabel()->font(), tk::Font::boldSystemFont(15));
    EXPECT_FALSE(screen->isEdit);

    ASSERT_NE(screen->tableView, nullptr);
    // The table fills the screen under the 64-point bar: 568 - 64 = 504 high.
    EXPECT_EQ(screen->tableView->frame(), (tk::Rect{0, 64, W, H - 64}));
    EXPECT_FALSE(screen->tableView->isHidden());
    EXPECT_FALSE(screen->tableView->drawsSeparatorsBelowLastRow());
    EXPECT_TRUE(screen->collectImg->isHidden());
    EXPECT_TRUE(screen->collectLabel->isHidden());

    EXPECT_EQ(titles(), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(row(0).comLab->text(), "7 评论");
    // 12345 / 10000 = 1.2345 is shown with two decimals, while 10000 itself stays in plain digits,
    // so the switch lies above 10000.
    EXPECT_EQ(row(1).comLab->text(), "1.23 万评论"); // the shared rule's real quotient
    EXPECT_EQ(row(2).comLab->text(), "10000 评论");
    // C's type "news" gives no tip image; "dujia" and "shipin" each name their own.
    EXPECT_EQ(imageName(row(0).tipImgV.get()), "");
    EXPECT_EQ(imageName(row(1).tipImgV.get()), "dujia");
    EXPECT_EQ(imageName(row(2).tipImgV.get()), "shipin");
    EXPECT_EQ(row(0).Title->textColor(), tk::Color::black()); // no read marks here

    // A cover without picture keeps the placeholder; the others load from the site.
    EXPECT_EQ(imageName(row(1).Cover.get()), "rollpic_default");
    EXPECT_FALSE(ImageLoader::shared().isLoading(*row(1).Cover.get()));
    // The other covers load asynchronously, so the loop runs for up to 10 s until each row's image
    // is named by its cover URL.
    EXPECT_TRUE(tk::RunLoop::main().runUntil(
        [&] { return imageName(row(0).Cover.get()) == cover(2) && imageName(row(2).Cover.get()) == cover(1); }, 10));
}

// With no favourites no table view is created at all. The picture and label are centred: x = (320
// - 183) / 2 = 68.5.
TEST_F(FavouritesList, WithoutFavouritesItShowsTheEmptyPictureAndEditStillToggles)
{
    open();
    EXPECT_EQ(screen->tableView, nullptr);
    ASSERT_TRUE(screen->collectImg && screen->collectLabel);
    EXPECT_EQ(screen->collectImg->superview(), screen->view().get());
    EXPECT_FALSE(screen->collectImg->isHidden());
    EXPECT_EQ(screen->collectImg->frame(), (tk::Rect{(W - 183) / 2, 192, 183, 164}));
    EXPECT_EQ(imageName(screen->collectImg.get()), "collect");
    EXPECT_FALSE(screen->collectLabel->isHidden());
    // The label's top sits 144 below the picture's top, so it overlaps the picture's last 20
    // points.
    EXPECT_EQ(screen->collectLabel->frame(), (tk::Rect{(W - 183) / 2, 192 + 144, 183, 28}));
    EXPECT_EQ(screen->collectLabel->text(), "点击五角星收藏吧!");
    EXPECT_EQ(screen->collectLabel->textAlignment(), tk::TextAlignment::Center);

    tk::Button* edit = screen->editButton();
    EXPECT_EQ(finger->tap(*edit), edit);
    EXPECT_TRUE(screen->isEdit);
    EXPECT_EQ(edit->currentTitle(), "完成");
    finger->tap(*edit);
    EXPECT_FALSE(screen->isEdit);
    EXPECT_EQ(edit->currentTitle(), "编辑");
}

// Deleting the middle row checks that the store keeps the others in their stored order (1, then 3)
// and that only B's marker is cleared.
TEST_F(FavouritesList, ASwipeDeletesTheFavouriteFromTheStoreAndClearsItsMarker)
{
    star(entry(1, "A", 1, cover(1), ""));
    star(entry(2, "B", 2, cover(2), ""));
    star(entry(3, "C", 3, cover(3), ""));
    tk::UserDefaults::standard().setObject("<html>B</html>", "web_2");
    open();
    ASSERT_EQ(titles(), (std::vector<std::string>{"C", "B", "A"}));

    swipeDelete(1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"1", "3"}));
    EXPECT_FALSE(marker("2"));
    EXPECT_TRUE(marker("1"));
    EXPECT_TRUE(marker("3"));
    // The stored page stays for offline reading.
    EXPECT_EQ(tk::UserDefaults::standard().stringForKey("web_2"), "<html>B</html>");
    EXPECT_TRUE(screen->collectImg->isHidden());
}

// The only favourite is removed through the edit mode's minus control and then its delete button.
TEST_F(FavouritesList, EditModeDeletesTheLastFavouriteAndTheEmptyViewComesOverTheTable)
{
    star(entry(7, "G", 0, "rollpic_default", ""));
    open();
    tk::Button* edit = screen->editButton();
    finger->tap(*edit);
    // Gives the table time to enter editing before its controls are looked up.
    advance(1);
    ASSERT_TRUE(screen->tableView->isEditing());
    EXPECT_EQ(edit->currentTitle(), "完成");

    tk::View* minus = row(0).editingControl();
    ASSERT_NE(minus, nullptr);
    finger->tap(*minus);
    advance(1);
    tk::Button* del = row(0).deleteConfirmationButton();
    ASSERT_NE(del, nullptr);
    finger->tap(*del);
    advance(1);

    EXPECT_TRUE(storedIds().empty());
    EXPECT_FALSE(marker("7"));
    EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(screen->collectImg->isHidden());
    EXPECT_FALSE(screen->collectLabel->isHidden());
    const auto& subviews = screen->view()->subviews();
    auto at = [&](const tk::View* v) {
        return std::find_if(subviews.begin(), subviews.end(), [&](const auto& s) { return s.get() == v; });
    };
    // A later index among subviews is drawn on top, so the empty picture must come after the
    // table.
    EXPECT_GT(at(screen->collectImg.get()), at(screen->tableView.get()));
    // Edit mode stays.
    EXPECT_TRUE(screen->isEdit);
    EXPECT_TRUE(screen->tableView->isEditing());
    EXPECT_EQ(edit->currentTitle(), "完成");
}

// The detail maker is replaced so the hand-over is recorded; the fixture's TearDown resets it to
// nullptr.
TEST_F(FavouritesList, ARowOpensItsArticleAndTheListIsReadAgainOnReturn)
{
    std::vector<ArticleHandOver> opened;
    ScreenFactory::setDetailMaker([&](const ArticleHandOver& article) {
        opened.push_back(article);
        return std::make_shared<tk::ViewController>();
    });
    star(entry(1, "A", 5, cover(1), "shipin"));
    star(entry("2", "B", "12", "rollpic_default", "dujia"));
    open();

    finger->tap(pointOfRow(0));
    advance(1);
    ASSERT_EQ(opened.size(), 1u);
    // Row 0 is B, the newest. Its Json values are handed over as stored, so the text id and count
    // stay strings.
    EXPECT_EQ(opened[0].ID, Json("2"));
    EXPECT_EQ(opened[0].Title, Json("B"));
    EXPECT_EQ(opened[0].Detail, Json("描述B"));
    EXPECT_EQ(opened[0].comCount, Json("12"));
    EXPECT_EQ(opened[0].Cover, Json("rollpic_default"));
    EXPECT_EQ(opened[0].Type, Json("dujia"));
    // The stack holds home, this screen and the recorded detail.
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_NE(nav->topViewController(), screen.get());

    // Un-starred on the article, as its star does; back by the swipe.
    CacheManager::sharedManager().delCacheByName("collect", entry("2", "B", "12", "rollpic_default", "dujia"));
    swipeBack();
    ASSERT_EQ(nav->topViewController(), screen.get());
    // The list is rebuilt from the store on return instead of being kept from the first load.
    EXPECT_EQ(titles(), (std::vector<std::string>{"A"}));

    // Starred again there: first on return.
    finger->tap(pointOfRow(0));
    advance(1);
    // Starring while the detail is on top makes B the newest entry again.
    star(entry("2", "B", "12", "rollpic_default", "dujia"));
    swipeBack();
    EXPECT_EQ(titles(), (std::vector<std::string>{"B", "A"}));
    // Neither opening a row nor coming back opens the drawer.
    EXPECT_TRUE(menu->closed());
}

// A file written before favourites were told apart by article id may hold an
// article twice; entries that are not six values are never written but may be found.
TEST_F(FavouritesList, TwinEntriesOfAnArticleGoTogetherAndShortEntriesAreLeftAlone)
{
    // E is stored twice, with counts 1 and 9 and a one-value entry between them. The list reverses
    // the stored order and leaves out the short entry.
    const Json older = Json::array({entry(5, "E", 1, cover(5), ""), Json::array({"短"}),
                                    entry(5, "E", 9, cover(5), ""), entry(6, "F", 2, cover(6), "")});
    // Writes the store file directly, bypassing saveCollectData, so the twins and the short entry
    // are kept exactly as given.
    ASSERT_TRUE(tk::PropertyList::writeDictionary(CacheManager::sharedManager().path(), Json{{"collect", older}}));
    // Only article 5 gets a marker, so the test checks only that one being cleared.
    tk::UserDefaults::standard().setBool(true, "isCollect-5");
    open();
    ASSERT_EQ(titles(), (std::vector<std::string>{"F", "E", "E"}));
    // Row 1 is the later-stored E, with count 9.
    EXPECT_EQ(row(1).comLab->text(), "9 评论");

    // Row 2 is the first E (count 1). Deleting it removes its twin too, leaving the short entry
    // and F in their stored order.
    swipeDelete(2);
    EXPECT_EQ(titles(), (std::vector<std::string>{"F"}));
    EXPECT_EQ(storedIds(), (std::vector<std::string>{R"(["短"])", "6"}));
    EXPECT_FALSE(marker("5"));
    EXPECT_TRUE(screen->collectImg->isHidden());
}
