/*
 * Tests a key-value store kept in an SQLite file. Each test opens UserDefaults on a path under the
 * test data folder, writes through setObject or the typed setters, and reads back through
 * objectForKey, the typed getters or dictionaryRepresentation. The cases check that every Json
 * kind survives a write and a reopen unchanged, and that nulls and over-deep nesting are refused
 * while the old value stays. They also cover how typed getters convert other kinds, how the shared
 * standard store follows the data folder, the in-memory fallback when the file cannot be opened,
 * and that a corrupted row reads as absent. The tests share one file name, and the
 * whole-dictionary checks need that file to start empty in each test.
 */
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <limits>

using tk::Json;
using tk::UserDefaults;

namespace {

// One round-trip case: name serves as the store key and as the failure message, and value is what
// gets written.
struct Case {
    const char* name;
    Json value;
};

// Edge values include the int64 limits, an integral real (42.0 must come back a real, not the
// integer 42), empty binary, arrays and objects, and nested mixes. The list cache entry holds
// "42", 42 and 42.0 side by side, so a store that merged these kinds would fail.
std::vector<Case> roundTripCases()
{
    return {
        {"text", "hello"},
        {"empty text", ""},
        {"numeric text", "42"},
        {"chinese text", "成功为您推荐9条内容"},
        {"integer", 42},
        {"zero", 0},
        {"negative", -7},
        {"int64 max", std::numeric_limits<long long>::max()},
        {"int64 min", std::numeric_limits<long long>::min()},
        {"integral real", 42.0},
        {"real", 0.1},
        {"huge real", 1e300},
        {"yes", true},
        {"no", false},
        {"data", Json::binary({0x00, 0xff, 0x10, 0x00})},
        {"empty data", Json::binary({})},
        {"empty array", Json::array()},
        {"empty dictionary", Json::object()},
        {"list cache", Json::array({Json::array({"42", 42, 42.0, true}), Json::array({"a", "b"})})},
        {"dictionary", Json{{"a", {{"b", Json::array({1, "1", 1.5})}}}, {"d", Json::binary({1, 2})}}},
    };
}

// Every test in this file uses this same path; the size check in the round-trip test and the exact
// dictionary in the typed-setter test need it empty at the start.
std::string storePath()
{
    return test::dataFolder() + "/defaults-test.sqlite";
}

} // namespace

TEST(UserDefaults, ValuesComeBackOfTheSameKindAlsoAfterReopening)
{
    const auto cases = roundTripCases();
    {
        UserDefaults store(storePath());
        for (const auto& c : cases) {
            // Each write is read back at once on the same store before any reopening.
            ASSERT_TRUE(store.setObject(c.value, c.name)) << c.name;
            auto back = store.objectForKey(c.name);
            ASSERT_TRUE(back) << c.name;
            EXPECT_TRUE(tk::identical(*back, c.value)) << c.name << ": " << back->dump();
            // A plain Json comparison may treat 42 and 42.0 as equal, so the kind is pinned
            // separately.
            EXPECT_EQ(back->type(), c.value.type()) << c.name;
        }
        // A second store on the same file sees every committed write at once.
        UserDefaults other(storePath());
        // value_or(nullptr) turns a missing key into null, which no case holds, so an absent key
        // shows up as a mismatch.
        for (const auto& c : cases)
            EXPECT_TRUE(tk::identical(other.objectForKey(c.name).value_or(nullptr), c.value)) << c.name;
    }
    // Both earlier stores are destroyed by now, so finding the values here proves they reached the
    // file.
    UserDefaults reopened(storePath());
    const Json all = reopened.dictionaryRepresentation();
    // Equal counts mean no extra keys appeared.
    EXPECT_EQ(all.size(), cases.size());
    for (const auto& c : cases) {
        ASSERT_TRUE(all.contains(c.name)) << c.name;
        EXPECT_TRUE(tk::identical(all[c.name], c.value)) << c.name;
    }
}

TEST(UserDefaults, NullAnywhereIsRefusedAndTheOldValueStays)
{
    UserDefaults store(storePath());
    // A committed old value lets the test prove that refused writes leave it untouched.
    ASSERT_TRUE(store.setObject(Json::array({"old", 1}), "list_hot"));
    // Cleared so the final log check sees only lines from this test.
    tk::LogSink::clear();
    // Null at the top level, inside an array, inside a nested object, and deep in an array of
    // arrays of objects; each must be refused wherever it sits.
    const Json nulls[] = {
        nullptr,
        Json::array({"a", nullptr}),
        Json{{"outer", {{"inner", nullptr}}}},
        Json::array({Json::array({1, 2}), Json::array({Json::object({{"x", nullptr}})})}),
    };
    for (const auto& value : nulls) {
        EXPECT_FALSE(store.setObject(value, "list_hot")) << value.dump();
        // fresh has no old value, so a refused write must not create the key either.
        EXPECT_FALSE(store.setObject(value, "fresh")) << value.dump();
    }
    EXPECT_TRUE(tk::identical(store.objectForKey("list_hot").value_or(nullptr), Json::array({"old", 1})));
    EXPECT_FALSE(store.objectForKey("fresh"));
    // Only the message for list_hot is checked, though the writes to fresh were refused too.
    EXPECT_TRUE(tk::LogSink::contains("defaults: refused a null value for key list_hot"));
}

TEST(UserDefaults, TypedGettersOnValuesOfOtherKinds)
{
    // The result each typed getter must give for one stored value.
    struct Row {
        Json value;
        long long integer;
        bool boolean;
        double real;
        std::string text;
    };
    // Reals truncate toward zero (-3.9 gives -3, 0.25 gives 0) and 1e300 clamps to the int64
    // maximum. Text parses a leading number ("12abc" gives 12, " 3.5" gives 3 and 3.5, "007" gives
    // 7). "YES" and "true" read as true but as integer 0, while "no", "0" and empty text read as
    // false. stringForKey returns text only for text values, and arrays, objects and binary read
    // as 0, false and empty.
    const Row rows[] = {
        {42, 42, true, 42, ""},
        {0, 0, false, 0, ""},
        {-3.9, -3, true, -3.9, ""},
        {0.25, 0, true, 0.25, ""},
        {1e300, std::numeric_limits<long long>::max(), true, 1e300, ""},
        {true, 1, true, 1, ""},
        {false, 0, false, 0, ""},
        {"12", 12, true, 12, "12"},
        {"12abc", 12, true, 12, "12abc"},
        {" 3.5", 3, true, 3.5, " 3.5"},
        {"YES", 0, true, 0, "YES"},
        {"true", 0, true, 0, "true"},
        {"no", 0, false, 0, "no"},
        {"007", 7, true, 7, "007"},
        {"0", 0, false, 0, "0"},
        {"-1", -1, true, -1, "-1"},
        {"", 0, false, 0, ""},
        {Json::array({1}), 0, false, 0, ""},
        {Json::object({{"a", 1}}), 0, false, 0, ""},
        {Json::binary({1}), 0, false, 0, ""},
    };
    UserDefaults store(storePath());
    // Every row reuses key k, each write replacing the one before.
    for (const auto& row : rows) {
        ASSERT_TRUE(store.setObject(row.value, "k"));
        EXPECT_EQ(store.integerForKey("k"), row.integer) << row.value.dump();
        EXPECT_EQ(store.boolForKey("k"), row.boolean) << row.value.dump();
        EXPECT_DOUBLE_EQ(store.doubleForKey("k"), row.real) << row.value.dump();
        EXPECT_EQ(store.stringForKey("k"), row.text) << row.value.dump();
    }
    // After removal each getter falls back to its zero value.
    store.removeObjectForKey("k");
    EXPECT_FALSE(store.objectForKey("k"));
    EXPECT_EQ(store.integerForKey("k"), 0);
    EXPECT_FALSE(store.boolForKey("k"));
    EXPECT_EQ(store.stringForKey("k"), "");
}

TEST(UserDefaults, TypedSettersStoreTheirKindAndZeroCountsAsPresent)
{
    UserDefaults store(storePath());
    // false and 0 must be stored as present values, not treated as removal.
    store.setBool(false, "cache");
    store.setInteger(0, "hot_gg_visit_count");
    // 2.0 must stay a real, as the identical check below shows.
    store.setDouble(2.0, "ratio");
    EXPECT_TRUE(tk::identical(*store.objectForKey("cache"), false));
    EXPECT_TRUE(tk::identical(*store.objectForKey("hot_gg_visit_count"), 0));
    EXPECT_TRUE(tk::identical(*store.objectForKey("ratio"), 2.0));
    store.removeObjectForKey("never-set"); // no-op
    // The exact dictionary shows that zeros are listed and that removing a key never set added
    // nothing.
    EXPECT_EQ(store.dictionaryRepresentation(),
              (Json{{"cache", false}, {"hot_gg_visit_count", 0}, {"ratio", 2.0}}));
    // Returns true here because the file is writable; the fallback test below expects false.
    EXPECT_TRUE(store.synchronize());
}

TEST(UserDefaults, StandardStoreLivesInPreferencesAndFollowsTheDataFolder)
{
    // standard() returns one shared instance whose path is derived from Paths::preferences().
    auto& standard = UserDefaults::standard();
    EXPECT_EQ(standard.path(), tk::Paths::preferences() + "/defaults.sqlite");
    ASSERT_TRUE(standard.setObject("first", "name"));

    // Saved so the global data folder can be restored at the end.
    const std::string original = tk::Paths::dataFolder();
    // The same object moves to <new folder>/Library/Preferences/defaults.sqlite, where name has
    // not been set yet.
    tk::Paths::setDataFolder(original + "/other");
    EXPECT_EQ(&UserDefaults::standard(), &standard); // references held by screens stay valid
    EXPECT_EQ(standard.path(), original + "/other/Library/Preferences/defaults.sqlite");
    EXPECT_FALSE(standard.objectForKey("name"));
    // This write goes only to the file under the other folder.
    standard.setObject("second", "name");

    // Back on the first file, name still reads "first", which proves the second write landed
    // elsewhere.
    tk::Paths::setDataFolder(original);
    EXPECT_EQ(standard.stringForKey("name"), "first");
    EXPECT_TRUE(std::filesystem::exists(standard.path()));
}

TEST(UserDefaults, UnopenableFileFallsBackToMemoryForTheRun)
{
    tk::LogSink::clear();
    // The parent folder does not exist, so SQLite cannot create the file.
    const std::string path = test::dataFolder() + "/no-such-folder/defaults.sqlite";
    UserDefaults store(path);
    // Kept for the run, but the writes say they are not durable.
    EXPECT_FALSE(store.setObject("kept for now", "name"));
    EXPECT_EQ(store.stringForKey("name"), "kept for now");
    EXPECT_FALSE(store.setBool(true, "cache"));
    EXPECT_TRUE(store.boolForKey("cache"));
    // Removal also reports failure but still takes the key out of memory.
    EXPECT_FALSE(store.removeObjectForKey("cache"));
    EXPECT_FALSE(store.objectForKey("cache"));
    // Nothing is on disk, so synchronize fails as well.
    EXPECT_FALSE(store.synchronize());
    EXPECT_TRUE(tk::LogSink::contains("defaults: cannot open " + path + "; keeping values in memory for this run"));
    // Writing a key while in memory logs a warning that names the key.
    EXPECT_TRUE(tk::LogSink::contains("defaults: key name is kept in memory only and is lost when the app ends"));
    // The store must create neither the file nor its folder.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(UserDefaults, DamagedValueReadsAsAbsentAndLeavesTheRestAlone)
{
    // Builds a byte string from a list of byte values.
    auto bytes = [](std::initializer_list<int> b) { return std::string(b.begin(), b.end()); };
    // Each case is a malformed stored value named after its fault. Every one must read as absent
    // without disturbing the other key.
    const std::pair<const char*, std::string> cases[] = {
        {"array claiming 2^60 elements", bytes({0x9b, 0x10, 0, 0, 0, 0, 0, 0, 0})},
        {"map claiming 2^60 pairs", bytes({0xbb, 0x10, 0, 0, 0, 0, 0, 0, 0})},
        {"text longer than the row", bytes({0x7a, 0xff, 0xff, 0xff, 0xff, 'a'})},
        {"array with fewer elements than claimed", bytes({0x83, 0x01, 0x02})},
        {"unterminated indefinite array", bytes({0x9f, 0x01})},
        {"nested a million deep", std::string(1000000, '\x81') + '\x00'},
        {"trailing bytes", bytes({0x01, 0x02})},
        {"reserved head", bytes({0x1c})},
    };
    const std::string path = storePath();
    {
        // Two keys are written so the test can show that damage to one leaves the other readable.
        UserDefaults store(path);
        ASSERT_TRUE(store.setObject("kept", "name"));
        ASSERT_TRUE(store.setObject(Json::array({1, 2}), "list_hot"));
    }
    for (const auto& [name, value] : cases) {
        // The row is overwritten through SQLite directly, bypassing UserDefaults, by setting the
        // value column of table defaults.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* put = nullptr;
        sqlite3_prepare_v2(db, "UPDATE defaults SET value = ?1 WHERE key = 'list_hot'", -1, &put, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns.
        sqlite3_bind_blob(put, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(put), SQLITE_DONE) << name;
        sqlite3_finalize(put);
        sqlite3_close(db);

        // A new store for each case opens the freshly damaged file.
        tk::LogSink::clear();
        UserDefaults store(path);
        EXPECT_FALSE(store.objectForKey("list_hot")) << name;
        EXPECT_EQ(store.integerForKey("list_hot"), 0) << name;
        const Json all = store.dictionaryRepresentation();
        EXPECT_FALSE(all.contains("list_hot")) << name;
        EXPECT_EQ(all.value("name", ""), "kept") << name;
        const auto lines = tk::LogSink::lines();
        // The damaged key is read three times through different calls, yet the warning must be
        // logged exactly once.
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "defaults: the stored value of key list_hot cannot be read; it reads as absent"),
                  1)
            << name;
    }
    // The row is left as it was until the app writes the key again.
    UserDefaults store(path);
    // A new write replaces the damaged row and reads back normally.
    ASSERT_TRUE(store.setObject(Json::array({3}), "list_hot"));
    EXPECT_EQ(store.objectForKey("list_hot"), Json::array({3}));
}

TEST(UserDefaults, ValuesNestedTooDeeplyAreRefused)
{
    UserDefaults store(storePath());
    // Starting from 1, each pass wraps the value in a one-element array.
    Json deep = 1;
    for (int i = 0; i < 150; ++i)
        deep = Json::array({deep});
    // 150 array levels are accepted and round-trip unchanged.
    EXPECT_TRUE(store.setObject(deep, "deep"));
    EXPECT_TRUE(tk::identical(store.objectForKey("deep").value_or(nullptr), deep));
    for (int i = 0; i < 100; ++i)
        deep = Json::array({deep});
    // 250 levels are refused, so the depth limit lies between 150 and 250 levels.
    EXPECT_FALSE(store.setObject(deep, "deep"));
    EXPECT_EQ(store.objectForKey("deep").value_or(nullptr).size(), 1u); // the old value stays
}
