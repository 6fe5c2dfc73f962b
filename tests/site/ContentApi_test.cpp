/*
 * Exercises the site's content API over HTTP: paged channel and tag lists, banner lists and the
 * configuration file, article details, the store review page, article pages with their links and
 * pictures, and the feedback form. It also checks the catalog's sample data directly. For each
 * test the fixture builds a fresh Site and starts it in SetUp. getJson sends a GET to apiBase,
 * checks the status and the JSON content type, and parses the body. Most checks compare the HTTP
 * answers against site.catalog(), so the served records and the in-memory catalog must agree.
 */
#include "foundation/Json.h"
#include "foundation/Settings.h"
#include "site/Query.h"
#include "site/Site.h"
#include "support/HttpProbe.h"

#include <gtest/gtest.h>

#include <set>

using site::Site;
using site::SiteOptions;
using tk::Json;

namespace {

class ContentApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // On failure start fills error; the fatal assertion ends SetUp and gtest then skips the
        // test body, so no test talks to a site that is not serving.
        ASSERT_TRUE(site.start(&error)) << error;
    }

    // Error cases pass 400 or 404 as expectedStatus and still require an application/json content
    // type, so error answers must be JSON too.
    Json getJson(const std::string& pathAndQuery, unsigned expectedStatus = 200)
    {
        auto answer = test::httpGet(site.apiBase() + pathAndQuery);
        EXPECT_EQ(answer.status, expectedStatus) << pathAndQuery << ": " << answer.body;
        EXPECT_TRUE(answer.contentType.starts_with("application/json")) << pathAndQuery;
        // A body that does not parse yields a default Json instead of stopping the test here.
        return tk::parseJson(answer.body).value_or(Json());
    }

    // Built from the shared settings; as a fixture member it lives exactly as long as one test.
    Site site {SiteOptions::fromSettings(tk::Settings::shared(), true)};
};

// Keeps the answer's order of "data", which the paging test relies on for its newest-first check.
std::vector<long long> ids(const Json& answer)
{
    std::vector<long long> out;
    for (const auto& record : answer.at("data"))
        out.push_back(record.at("ID").get<long long>());
    return out;
}

} // namespace

// For every channel this walks the whole list nine at a time. Each request passes the previous
// page's lastid as previd, until a page comes back empty. Across all pages the IDs must strictly
// fall and never repeat. The test then checks that a fresh request without previd returns exactly
// the first page again.
TEST_F(ContentApiTest, ChannelListPagesByPrevidThroughTheElevenPullCycleAndOnToTheEnd)
{
    for (auto channel : site::Catalog::channels()) {
        const std::string list = "/open/article/list.json?pagesize=9&ch=" + std::string(channel);
        const Json newest = getJson(list);
        ASSERT_EQ(newest.at("data").size(), 9u) << channel;
        for (const auto& record : newest.at("data")) {
            for (const char* key : {"ID", "Title", "Descript", "Cover", "CommentsCount", "Type"})
                EXPECT_TRUE(record.contains(key)) << key;
        }

        std::set<long long> seen;
        // Starting at the largest long long lets the first ID of the newest page pass the
        // strictly-less check.
        long long previous = std::numeric_limits<long long>::max();
        Json answer = newest;
        int pages = 1;
        // The loop stops at the first empty page, and answer keeps that empty page for the cursor
        // check after the loop.
        while (!answer.at("data").empty()) {
            for (long long id : ids(answer)) {
                EXPECT_LT(id, previous) << "newest first, no repeats";
                // insert reports false for an ID already seen on an earlier page.
                EXPECT_TRUE(seen.insert(id).second);
                previous = id;
            }
            EXPECT_EQ(tk::toInteger(answer.at("lastid")), ids(answer).back());
            // The cursor goes back as query text; tk::toText turns the JSON lastid into it.
            answer = getJson(list + "&previd=" + tk::toText(answer.at("lastid")));
            // Only pages holding data count: eleven full pages followed by an empty one leave
            // pages at 11, which passes the greater-than-10 check.
            if (!answer.at("data").empty())
                ++pages;
        }
        // The app's cycle needs the newest page plus nine older ones, and pull-ups go further.
        EXPECT_GT(pages, 10) << channel;
        // On the empty page, lastid must still equal the last ID received, which is the previd
        // that was just sent.
        EXPECT_EQ(tk::toInteger(answer.at("lastid")), previous) << "past the end the cursor stays";

        // The eleventh pull starts again from the newest page.
        EXPECT_EQ(getJson(list), newest);
    }
    // An unknown channel and a non-numeric previd are both refused with a JSON 400.
    getJson("/open/article/list.json?pagesize=9&ch=nosuch", 400);
    getJson("/open/article/list.json?pagesize=9&ch=hot&previd=abc", 400);
}

// The "hprec" list with pagesize=5 must give exactly five records, each with a Cover URL that
// serves a PNG. The first "data" entry of the configuration file must equal the first hprec record
// of the hot channel.
TEST_F(ContentApiTest, BannerListsAndTheConfigurationFileCarryRecommendedArticlesWithCovers)
{
    const Json banner = getJson("/open/article/list.json?type=hprec&pagesize=5&ch=pingce");
    ASSERT_EQ(banner.at("data").size(), 5u);
    for (const auto& record : banner.at("data")) {
        ASSERT_TRUE(record.at("Cover").is_string());
        // Cover holds a full URL, so it is fetched as it stands rather than joined to apiBase.
        auto picture = test::httpGet(record.at("Cover").get<std::string>());
        EXPECT_EQ(picture.status, 200u);
        EXPECT_EQ(picture.contentType, "image/png");
        // Every PNG file begins with byte 0x89 followed by "PNG".
        EXPECT_TRUE(picture.body.starts_with("\x89PNG"));
    }

    auto config = test::httpGet(site.configBase() + "/open/qm.newsapp.data.config.json");
    ASSERT_EQ(config.status, 200u);
    const Json file = tk::parseJson(config.body).value_or(Json());
    const Json& first = file.at("virorizeveze").at("data").at(0);
    EXPECT_EQ(first, getJson("/open/article/list.json?type=hprec&pagesize=5&ch=hot").at("data").at(0));
    // The same path on the API host must answer 404.
    EXPECT_EQ(test::httpGet(site.apiBase() + "/open/qm.newsapp.data.config.json").status, 404u)
        << "the file lives on the configuration host only";
}

// Pages through every tag one at a time, then asks for the articles of one tag. Each listed ID
// must be a catalog article that carries a tag with that key.
TEST_F(ContentApiTest, TagsComeOneAtATimeByPrevidAndEachListsItsArticles)
{
    std::vector<Json> tags;
    // The query starts with "?&", an empty first parameter that the server must accept.
    Json answer = getJson("/open/article/tag/list.json?&pagesize=1");
    while (!answer.at("data").empty()) {
        ASSERT_EQ(answer.at("data").size(), 1u);
        const Json& tag = answer.at("data").at(0);
        for (const char* key : {"ID", "Name", "Key", "Cover"})
            EXPECT_TRUE(tag.contains(key)) << key;
        // lastid must name the single tag on the page; both sides are compared as text, so the
        // JSON type of the ID does not matter.
        EXPECT_EQ(tk::toText(answer.at("lastid")), tk::toText(tag.at("ID")));
        tags.push_back(tag);
        answer = getJson("/open/article/tag/list.json?&pagesize=1&previd=" + tk::toText(answer.at("lastid")));
    }
    EXPECT_EQ(tags.size(), site.catalog().tags().size());
    // At least one tag must have a null Cover.
    EXPECT_TRUE(std::any_of(tags.begin(), tags.end(), [](const Json& t) { return t.at("Cover").is_null(); }));
    // previd=0 gives an empty page, the same as paging past the last tag.
    EXPECT_TRUE(getJson("/open/article/tag/list.json?&pagesize=1&previd=0").at("data").empty());

    // Needs at least two tags to have been paged; at() throws otherwise.
    const std::string key = tags.at(1).at("Key").get<std::string>();
    const Json list = getJson("/open/article/list.json?tag=" + key);
    ASSERT_FALSE(list.at("data").empty());
    for (long long id : ids(list)) {
        const site::Article* article = site.catalog().article(id);
        ASSERT_NE(article, nullptr);
        // Article::tags holds indexes into catalog().tags(), so the check maps each index to its
        // key.
        const bool tagged = std::any_of(article->tags.begin(), article->tags.end(),
            [&](std::size_t t) { return site.catalog().tags()[t].key == key; });
        EXPECT_TRUE(tagged) << id;
    }
    // An unknown tag key answers 404, not 400.
    getJson("/open/article/list.json?tag=nosuchtag", 404);
}

// The details answer is reached only through a path written "details.json&id=", with no "?".
TEST_F(ContentApiTest, DetailsAnswerThePathWrittenWithAnAmpersand)
{
    const Json record = getJson("/open/article/list.json?pagesize=9&ch=bagua").at("data").at(3);
    const std::string id = tk::toText(record.at("ID"));

    // The detail record must be identical to the list record, wrapped as data.Info.
    EXPECT_EQ(getJson("/open/article/details.json&id=" + id), Json({{"data", {{"Info", record}}}}));
    // The usual "?id=" form is not served and gives 404.
    EXPECT_EQ(test::httpGet(site.apiBase() + "/open/article/details.json?id=" + id).status, 404u);
    getJson("/open/article/details.json&id=1", 404);
    getJson("/open/article/details.json&id=x1", 400);
}

// Only the status, content type and two pieces of body text are checked.
TEST_F(ContentApiTest, TheStoresReviewPageStandsOnTheSiteForTheRatingRow)
{
    const std::string page = "/WebObjects/MZStore.woa/wa/viewContentsUserReviews";
    // The page must contain the review heading text and echo the id it was given.
    auto reviews = test::httpGet(site.apiBase() + page + "?id=123456789&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8");
    EXPECT_EQ(reviews.status, 200u);
    EXPECT_EQ(reviews.contentType.substr(0, 9), "text/html");
    EXPECT_NE(reviews.body.find("用户评价"), std::string::npos);
    EXPECT_NE(reviews.body.find("123456789"), std::string::npos);
    // A missing query, an empty id, and an id that percent-decodes to "<b>" all answer 404.
    for (const char* bad : {"", "?id=", "?id=%3Cb%3E"})
        EXPECT_EQ(test::httpGet(site.apiBase() + page + bad).status, 404u) << bad;
}

// Uses the article at index 200, so the catalog must hold at least 201 articles.
TEST_F(ContentApiTest, ArticlePageHoldsTagLinksArticleLinksAndServedPictures)
{
    const site::Article& article = site.catalog().articles()[200];
    auto page = test::httpGet(site.apiBase() + "/views/art/item?id=" + std::to_string(article.id));
    ASSERT_EQ(page.status, 200u);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find(article.title), std::string::npos);

    // Read the tag links the way the app does: the key ends at the first "%", the
    // decoded rest loses its first character (the separator).
    std::set<std::pair<std::string, std::string>> linked;
    const std::string marker = "href=\"client:tag=";
    // Searching again from at + 1 visits each marker once and ends when no more are found.
    for (auto at = page.body.find(marker); at != std::string::npos; at = page.body.find(marker, at + 1)) {
        const std::string rest = page.body.substr(at + marker.size(), page.body.find('"', at + marker.size()) - at
            - marker.size());
        const auto percent = rest.find('%');
        ASSERT_NE(percent, std::string::npos) << rest;
        // For a rest of the form "k%…" the key is "k", and the name is the decoded "%…" with its
        // first character removed.
        linked.insert({rest.substr(0, percent), site::percentDecode(rest.substr(percent)).substr(1)});
    }
    std::set<std::pair<std::string, std::string>> expected;
    for (std::size_t t : article.tags)
        expected.insert({site.catalog().tags()[t].key, site.catalog().tags()[t].name});
    // The links must match the article's tags exactly: no missing tag, no extra tag, and each key
    // paired with its own name.
    EXPECT_EQ(linked, expected);

    for (long long other : article.related)
        EXPECT_NE(page.body.find("href=\"/views/art/item?id=" + std::to_string(other) + "\""), std::string::npos);
    ASSERT_FALSE(article.pictures.empty());
    // The page must embed the first picture under the path that pagePicturePath gives, and that
    // path must serve a JPEG (JPEG data starts with FF D8).
    const std::string picture = site::Catalog::pagePicturePath(article.pictures[0]);
    EXPECT_NE(page.body.find("src=\"" + picture + "\""), std::string::npos);
    auto jpeg = test::httpGet(site.apiBase() + picture);
    EXPECT_EQ(jpeg.status, 200u);
    EXPECT_EQ(jpeg.contentType, "image/jpeg");
    EXPECT_TRUE(jpeg.body.starts_with("\xFF\xD8"));

    const std::string id = std::to_string(article.id);
    // The comments page takes sid as "news" followed by the article ID; the bare ID gives 404.
    auto comments = test::httpGet(site.apiBase() + "/views/comments?sid=news" + id);
    EXPECT_EQ(comments.status, 200u);
    EXPECT_NE(comments.body.find("data-sid=\"news" + id + "\""), std::string::npos);
    EXPECT_EQ(test::httpGet(site.apiBase() + "/views/comments?sid=" + id).status, 404u);

    // The share URL answers with a 302 redirect to the article page, on the API host.
    auto share = test::httpGet(site.apiBase() + "/s/art.url?id=" + id);
    EXPECT_EQ(share.status, 302u);
    EXPECT_EQ(share.location, site.apiBase() + "/views/art/item?id=" + id);
    EXPECT_EQ(test::httpGet(site.apiBase() + "/views/art/item?id=12").status, 404u);
}

// Posts the feedback form. It checks that the content survives form encoding, that a form without
// content is refused, and that GET is not allowed. Only the accepted post may be recorded.
TEST_F(ContentApiTest, FeedbackFormIsRecordedAndAnsweredWithSuccess)
{
    // The content holds a space and a "+", which read differently in form encoding, so the stored
    // text must come back exactly as written.
    const std::string form = "content=" + site::percentEncode("字太小了 +1") + "&name=test&version=1.0.0";
    auto answer = test::httpRequest("POST", site.apiBase() + "/open/do/feedback",
        "application/x-www-form-urlencoded", form);
    EXPECT_EQ(answer.status, 200u);
    EXPECT_EQ(tk::parseJson(answer.body).value_or(Json()), Json({{"status", "success"}}));

    // A form without content answers 400 and must not be recorded, which the count of one below
    // confirms.
    auto refused = test::httpRequest("POST", site.apiBase() + "/open/do/feedback",
        "application/x-www-form-urlencoded", "name=test&version=1.0.0");
    EXPECT_EQ(refused.status, 400u);
    EXPECT_EQ(test::httpGet(site.apiBase() + "/open/do/feedback").status, 405u);

    ASSERT_EQ(site.feedback().size(), 1u);
    EXPECT_EQ(site.feedback()[0].content, "字太小了 +1");
    EXPECT_EQ(site.feedback()[0].name, "test");
    EXPECT_EQ(site.feedback()[0].version, "1.0.0");
    // body keeps the raw form exactly as it was posted.
    EXPECT_EQ(site.feedback()[0].body, form);

    auto recorded = tk::parseJson(test::httpGet(site.apiBase() + "/_recorded").body).value_or(Json());
    ASSERT_EQ(recorded.at("feedback").size(), 1u);
    EXPECT_EQ(recorded.at("feedback")[0].at("content"), "字太小了 +1");
}

// Builds a Catalog without a site and checks that its records include every value shape the app
// has to handle. These are: the three Type values, null covers, comment counts as text and as
// numbers, and counts on both sides of 10001.
TEST(SiteCatalog, SampleCoversTheValueShapesTheAppMustHandle)
{
    site::Catalog catalog;
    EXPECT_GE(catalog.articles().size(), 300u);
    std::set<std::string> types;
    int nullCovers = 0, textCounts = 0, numberCounts = 0, above = 0, below = 0;
    // tk::toInteger reads both text and number counts, so every record lands in above or below.
    for (const auto& a : catalog.articles()) {
        const Json record = site::Catalog::articleRecord(a, "http://x");
        types.insert(record.at("Type").get<std::string>());
        nullCovers += record.at("Cover").is_null();
        textCounts += record.at("CommentsCount").is_string();
        numberCounts += record.at("CommentsCount").is_number();
        (tk::toInteger(record.at("CommentsCount")) >= 10001 ? above : below) += 1;
    }
    EXPECT_EQ(types, (std::set<std::string> {"", "shipin", "dujia"}));
    EXPECT_GT(nullCovers, 0);
    EXPECT_GT(textCounts, 0);
    EXPECT_GT(numberCounts, textCounts);
    EXPECT_GT(above, 0);
    // Counts of 10001 or more must be present but rarer than smaller ones.
    EXPECT_GT(below, above);

    // A second Catalog must give the same record and paragraphs at index 77, so the sample comes
    // out the same on every construction.
    site::Catalog again;
    EXPECT_EQ(site::Catalog::articleRecord(again.articles()[77], "b"),
        site::Catalog::articleRecord(catalog.articles()[77], "b"));
    EXPECT_EQ(again.articles()[77].paragraphs, catalog.articles()[77].paragraphs);
}
