#include "foundation/PropertyList.h"

#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using tk::Json;
using tk::PropertyList;

namespace {

std::string folder()
{
    const std::string f = test::dataFolder() + "/plists";
    std::filesystem::create_directories(f);
    return f;
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Json sample()
{
    return Json{
        {"collect", Json::array({Json::array({"标题", "描述", 12, "rollpic_default", "shipin", "42"}),
                                 Json::array({"t", "d", "7", "http://x/y.jpg?a=1&b=<2>", "", 43})})},
        {"showList", Json::array({1, "2", 3.0})},
        {"kinds", {{"int", -5}, {"real", 42.0}, {"fraction", 0.1}, {"text", "42"}, {"yes", true},
                   {"no", false}, {"data", Json::binary({0, 1, 2, 255})}, {"empty", Json::object()},
                   {"key <&> \"quoted\"", Json::array()}}},
    };
}

const char* const kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

TEST(PropertyList, UnreadableFilesGiveNothing)
{
    const std::pair<const char*, std::string> cases[] = {
        {"zero bytes", ""},
        {"garbage", "not a property list at all"},
        {"truncated", std::string(kXmlHeader) + "<plist version=\"1.0\"><dict><key>collect</key><array>"},
        {"array root", std::string(kXmlHeader) + "<plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"string root", std::string(kXmlHeader) + "<plist version=\"1.0\"><string>x</string></plist>"},
        {"json", "{\"collect\": []}"},
    };
    for (const auto& [name, bytes] : cases) {
        const std::string path = folder() + "/case.plist";
        writeBytes(path, bytes);
        EXPECT_FALSE(PropertyList::readDictionary(path)) << name;
    }
    EXPECT_FALSE(PropertyList::readDictionary(folder() + "/missing.plist"));
    EXPECT_FALSE(PropertyList::readDictionary(folder())); // a folder
}

TEST(PropertyList, RoundTripKeepsKindsAndWritesXml)
{
    const std::string path = folder() + "/Cache.plist";
    ASSERT_TRUE(PropertyList::writeDictionary(path, sample()));
    const std::string text = readBytes(path);
    EXPECT_EQ(text.rfind(kXmlHeader, 0), 0u);
    EXPECT_NE(text.find("<integer>12</integer>"), std::string::npos);
    EXPECT_NE(text.find("<string>42</string>"), std::string::npos);

    auto back = PropertyList::readDictionary(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(tk::identical(*back, sample())) << back->dump();
    EXPECT_TRUE((*back)["kinds"]["real"].is_number_float());
    EXPECT_TRUE((*back)["kinds"]["int"].is_number_integer());
    EXPECT_FALSE(tk::identical((*back)["collect"][0][5], 42)); // "42" stays text
    EXPECT_EQ(filesIn(folder()), std::vector<std::string>{"Cache.plist"}); // no temporary left

    // Overwriting replaces the whole dictionary.
    ASSERT_TRUE(PropertyList::writeDictionary(path, Json{{"only", 1}}));
    EXPECT_TRUE(tk::identical(*PropertyList::readDictionary(path), Json{{"only", 1}}));
}

TEST(PropertyList, ReadsBinaryFilesAndDatesAsUnixSeconds)
{
    const std::string xml = std::string(kXmlHeader)
                            + "<plist version=\"1.0\"><dict><key>when</key><date>2001-01-01T00:01:40Z</date>"
                              "<key>n</key><integer>-3</integer></dict></plist>";
    auto parsed = PropertyList::fromXml(xml);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(tk::identical((*parsed)["when"], 978307300.0));

    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    const std::string path = folder() + "/binary.plist";
    writeBytes(path, std::string(bin, length));
    plist_to_bin_free(bin);
    plist_free(root);
    auto back = PropertyList::readDictionary(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(tk::identical((*back)["n"], -3));
}

TEST(PropertyList, RefusedValueLeavesTheOldFileAsItWas)
{
    const std::string path = folder() + "/Cache.plist";
    ASSERT_TRUE(PropertyList::writeDictionary(path, sample()));
    const std::string before = readBytes(path);
    const std::pair<const char*, Json> cases[] = {
        {"null inside an entry", Json{{"collect", Json::array({Json::array({"t", nullptr, 1})})}}},
        {"null at the top", Json{{"showList", nullptr}}},
        {"text with NUL", Json{{"k", std::string("a\0b", 3)}}},
        {"text that is not UTF-8", Json{{"k", "\xff\xfe"}}},
        {"key that is not UTF-8", Json{{"\xc3", 1}}},
        {"unsigned above int64", Json{{"k", std::numeric_limits<unsigned long long>::max()}}},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_FALSE(PropertyList::writeDictionary(path, value)) << name;
        EXPECT_FALSE(PropertyList::toXml(value)) << name;
    }
    EXPECT_FALSE(PropertyList::writeDictionary(path, Json::array({1}))); // the root must be a dictionary
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(filesIn(folder()), std::vector<std::string>{"Cache.plist"});
}

TEST(PropertyList, WriteIntoReadOnlyFolderFailsAndKeepsTheOldFile)
{
    const std::string path = folder() + "/Cache.plist";
    ASSERT_TRUE(PropertyList::writeDictionary(path, sample()));
    const std::string before = readBytes(path);
    {
        test::ReadOnlyFolder readOnly(folder());
        if (!readOnly.effective())
            GTEST_SKIP() << "cannot make a folder read-only here";
        EXPECT_FALSE(PropertyList::writeDictionary(path, Json{{"collect", Json::array()}}));
    }
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(filesIn(folder()), std::vector<std::string>{"Cache.plist"});
}
