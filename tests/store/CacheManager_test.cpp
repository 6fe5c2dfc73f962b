/*
 * Tests CacheManager, a single shared store that keeps favourites under "collect", and other keys,
 * in Documents/Cache.plist. Writes run in the background: waitForWrites blocks until they finish,
 * and their completion callbacks arrive through the main RunLoop. That is why settle() runs both,
 * and why tests check that no result is reported inside the call. The fixture's file helpers wait
 * for pending writes before touching the file. The tests cover: an empty first file, order,
 * damaged files kept aside, leftover cleanup, failed writes, removal and replacement by ID, value
 * checks, a changed data folder, nesting depth and failed folder syncs.
 */
#include "store/CacheManager.h"

#include "foundation/Paths.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"

#include "support/BinaryPlist.h"
#include "support/FailingFolderSync.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

using tk::Json;

namespace {

// A favourite is six values, with the article ID last; removal and replacement match entries on
// that ID, whatever the title or comment count.
Json entry(const Json& id, const Json& comments = 5, const std::string& title = "标题")
{
    return Json::array({title, "描述", comments, "rollpic_default", "shipin", id});
}

class CacheManagerTest : public ::testing::Test {
protected:
    CacheManager& store = CacheManager::sharedManager();
    // Captured when the fixture is built; the test that changes the data folder reads store.path()
    // again.
    const std::string path = store.path();

    std::string bytes() const
    {
        // Waiting first means the bytes read are those after every pending write, not a
        // half-written file.
        store.waitForWrites();
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void setBytes(const std::string& b) const
    {
        store.waitForWrites();
        // Replaces the file behind the store; the tests after it rely on the store reading these
        // bytes on its next access.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
    }
    void setFile(const Json& dictionary) const
    {
        store.waitForWrites();
        ASSERT_TRUE(tk::PropertyList::writeDictionary(path, dictionary));
    }
    Json file() const
    {
        store.waitForWrites();
        return tk::PropertyList::readDictionary(path).value_or(nullptr);
    }
    // Lets the writes finish and their outcomes arrive.
    void settle()
    {
        store.waitForWrites();
        // Completion callbacks are queued on the main loop, so they arrive only once it runs.
        tk::RunLoop::main().runUntilIdle();
    }
    void expectCollect(const Json& expected)
    {
        const Json got = store.getCacheByName("collect");
        EXPECT_TRUE(tk::identical(got, expected)) << got.dump() << "\nexpected " << expected.dump();
    }
};

} // namespace

TEST_F(CacheManagerTest, FirstUseLeavesAZeroByteFileThatReadsAsEmpty)
{
    // The file lives in the documents folder under the name Cache.plist.
    EXPECT_EQ(path, tk::Paths::documents() + "/Cache.plist");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(store.getCacheByName("collect"), Json::array());
    EXPECT_EQ(store.getCacheByName("showList"), Json::array());

    // Deleting from an empty store writes nothing, so the file stays at zero bytes.
    store.delCacheByName("showList");
    store.delCacheByName("collect", entry("42"));
    EXPECT_EQ(std::filesystem::file_size(path), 0u); // nothing written

    store.saveCollectData(entry("42"));
    // The first save writes a dictionary holding only "collect".
    EXPECT_TRUE(tk::identical(file(), Json{{"collect", Json::array({entry("42")})}}));
}

// Saves append to the end. A key the store does not manage, such as "extra" with a nested number,
// survives every write.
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

// Each damaged file reads as empty, and deletions leave its bytes untouched. A save then succeeds:
// the damaged content is moved aside, a new file is started, and the move is logged.
TEST_F(CacheManagerTest, UnreadableFileIsKeptAsideAndNeverWrittenOver)
{
    Json five = Json::array();
    for (int i = 1; i <= 5; ++i)
        five.push_back(entry(std::to_string(i)));
    setFile(Json{{"collect", five}});
    // Five favourites, later cut short by 20 bytes for the first case.
    const std::string full = bytes();
    // Built with an explicit length of 28 because the bytes hold NULs, which would end a plain C
    // string early.
    const std::string binaryNul = std::string("bplist00\xd1\x01\x02\x57" "collect\xa1\x03\x62\x4e\x00\x00\x00\x08\x0b"
                                              "\x13\x15",
                                              28)
                                  + std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + "\x04"
                                  + std::string(15, '\0') + "\x1a";
    // Each attribute value quotes "></array>", so a reader that ignores quotes ends the arrays in
    // the wrong place.
    std::string quotedEnds = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>collect</key>";
    for (int i = 0; i < 200; ++i)
        quotedEnds += "<array a=\"></array>\">";
    quotedEnds += std::string("</array>") + "</dict></plist>";
    const std::pair<const char*, std::string> cases[] = {
        {"five favourites cut short by 20 bytes", full.substr(0, full.size() - 20)},
        {"garbage", "\x01\x02 not a plist"},
        {"array root", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"binary text holding U+0000", binaryNul},
        {"the ends of arrays quoted in their tags", quotedEnds},
        {"2,000 bytes of text shared by 20,000 favourites",
         test::sharedValuePlist("\x5f\x11\x07\xd0" + std::string(2000, 'a'), 20000)},
    };
    const std::string documents = tk::Paths::documents();
    int n = 1;
    for (const auto& [name, content] : cases) {
        setBytes(content);
        EXPECT_EQ(store.getCacheByName("collect"), Json::array()) << name;
        store.delCacheByName("showList");
        store.delCacheByName("collect", entry("1"));
        // Neither deletion may touch an unreadable file.
        EXPECT_EQ(bytes(), content) << name;

        tk::LogSink::clear();
        bool saved = false;
        store.saveCollectData(entry("9"), [&](bool s) { saved = s; });
        settle();
        EXPECT_TRUE(saved) << name;
        expectCollect(Json::array({entry("9")}));
        // n counts across cases: the first copy is "Cache.plist.damaged", the third is
        // "Cache.plist.damaged-3".
        const std::string aside = path + (n == 1 ? ".damaged" : ".damaged-" + std::to_string(n));
        ++n;
        std::ifstream kept(aside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), content) << name;
        EXPECT_TRUE(tk::LogSink::contains("Cache.plist: the file could not be read; kept it as " + aside
                                          + " and started a new one"))
            << name;
    }
}

// Switches to a folder holding leftovers. The first save there removes names of the form
// "Cache.plist." plus six characters, "XXXXXX" included, but keeps ".damaged", ".bak" and the
// other file's leftovers.
TEST_F(CacheManagerTest, LeftoversOfAnInterruptedWriteGoWhenTheFolderIsOpened)
{
    const std::string second = tk::Paths::dataFolder() + "/second";
    std::filesystem::create_directories(second + "/Documents");
    for (const char* name : {"Cache.plist.a1B2c3", "Cache.plist.XXXXXX", "Cache.plist.damaged", "Cache.plist.bak",
                             "Other.plist.a1B2c3"})
        std::ofstream(second + "/Documents/" + name) << "x";
    tk::Paths::setDataFolder(second);
    store.saveCollectData(entry("1"));
    store.waitForWrites(); // its own temporary file is gone too
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(second + "/Documents"))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Cache.plist", "Cache.plist.bak", "Cache.plist.damaged",
                                               "Other.plist.a1B2c3"}));
}

// Saving replaces the non-list "collect"; the dictionary under "showList" is left as stored.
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

    // A null outside the cover makes the save fail before anything is written.
    store.saveCollectData(Json::array({"t", nullptr, 5, "rollpic_default", "", "2"})); // a null inside
    EXPECT_EQ(bytes(), before);

    {
        // Files cannot grow past a few bytes: every write fails as on a full disk.
        test::FileSizeLimit full(64);
        std::optional<bool> saved, removed;
        store.saveCollectData(entry("2"), [&](bool s) { saved = s; });
        store.delCacheByName("collect", entry("1"), [&](bool r) { removed = r; });
        // The form without a callback returns the outcome directly, and it is false here.
        EXPECT_FALSE(store.delCacheByName("showList"));
        settle();
        EXPECT_EQ(saved, false);
        EXPECT_EQ(removed, false);
    }
    EXPECT_EQ(bytes(), before);
    // What is in memory went back to what the file holds, and later changes build on it.
    expectCollect(Json::array({entry("1")}));
    EXPECT_EQ(store.getCacheByName("showList"), Json::array({1}));
    // Only Cache.plist remains in documents, so no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tk::Paths::documents()),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left behind
    store.saveCollectData(entry("3"));
    EXPECT_TRUE(tk::identical(file(), Json{{"collect", Json::array({entry("1"), entry("3")})}, {"showList", Json::array({1})}}));
}

// Removal matches the ID as text or as a number, so 42, "42" and 42.0 all match, while "420" does
// not. The text "7" removes the number 7. The result is reported only after settle, never inside
// the call.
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
        std::optional<bool> removed;
        store.delCacheByName("collect", c.given, [&](bool r) { removed = r; });
        expectCollect(c.remaining);
        EXPECT_EQ(store.getCacheByName("showList"), Json::array({"42"})) << c.name;
        EXPECT_FALSE(removed) << c.name << ": reported inside the call";
        settle();
        EXPECT_EQ(removed, true) << c.name;
        EXPECT_TRUE(tk::identical(file()["collect"], c.remaining)) << c.name;
    }
}

// Asking to remove an ID the list does not hold still reports true, since the file does not hold
// it afterwards.
TEST_F(CacheManagerTest, UnstarringReportsOnceTheFileNoLongerHoldsTheArticle)
{
    setFile(Json{{"collect", Json::array({entry("1"), entry("2")})}});
    for (const char* id : {"1", "9"}) { // a favourite, then an article the list does not hold
        std::optional<bool> removed;
        store.delCacheByName("collect", entry(id), [&](bool r) { removed = r; });
        EXPECT_FALSE(removed) << id << ": reported inside the call";
        settle();
        EXPECT_EQ(removed, true) << id;
        EXPECT_TRUE(tk::identical(file(), Json{{"collect", Json::array({entry("2")})}})) << id;
    }
}

// Saving an article that is already there removes every earlier entry with its ID and appends the
// new values at the end.
TEST_F(CacheManagerTest, SavingAStarredArticleAgainMovesItToTheEnd)
{
    store.saveCollectData(entry("1"));
    store.saveCollectData(entry("2", 5));
    store.saveCollectData(entry("3"));
    store.saveCollectData(entry(2, 17, "新标题")); // same article: new values, newest place
    expectCollect(Json::array({entry("1"), entry("3"), entry(2, 17, "新标题")}));

    // Duplicates left from earlier runs collapse into one entry at the end.
    setFile(Json{{"collect", Json::array({entry("5", 1), entry("6"), entry(5, 2)})}});
    store.saveCollectData(entry("5", 3));
    expectCollect(Json::array({entry("6"), entry("5", 3)}));
}

// Text holding U+0000, a null outside the cover, and an integer above the signed 64-bit range are
// refused, leaving the file as it was. A null cover is stored as empty text.
TEST_F(CacheManagerTest, SaveReportsWhetherTheFavouriteWasStored)
{
    setFile(Json{{"collect", Json::array({entry("1")})}});
    const std::string before = bytes();
    struct Case {
        const char* name;
        Json given;
        bool saved;
        Json stored; // the last entry afterwards
    };
    const Json nullCover = Json::array({"t", "d", 3, nullptr, "shipin", "2"});
    // The refused cases come before the one that succeeds, so the file bytes captured before the
    // loop are still valid for their checks.
    const Case cases[] = {
        {"text holding U+0000", Json::array({std::string("a\0b", 3), "d", 3, "c", "", "3"}), false, entry("1")},
        {"null outside the cover", Json::array({"t", nullptr, 3, "c", "", "3"}), false, entry("1")},
        {"integer above the signed range", Json::array({"t", "d", 18446744073709551615ull, "c", "", "3"}), false,
         entry("1")},
        {"null cover, kept as empty text", nullCover, true, Json::array({"t", "d", 3, "", "shipin", "2"})},
    };
    for (const auto& c : cases) {
        std::optional<bool> saved;
        store.saveCollectData(c.given, [&](bool s) { saved = s; });
        EXPECT_FALSE(saved) << c.name << ": reported inside the call";
        settle();
        EXPECT_EQ(saved, c.saved) << c.name;
        const Json list = store.getCacheByName("collect");
        EXPECT_TRUE(tk::identical(list.back(), c.stored)) << c.name << ": " << list.dump();
        if (!c.saved) {
            EXPECT_EQ(bytes(), before) << c.name;
        }
    }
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

// Saves 14 favourites in a row, with one deep favourite at index 7. At 126 levels it is stored; at
// 127 only it fails and the other 13 are stored.
TEST_F(CacheManagerTest, AFavouriteTooDeepForTheFileFailsAlone)
{
    // A favourite `levels` arrays deep (its title holds the rest), which the
    // file puts inside its dictionary and "collect".
    auto deep = [](int levels, const std::string& id) {
        // With levels = 126 the title is wrapped in 125 arrays, and the favourite itself makes the
        // 126th.
        Json title = "x";
        for (int i = 1; i < levels; ++i)
            title = Json::array({title});
        return Json::array({title, "描述", 5, "rollpic_default", "shipin", id});
    };
    for (const auto& [levels, fits] : {std::pair{126, true}, std::pair{127, false}}) {
        setFile(Json::object());
        std::vector<Json> entries;
        for (int i = 0; i < 14; ++i)
            entries.push_back(i == 7 ? deep(levels, "7") : entry(std::to_string(i)));
        std::vector<std::optional<bool>> saved(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            store.saveCollectData(entries[i], [&saved, i](bool s) { saved[i] = s; });
        settle();
        Json stored = Json::array();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const bool expected = i != 7 || fits;
            EXPECT_EQ(saved[i], expected) << levels << " levels, favourite " << i;
            if (expected)
                stored.push_back(entries[i]);
        }
        expectCollect(stored);
        EXPECT_TRUE(tk::identical(file()["collect"], stored)) << levels << " levels";
    }
}

// Failing folder syncs, with error EIO, make every change report false. The file and the store
// still hold the changes: "collect" keeps only entry 2, and "showList" is gone.
TEST_F(CacheManagerTest, ChangesWhoseFolderSyncFailsAreReportedAsNotStored)
{
    setFile(Json{{"collect", Json::array({entry("1")})}, {"showList", Json::array({1})}});
    std::optional<bool> saved, removed;
    {
        test::FailingFolderSync failing(EIO);
        store.saveCollectData(entry("2"), [&](bool s) { saved = s; });
        store.delCacheByName("collect", entry("1"), [&](bool r) { removed = r; });
        EXPECT_FALSE(store.delCacheByName("showList"));
        settle();
        // Confirms that the sync failure really took place while the changes were written.
        EXPECT_GE(failing.failures(), 1);
    }
    EXPECT_EQ(saved, false);
    EXPECT_EQ(removed, false);
    // Until a power cut the file holds the changes, and so does the store.
    const Json now{{"collect", Json::array({entry("2")})}};
    EXPECT_TRUE(tk::identical(file(), now)) << file().dump();
    expectCollect(now["collect"]);
    EXPECT_EQ(store.getCacheByName("showList"), Json::array());
}
