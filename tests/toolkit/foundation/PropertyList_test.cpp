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

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A binary property list of the given objects (object 0 is the root), with
// four-byte references and offsets.
std::string binaryPlist(const std::vector<std::string>& objects, std::uint64_t count = 0)
{
    auto be = [](std::uint64_t v, int width) {
        std::string out;
        for (int i = width - 1; i >= 0; --i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return out;
    };
    std::string file = "bplist00";
    std::string table;
    for (const auto& o : objects) {
        table += be(file.size(), 4);
        file += o;
    }
    const std::uint64_t tableStart = file.size();
    file += table;
    file += std::string(6, '\0') + '\x04' + '\x04';
    file += be(count ? count : objects.size(), 8) + be(0, 8) + be(tableStart, 8);
    return file;
}

std::string S(const char* text)
{
    return text;
}

std::string ref(std::uint32_t index)
{
    return {static_cast<char>(index >> 24), static_cast<char>(index >> 16), static_cast<char>(index >> 8),
            static_cast<char>(index)};
}

std::string binaryOf(const Json& value)
{
    auto xml = PropertyList::toXml(value);
    EXPECT_TRUE(xml);
    plist_t root = nullptr;
    plist_from_xml(xml->data(), static_cast<uint32_t>(xml->size()), &root);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    std::string bytes(bin, length);
    plist_to_bin_free(bin);
    plist_free(root);
    return bytes;
}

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

TEST(PropertyList, DamagedFilesNeverReachWhatLibplistCannotHandle)
{
    // {"collect": ["一\0"]}: UTF-16 text holding U+0000.
    const std::string nulInUtf16 = fromHex("62706c6973743030d1010257636f6c6c656374a103624e000000080b13150000000000000101"
                                           "00000000000000040000000000000000000000000000001a");
    ASSERT_EQ(nulInUtf16.size(), 62u);
    std::vector<std::string> deep;
    for (std::uint32_t i = 0; i < 100000; ++i)
        deep.push_back(S("\xa1") + ref(i + 1));
    deep.push_back("\xa0");
    std::string deepXml = std::string(kXmlHeader) + "<plist version=\"1.0\"><dict><key>a</key>";
    for (int i = 0; i < 100000; ++i)
        deepXml += "<array>";
    for (int i = 0; i < 100000; ++i)
        deepXml += "</array>";
    deepXml += "</dict></plist>";
    const std::string key = "\x57" "collect"; // ASCII text of 7 bytes
    const std::pair<const char*, std::string> cases[] = {
        {"NUL in UTF-16 text", nulInUtf16},
        {"NUL in UTF-16 key", binaryPlist({S("\xd1") + ref(1) + ref(2), std::string("\x62\x4e\x00\x00\x00", 5), "\x50"})},
        {"NUL in ASCII key", binaryPlist({S("\xd1") + ref(1) + ref(2), std::string("\x53" "a\0b", 4), "\x50"})},
        {"NUL in ASCII text", binaryPlist({S("\xd1") + ref(1) + ref(2), key, std::string("\x53" "a\0b", 4)})},
        {"lone surrogate", binaryPlist({S("\xd1") + ref(1) + ref(2), key, std::string("\x61\xd8\x00", 3)})},
        {"key that is not text", binaryPlist({S("\xd1") + ref(1) + ref(1), "\x10\x05"})},
        {"array holding itself", binaryPlist({S("\xd1") + ref(1) + ref(2), key, S("\xa1") + ref(2)})},
        {"reference past the objects", binaryPlist({S("\xd1") + ref(1) + ref(9), key})},
        {"more objects than the table", binaryPlist({S("\xd1") + ref(1) + ref(1), key}, 1000000)},
        {"array longer than the file", binaryPlist({S("\xd1") + ref(1) + ref(2), key, S("\xaf\x13") + std::string(8, '\xff')})},
        {"binary nested 100000 deep", binaryPlist(deep)},
        {"XML nested 100000 deep", deepXml},
        {"NUL byte in XML text", std::string(kXmlHeader) + "<plist><dict><key>a</key><string>x" + std::string(1, '\0')
                                     + "y</string></dict></plist>"},
    };
    const std::string path = folder() + "/damaged.plist";
    for (const auto& [name, bytes] : cases) {
        writeBytes(path, bytes);
        EXPECT_FALSE(PropertyList::readDictionary(path)) << name;
        EXPECT_FALSE(PropertyList::fromXml(bytes)) << name;
    }
    // Comments cannot hide nesting from the check.
    std::string hidden = std::string(kXmlHeader) + "<plist><dict><key>a</key>";
    for (int i = 0; i < 1000; ++i)
        hidden += "<array><!-- </array> -->";
    EXPECT_FALSE(PropertyList::fromXml(hidden + std::string(1000, ' ') + "</dict></plist>"));
}

TEST(PropertyList, WellFormedBinaryFilesStillRead)
{
    const std::string path = folder() + "/binary.plist";
    writeBytes(path, binaryOf(sample()));
    auto back = PropertyList::readDictionary(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(tk::identical(*back, sample())) << back->dump();

    // The same text object shared by several entries, as other writers store it.
    const std::string key = "\x57" "collect";
    writeBytes(path, binaryPlist({S("\xd1") + ref(1) + ref(2), key, S("\xa3") + ref(3) + ref(3) + ref(4), std::string("\x61\x4e\x00", 3),
                                  S("\xd1") + ref(1) + ref(3)}));
    back = PropertyList::readDictionary(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (Json{{"collect", Json::array({"一", "一", Json{{"collect", "一"}}})}}));
}
