/*
 * Exercises a NewsCell loaded from its resource: the outlets and the views it adds on load, the
 * comment label's text and frame derived from the count, the badge picked from the type, the cover
 * loaded through the shared ImageLoader from a local HTTP server, and reuse inside a table. Cover
 * tests share the loader's memory cache, so the fixture clears it after each test. loadCell
 * registers the nib factory before each load, and the reuse test unregisters it because
 * cellForTable registers it itself.
 */
#include "news/NewsCell.h"

#include "common/ViewController.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "platform/ImageLoader.h"
#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/Screen.h"
#include "ui/TableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using test::TestHttpServer;
using tk::Json;

// Reads a PNG from the source tree as raw bytes for the test server to serve; if the file can't be
// opened, the stream yields nothing and the result is empty.
std::string pictureBytes()
{
    std::ifstream in(test::sourceDir() + "/resources/hud/error.png", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives an empty name when the view or its image is null; a picture loaded from a URL reports that
// URL as its name, which waitForCover relies on.
std::string imageName(const tk::ImageView* view)
{
    return view && view->image() ? view->image()->name() : "";
}

// Registering before every load keeps loading working even after a test has unregistered the
// factory.
std::shared_ptr<NewsCell> loadCell()
{
    NewsCell::registerResource();
    return tk::Nib::loadFirst<NewsCell>(NewsCell::resourceName);
}

// The cover defaults to null and the type to empty text, so by default the cell shows the
// placeholder and no badge.
NewsCell::Content article(Json count, Json cover = nullptr, Json type = "")
{
    return {"标题", std::move(count), std::move(cover), std::move(type)};
}

TEST(NewsCellTest, TheResourceMakesARowWithItsOutletsAndTheViewsItAddsOnLoad)
{
    auto cell = loadCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "bb");
    ASSERT_TRUE(cell->Cover && cell->Title);
    EXPECT_EQ(cell->Cover->frame(), (tk::Rect{10, 10, 100, 62}));
    EXPECT_EQ(cell->Title->numberOfLines(), 2);
    EXPECT_EQ(cell->Title->font().size, 16);

    ASSERT_TRUE(cell->comLab);
    EXPECT_EQ(cell->comLab->superview(), cell.get()); // the row itself, not its content view
    EXPECT_TRUE(cell->comLab->clipsToBounds());
    EXPECT_EQ(cell->comLab->textColor(), tk::Color::rgb(170, 170, 170));
    EXPECT_EQ(cell->comLab->font(), tk::Font::systemFont(13));
    EXPECT_EQ(cell->comLab->textAlignment(), tk::TextAlignment::Center);

    ASSERT_TRUE(cell->tipImgV);
    // The badge lies inside the cover, 2 points past its left edge and near its bottom: 44 + 15 =
    // 59, within the cover's 62-point height.
    EXPECT_EQ(cell->tipImgV->superview(), cell->Cover.get());
    EXPECT_EQ(cell->tipImgV->frame(), (tk::Rect{-2, 44, 26, 15}));
    EXPECT_EQ(cell->tipImgV->image(), nullptr);
}

TEST(NewsCellTest, CommentLabelTextAndFrameFollowTheCount)
{
    // The label's right edge stays 9 points from the screen edge, so x = W - 9 - width; on a
    // 375-point screen "0" gives 375 - 9 - 50 = 316.
    const double W = tk::Screen::size().width;
    struct Case {
        Json count;
        const char* text;
        double width;
    };
    // Counts above 10000 show the quotient by 10000 to two decimals followed by 万: 12345 gives
    // 1.2345 and then 1.23, and 19999 rounds to 2.00, while 10000 stays whole. Plain counts widen
    // by 11 per character: 50 for one digit, 72 for three, 83 for four and 94 for five.
    const Case cases[] = {
        {0, "0 评论", 50},
        {10000, "10000 评论", 94},
        {10001, "1.00 万评论", 94},
        {12345, "1.23 万评论", 94},  // a real quotient, not a whole one
        {19999, "2.00 万评论", 94},
        {20000, "2.00 万评论", 94},
        {1234567, "123.46 万评论", 116},
        {"123", "123 评论", 72},      // text shows as held
        {"20000", "2.00 万评论", 94}, // text converts by its digits
        {"12abc", "12abc 评论", 94},
        {nullptr, "0 评论", 50},
        {9999.0, "9999 评论", 83},
    };
    auto cell = loadCell();
    for (const auto& c : cases) {
        // One cell is refilled for every case, so each fill must recompute the frame rather than
        // keep the previous count's width.
        NewsCell::fill(*cell, article(c.count), false, true);
        EXPECT_EQ(cell->comLab->text(), c.text) << c.count;
        EXPECT_EQ(cell->comLab->frame(), (tk::Rect{W - 9 - c.width, 58, c.width, 16})) << c.count;
    }

    // A record without the key reads as no count.
    NewsCell::fill(*cell, NewsCell::Content::fromRecord(Json{{"Title", "t"}, {"Cover", nullptr}}), false, true);
    EXPECT_EQ(cell->comLab->text(), "0 评论");
    EXPECT_EQ(cell->Title->text(), "t");
}

TEST(NewsCellTest, BadgeShowsVideoAndExclusiveOnlyAndSelectionStyleIsNone)
{
    auto cell = loadCell();
    // Only "shipin" and "dujia" pick a badge image named after the type; other text, null or a
    // number leave none.
    const std::pair<Json, const char*> cases[] = {
        {"shipin", "shipin"}, {"dujia", "dujia"}, {"news", ""}, {nullptr, ""}, {7, ""}};
    for (const auto& [type, badge] : cases) {
        NewsCell::fill(*cell, article(3, nullptr, type), false, true);
        EXPECT_EQ(imageName(cell->tipImgV.get()), badge) << type;
    }
    EXPECT_EQ(cell->selectionStyle(), tk::TableViewCell::SelectionStyle::None);
}

class NewsCellCoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.on("/cover.png", TestHttpServer::Answer{200, pictureBytes(), "image/png"});
        cell = loadCell();
    }
    // Clears the shared loader's memory cache so that a picture fetched in one test can't satisfy
    // the next one without a request.
    void TearDown() override { ImageLoader::shared().clearMemory(); }

    std::string coverURL() const { return server.url("/cover.png"); }
    // Spins the main run loop for up to 5 seconds until the cover shows the picture named by its
    // URL, and returns false on timeout.
    bool waitForCover()
    {
        return tk::RunLoop::main().runUntil([&] { return imageName(cell->Cover.get()) == coverURL(); }, 5);
    }

    TestHttpServer server;
    std::shared_ptr<NewsCell> cell;
};

TEST_F(NewsCellCoverTest, ANullCoverShowsThePlaceholderEvenOnWifiWithPicturesAllowed)
{
    ViewController screen; // no useDef: the setting reads as off
    screen.isWifi = true;
    NewsCell::fill(*cell, article(1, nullptr), screen);
    EXPECT_EQ(imageName(cell->Cover.get()), "rollpic_default");
    EXPECT_FALSE(ImageLoader::shared().isLoading(*cell->Cover.get()));
    // Lets any queued load reach the server before the check that no request was made.
    tk::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NewsCellCoverTest, NoPicturesSettingLoadsOnWifiAndShowsOnlyThePlaceholderOnCellular)
{
    ViewController screen;
    screen.useDef = &tk::UserDefaults::standard();
    // With "img" on, cellular shows only the placeholder and sends nothing, while on wifi the
    // picture still loads.
    screen.useDef->setBool(true, "img");
    screen.isWifi = false;
    NewsCell::fill(*cell, article(1, coverURL()), screen);
    EXPECT_EQ(imageName(cell->Cover.get()), "rollpic_default");
    EXPECT_FALSE(ImageLoader::shared().isLoading(*cell->Cover.get()));
    tk::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(server.requests().empty());

    screen.isWifi = true;
    NewsCell::fill(*cell, article(1, coverURL()), screen);
    EXPECT_EQ(imageName(cell->Cover.get()), "rollpic_default"); // until the picture is there
    EXPECT_TRUE(waitForCover());
    // Exactly one request is made, because the cellular fill before it sent none.
    EXPECT_EQ(server.requestsTo("/cover.png").size(), 1u);
}

TEST_F(NewsCellCoverTest, ACoverStillLoadingNeverLandsOnTheRowsNextArticle)
{
    server.on("/slow.png", TestHttpServer::Answer{200, pictureBytes(), "image/png", 0.3});
    NewsCell::fill(*cell, article(1, server.url("/slow.png")), false, true);
    // Waiting for the request ensures the first load is in flight before the row is refilled with
    // a null cover.
    ASSERT_TRUE(server.waitForRequests(1));
    NewsCell::fill(*cell, article(1, nullptr), false, true);

    // A second view waits for the same picture, so we know when it has come.
    auto witness = std::make_shared<tk::ImageView>();
    ImageLoader::shared().setImageWithURL(*witness, server.url("/slow.png"));
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return witness->image() != nullptr; }, 5));
    // Lets any completion of the first load run as well, so the check sees the final state: the
    // cover must still be the placeholder.
    tk::RunLoop::main().runUntilIdle();
    EXPECT_EQ(imageName(cell->Cover.get()), "rollpic_default");
}

// A list of articles in a table short enough that scrolling reuses rows.
class ArticleList : public tk::TableViewDataSource {
public:
    std::vector<NewsCell::Content> articles;
    int numberOfRowsInSection(tk::TableView&, int) override { return static_cast<int>(articles.size()); }
    std::shared_ptr<tk::TableViewCell> cellForRowAtIndexPath(tk::TableView& table, const tk::IndexPath& path) override
    {
        // The returned cell may have shown another row, so fill must reset every part that a
        // previous article set.
        auto cell = NewsCell::cellForTable(table);
        NewsCell::fill(*cell, articles[static_cast<std::size_t>(path.row)], false, true);
        return cell;
    }
};

TEST(NewsCellReuseTest, AReusedRowDropsTheOldBadgeAndTakesTheWidthOfItsNewText)
{
    tk::Nib::unregisterFactory(NewsCell::resourceName); // cellForTable registers it itself
    auto list = std::make_shared<ArticleList>();
    // Row 0 alone has a video badge and a five-digit count, so the cell that row 0 leaves behind
    // shows whether fill resets both.
    list->articles.push_back({"视频", 10000, nullptr, "shipin"});
    for (int i = 1; i < 12; ++i)
        list->articles.push_back({"文章", i, nullptr, "news"});

    // The table is three 81-point rows tall, so the twelve rows overflow it and scrolling has to
    // reuse cells.
    auto table = std::make_shared<tk::TableView>(tk::Rect{0, 0, 375, 81 * 3});
    table->setRowHeight(NewsCell::rowHeight);
    table->setDataSource(tk::WeakRef<tk::TableViewDataSource>(list));
    table->reloadData();
    auto* first = dynamic_cast<NewsCell*>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(imageName(first->tipImgV.get()), "shipin");
    EXPECT_EQ(first->comLab->frame().width(), 94);

    table->setContentOffset({0, 81 * 4}); // row 0 leaves; rows 4.. come in on reused cells
    auto visible = table->visibleCells();
    auto reused = std::find(visible.begin(), visible.end(), first);
    ASSERT_NE(reused, visible.end()) << "the row was not reused";
    EXPECT_NE(table->indexPathForCell(first)->row, 0);
    // The reused cell now shows a "news" row with a one-digit count: no badge, and the 50-point
    // width from the count table.
    EXPECT_EQ(first->tipImgV->image(), nullptr);
    EXPECT_EQ(first->comLab->frame().width(), 50);
}

} // namespace
