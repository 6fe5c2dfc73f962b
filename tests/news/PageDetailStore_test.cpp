/*
 * Checks the stored copies a channel page keeps in user defaults and how it starts from them.
 * list_<channel> holds six equal-length columns: ID, Descript, Type, CommentsCount, Cover and
 * Title. tags_<channel> holds names, covers, IDs and keys, and the banner is kept under
 * scr_<channel>, or scrr_<channel> for hot. storeChannel writes such copies through
 * CachedList::write; the tests then open offline or online and read the count of content requests,
 * the page's columns and the stored values. A stored copy of the wrong shape is fetched again as
 * if absent.
 */
#include "news/ChannelPageFixture.h"

#include "news/CachedList.h"
#include "news/PXscrollRoundView.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

namespace channelpage {
namespace {

tk::Json storedList(const std::string& key)
{
    // A missing key reads as a null Json.
    return tk::UserDefaults::standard().objectForKey(key).value_or(tk::Json());
}

void expectEqualLengths(const tk::Json& columns, std::size_t count)
{
    ASSERT_TRUE(columns.is_array());
    // An ASSERT here only returns from this helper; the caller's test goes on.
    for (const auto& column : columns)
        EXPECT_EQ(column.size(), count) << columns.dump();
}

// Stores two pages of articles (one with a null cover), two tags and a banner.
void storeChannel(const std::string& ch)
{
    auto& store = tk::UserDefaults::standard();
    tk::Json list = tk::Json::array({tk::Json::array(), tk::Json::array(), tk::Json::array(), tk::Json::array(),
                                     tk::Json::array(), tk::Json::array()});
    // IDs 500 down to 483 make 18 records, two pages of nine; 499, the second, gets a null cover.
    for (long long id = 500; id > 482; --id) {
        tk::Json record = ContentServer::article(id, 0, "http://127.0.0.1:1");
        if (id == 499)
            record["Cover"] = nullptr;
        const char* keys[] = {"ID", "Descript", "Type", "CommentsCount", "Cover", "Title"};
        // Each record is split across the six columns in the stored order.
        for (std::size_t i = 0; i < 6; ++i)
            list[i].push_back(record[keys[i]]);
    }
    ASSERT_TRUE(CachedList::write(store, "list_" + ch, list, 4));
    ASSERT_TRUE(CachedList::write(
        store, "tags_" + ch, tk::Json::parse(R"([["甲","乙"],["rollpic_default","http://127.0.0.1:1/t.jpg"],[7,6],["k7","k6"]])"),
        std::nullopt));
    // The hot channel keeps its banner under scrr_, others under scr_.
    ASSERT_TRUE(CachedList::write(store, (ch == "hot" ? "scrr_" : "scr_") + ch,
                                  tk::Json::parse(R"([[null],["存的横幅"],[8001],[3],["d"],["dujia"]])"), 0));
}

TEST_F(ChannelPageTest, AStartFromStoredListsRequestsNothingAndTheFirstPullUpReloadsEverything)
{
    storeChannel("zixun");
    tk::Reachability::setOverride(tk::NetworkStatus::NotReachable);
    open(1);
    settle();
    // Offline, every column comes from the store; the 21 rows are the banner, 18 articles and two
    // tag rows.
    EXPECT_EQ(content.contentRequestCount(), 0u);
    EXPECT_EQ(ids(page->articleIDs()), idRange(500, 18));
    EXPECT_TRUE(page->articleCovers()[1].is_null()) << "a stored null cover reads back as null";
    EXPECT_EQ(page->tagKeys(), tk::Json::array({"k7", "k6"}));
    EXPECT_EQ(page->bannerTitleLabel()->text(), "存的横幅");
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 21);
    EXPECT_TRUE(page->canAutoRefresh()) << "no automatic pull-down is planned offline";

    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
    // Holding every content answer exposes the state between the pull-up and the answers.
    content.intercept = [&](const Request& request) -> std::optional<Answer> {
        if (!ContentServer::isContent(request))
            return std::nullopt;
        Answer answer = content.normalAnswer(request);
        answer.hold = true;
        return answer;
    };
    pullUp();
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0) << "the lists are emptied until the answers come";
    // The three held requests are the banner, list and tag requests sent by the one pull-up.
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return content.server.heldCount() == 3; }, 5));
    // The intercept is cleared before release so later requests get normal answers without being
    // held.
    content.intercept = nullptr;
    content.server.releaseHeld();
    ASSERT_TRUE(settle());
    ASSERT_EQ(content.bannerRequests().size(), 1u);
    ASSERT_EQ(content.listRequests().size(), 1u);
    ASSERT_EQ(content.tagRequests().size(), 1u);
    // After a stored start, the first pull-up asks for the newest list and tag pages with no
    // previd, and pullCount stays 0.
    EXPECT_EQ(content.listRequests()[0].target(), "/open/article/list.json?pagesize=9&ch=zixun");
    EXPECT_EQ(content.tagRequests()[0].target(), "/open/article/tag/list.json?&pagesize=1");
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 9));
    EXPECT_EQ(page->tagKeys(), tk::Json::array({"key499"}));
    EXPECT_EQ(page->bannerIDs().size(), 5u);
    EXPECT_EQ(page->pullCount(), 0);
    EXPECT_TRUE(page->tipLabel()->isHidden());
    EXPECT_FALSE(page->usesStoredCopies());

    pullUp();
    ASSERT_TRUE(settle());
    // Once online data is shown, a pull-up pages on: previd=991 is the last of articles 999 to
    // 991, and the tag previd is 499.
    EXPECT_EQ(content.listRequests().back().target(), "/open/article/list.json?pagesize=9&ch=zixun&previd=991");
    EXPECT_EQ(content.tagRequests().back().target(), "/open/article/tag/list.json?&pagesize=1&previd=499");
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 18));
}

TEST_F(ChannelPageTest, OnlineAStoredStartWaitsForTheAutomaticPullDown)
{
    storeChannel("hot");
    open(0);
    settle();
    // The automatic pull-down waits between 0.45 and 0.55 before sending banner, list and tag
    // requests, whose answers then replace all three stored copies.
    advance(0.45);
    settle();
    EXPECT_EQ(content.contentRequestCount(), 0u);
    advance(0.1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(content.contentRequestCount(), 3u);
    EXPECT_EQ(ids(page->articleIDs()), idRange(999, 9));
    EXPECT_EQ(page->bannerIDs(), tk::Json::array({7777}));
    EXPECT_EQ(page->tagKeys(), tk::Json::array({"key499"}));
}

TEST_F(ChannelPageTest, AStartFromSixEmptyStoredArraysShowsNothingAndRequestsNoList)
{
    // Six empty columns count as a stored empty list, so no list request is sent while tags and
    // banner still load.
    ASSERT_TRUE(tk::UserDefaults::standard().setObject(tk::Json::parse("[[],[],[],[],[],[]]"), "list_bagua"));
    open(3);
    settle();
    EXPECT_TRUE(content.listRequests().empty());
    EXPECT_EQ(content.tagRequests().size(), 1u);
    EXPECT_EQ(content.bannerRequests().size(), 1u);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0) << "no rows, not even the loaded banner";
    EXPECT_EQ(page->bannerIDs().size(), 5u);
}

TEST_F(ChannelPageTest, StoredListsOfAnotherShapeReadAsAbsent)
{
    // A string, a flat array, five columns and columns of unequal length each read as absent, so
    // list and banner are fetched again.
    const char* shapes[] = {R"("text")", R"([1,2,3,4,5,6])", R"([[1],[2],[3],[4],[5]])", R"([[1,2],[2],[3],[4],[5],[6]])"};
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        ASSERT_TRUE(tk::UserDefaults::standard().setObject(tk::Json::parse(shape), "list_yejie"));
        ASSERT_TRUE(tk::UserDefaults::standard().setObject(tk::Json::parse(shape), "scr_yejie"));
        const std::size_t lists = content.listRequests().size();
        const std::size_t banners = content.bannerRequests().size();
        open(2);
        ASSERT_TRUE(settle());
        EXPECT_EQ(content.listRequests().size(), lists + 1);
        EXPECT_EQ(content.bannerRequests().size(), banners + 1);
        EXPECT_EQ(ids(page->articleIDs()), idRange(999, 9));
        // The page is torn down each round so the next open builds a new one.
        window->setRootViewController(nullptr);
        page.reset();
        navigation.reset();
    }
}

TEST_F(ChannelPageTest, StoredLayoutsAfterLoads)
{
    content.intercept = [&](const Request& request) -> std::optional<Answer> {
        if (queryOf(request)["type"] == "hprec") {
            tk::Json record = ContentServer::article(9001, 0, content.base());
            // The single banner record has a null cover.
            record["Cover"] = nullptr;
            return Answer{200, tk::Json{{"data", tk::Json::array({record})}}.dump()};
        }
        return std::nullopt;
    };
    open(1);
    ASSERT_TRUE(settle());

    const tk::Json list = storedList("list_zixun");
    ASSERT_EQ(list.size(), 6u);
    expectEqualLengths(list, 9);
    EXPECT_EQ(list[0][0], 999);
    EXPECT_EQ(list[1][0], "描述999");
    // Index 4 is article 995, counting down from 999.
    EXPECT_EQ(list[2][4], "shipin"); // article 995
    EXPECT_EQ(list[3][0], 2997);
    EXPECT_EQ(list[4][0], content.base() + "/pic/999.jpg");
    EXPECT_EQ(list[4][3], "") << "article 996's null cover";
    EXPECT_EQ(list[5][0], "标题999");
    // A null cover is stored as an empty string yet stays null in the page's own columns.
    EXPECT_EQ(page->articleColumns()[4][3], nullptr);

    const tk::Json tags = storedList("tags_zixun");
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0], tk::Json::array({"标签499"}));
    EXPECT_EQ(tags[1], tk::Json::array({content.base() + "/tagpic/499.jpg"}));
    EXPECT_EQ(tags[2], tk::Json::array({499}));
    EXPECT_EQ(tags[3], tk::Json::array({"key499"}));

    const tk::Json banner = storedList("scr_zixun");
    ASSERT_EQ(banner.size(), 6u);
    // The banner's null cover is stored as an empty string too, and its comment count is 3 × 9001.
    EXPECT_EQ(banner[0], tk::Json::array({""}));
    EXPECT_EQ(banner[2], tk::Json::array({9001}));
    EXPECT_EQ(banner[3], tk::Json::array({9001 * 3}));
    EXPECT_EQ(banner[5], tk::Json::array({"news"}));
    // A channel other than hot writes no scrr_ copy.
    EXPECT_FALSE(tk::UserDefaults::standard().objectForKey("scrr_zixun"));

    // The banner's picture stays the placeholder for a null cover.
    ASSERT_TRUE(page->roundView());
    ASSERT_EQ(page->roundView()->imageViewArr().size(), 1u);
    auto* picture = dynamic_cast<tk::ImageView*>(page->roundView()->imageViewArr()[0]->subviews().at(0).get());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image(), tk::Image::named("rollpic_default"));
    // The banner picture is full width and H*185/568 high.
    EXPECT_EQ(picture->frame(), (tk::Rect{0, 0, W, H * 185 / 568}));
    EXPECT_EQ(page->bannerTitleLabel()->text(), "标题9001");
}

TEST_F(ChannelPageTest, TagCoversAreThePlaceholderWhenNullOrWhenPicturesAreOffOffWifi)
{
    content.intercept = [&](const Request& request) -> std::optional<Answer> {
        // Only the first tag page, the one without previd, has a null cover.
        if (request.path == ContentServer::tagPath && !queryOf(request).count("previd"))
            return Answer{200, R"({"data":[{"ID":3,"Name":"无图","Key":"k3","Cover":null}],"lastid":3})"};
        return std::nullopt;
    };
    open(1);
    firstPullDown();
    // A null tag cover becomes the placeholder name, both in memory and in the store.
    EXPECT_EQ(page->tagCovers(), tk::Json::array({"rollpic_default"}));
    EXPECT_EQ(storedList("tags_zixun")[1], tk::Json::array({"rollpic_default"}));

    content.intercept = nullptr;
    // With img set and a cellular network, even a tag with a cover gets the placeholder.
    tk::UserDefaults::standard().setBool(true, "img");
    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWWAN);
    pullUp();
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->tagCovers(), tk::Json::array({"rollpic_default", "rollpic_default"}));

    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
    pullUp();
    ASSERT_TRUE(settle());
    // On WiFi the third tag keeps its server cover URL.
    EXPECT_EQ(page->tagCovers()[2], content.base() + "/tagpic/1.jpg");
}

} // namespace
} // namespace channelpage
