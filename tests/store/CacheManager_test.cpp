#include "store/CacheManager.h"

#include "foundation/Paths.h"
#include "foundation/PropertyList.h"

#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using tk::Json;

namespace {

Json entry(const Json& id, const Json& comments = 5, const std::string& title = "标题")
{
    return Json::array({title, "描述", comments, "rollpic_default", "shipin", id});
}

class CacheManagerTest : public ::testing::Test {
protected:
    CacheManager& store = CacheManager::sharedManager();
    const std::string path = store.path();

    std::string bytes() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void setBytes(const std::string& b) const { std::ofstream(path, std::ios::binary | std::ios::trunc) << b; }
    void setFile(const Json& dictionary) const { ASSERT_TRUE(tk::PropertyList::writeDictionary(path, dictionary)); }
    Json file() const { return tk::PropertyList::readDictionary(path).value_or(nullptr); }
    void expectCollect(const Json& expected)
    {
        const Json got = store.getCacheByName("collect");
        EXPECT_TRUE(tk::identical(got, expected)) << got.dump() << "\nexpected " << expected.dump();
    }
};

} // namespace

TEST_F(CacheManagerTest, FirstUseLeavesAZeroByteFileThatReadsAsEmpty)
{
    EXPECT_EQ(path, tk::Paths::documents() + "/Cache.plist");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(store.getCacheByName("collect"), Json::array());
    EXPECT_EQ(store.getCacheByName("showList"), Json::array());

    store.delCacheByName("showList");
    store.delCacheByName("collect", entry("42"));
    EXPECT_EQ(std::filesystem::file_size(path), 0u); // nothing written

    store.saveCollectData(entry("42"));
    EXPECT_TRUE(tk::identical(file(), Json{{"collect", Json::array({entry("42")})}}));
}

TEST_F(CacheManagerTest, FavouritesComeBackOldestFirstAndOtherKeysStay)
{
    const Json showList = Json::array({"7", 8});
    setFile(Json{{"showList", showList}, {"extra", {{"kept", 1.5}}}});

    store.saveCollectData(entry("1"));
    store.saveCollectData(entry(2, "12"));
    store.saveCollectData(entry("3", 0, "第三"));
    expectCollect(Json::array({entry("1"), entry(2, "12"), entry("3", 0, "第三")}));
    EXPECT_TRUE(tk::identical(store.getCacheByName("showList"), showList));
    EXPECT_TRUE(tk::identical(file()["extra"], Json{{"kept", 1.5}}));

    store.delCacheByName("collect", entry("1"));
    EXPECT_TRUE(tk::identical(store.getCacheByName("showList"), showList));

    store.delCacheByName("showList");
    EXPECT_FALSE(file().contains("showList"));
    expectCollect(Json::array({entry(2, "12"), entry("3", 0, "第三")}));
}

TEST_F(CacheManagerTest, UnreadableFileReadsAsEmptyAndIsOnlyReplacedBySaving)
{
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "\x01\x02 not a plist"},
        {"truncated", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>collect</key><array>"},
        {"array root", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array><string>x</string></array></plist>"},
    };
    for (const auto& [name, content] : cases) {
        setBytes(content);
        EXPECT_EQ(store.getCacheByName("collect"), Json::array()) << name;
        store.delCacheByName("showList");
        store.delCacheByName("collect", entry("1"));
        EXPECT_EQ(bytes(), content) << name;
        store.saveCollectData(entry("1"));
        EXPECT_TRUE(tk::identical(file(), Json{{"collect", Json::array({entry("1")})}})) << name;
    }
}

TEST_F(CacheManagerTest, ListKeyHoldingSomethingElseReadsAsEmpty)
{
    setFile(Json{{"collect", "not a list"}, {"showList", Json{{"a", 1}}}});
    EXPECT_EQ(store.getCacheByName("collect"), Json::array());
    EXPECT_EQ(store.getCacheByName("showList"), Json::array());
    store.saveCollectData(entry("9"));
    expectCollect(Json::array({entry("9")}));
    EXPECT_EQ(file()["showList"], (Json{{"a", 1}}));
}

TEST_F(CacheManagerTest, FailedWriteLeavesTheFileAsItWas)
{
    setFile(Json{{"collect", Json::array({entry("1")})}, {"showList", Json::array({1})}});
    const std::string before = bytes();

    store.saveCollectData(Json::array({"t", nullptr, 5, "rollpic_default", "", "2"})); // a null inside
    EXPECT_EQ(bytes(), before);

    {
        test::ReadOnlyFolder readOnly(tk::Paths::documents());
        if (!readOnly.effective())
            GTEST_SKIP() << "cannot make a folder read-only here";
        store.saveCollectData(entry("2"));
        store.delCacheByName("collect", entry("1"));
        store.delCacheByName("showList");
    }
    EXPECT_EQ(bytes(), before);
    expectCollect(Json::array({entry("1")}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tk::Paths::documents()),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left behind
}

TEST_F(CacheManagerTest, UnstarringRemovesEveryEntryOfTheArticleById)
{
    // Entries stored before replace-on-save existed may repeat an article, with
    // its id as text or as a number and an older comment count.
    const Json stored = Json::array({entry("42", 5), entry(7), entry(42, 9), entry("420"), entry(42.0, "3")});
    struct Case {
        const char* name;
        Json given;
        Json remaining;
    };
    const Case cases[] = {
        {"id as number, comment count changed", entry(42, 6), Json::array({entry(7), entry("420")})},
        {"id as text", entry("42", 5), Json::array({entry(7), entry("420")})},
        {"numeric id given as text", entry("7"), Json::array({entry("42", 5), entry(42, 9), entry("420"), entry(42.0, "3")})},
        {"unknown id", entry("43"), stored},
    };
    for (const auto& c : cases) {
        setFile(Json{{"collect", stored}, {"showList", Json::array({"42"})}});
        store.delCacheByName("collect", c.given);
        expectCollect(c.remaining);
        EXPECT_EQ(store.getCacheByName("showList"), Json::array({"42"})) << c.name;
    }
}

TEST_F(CacheManagerTest, SavingAStarredArticleAgainReplacesItsEntryInPlace)
{
    store.saveCollectData(entry("1"));
    store.saveCollectData(entry("2", 5));
    store.saveCollectData(entry("3"));
    store.saveCollectData(entry(2, 17, "新标题")); // same article: new values, same place
    expectCollect(Json::array({entry("1"), entry(2, 17, "新标题"), entry("3")}));

    // Duplicates left from earlier runs collapse into the first one's place.
    setFile(Json{{"collect", Json::array({entry("5", 1), entry("6"), entry(5, 2)})}});
    store.saveCollectData(entry("5", 3));
    expectCollect(Json::array({entry("5", 3), entry("6")}));
}

TEST_F(CacheManagerTest, FollowsAChangedDataFolder)
{
    store.saveCollectData(entry("1"));
    const std::string original = tk::Paths::dataFolder();
    tk::Paths::setDataFolder(original + "/second");
    EXPECT_EQ(&CacheManager::sharedManager(), &store);
    EXPECT_EQ(store.path(), original + "/second/Documents/Cache.plist");
    EXPECT_EQ(std::filesystem::file_size(store.path()), 0u);
    EXPECT_EQ(store.getCacheByName("collect"), Json::array());
    tk::Paths::setDataFolder(original);
    expectCollect(Json::array({entry("1")}));
}
