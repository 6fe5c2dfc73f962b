/*
 * Tests tk::PropertyList reading and writing dictionaries as property-list files. Helpers build
 * files in three ways: by hand as raw bytes, through libplist, or through PropertyList's own XML.
 * Other helpers make a folder read-only, write-only or unable to sync. The cases check that a
 * write replaces the whole file or leaves the old one as it was, with no temporary file left
 * behind. Damaged files, files nested too deep and files too costly to copy must read as nothing.
 * canHold, writing and reading must agree on one limit of 128 containers.
 */
#include "foundation/PropertyList.h"

#include "foundation/Log.h"

#include "support/BinaryPlist.h"
#include "support/FailingFolderSync.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <pthread.h>
#include <sstream>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using test::binaryPlist;
using test::ref;
using tk::Json;
using tk::PropertyList;

namespace {

std::string folder()
{
    // Each call creates the folder if needed, so every test can use it without setup. The data
    // folder itself is shared by the whole run.
    const std::string f = test::dataFolder() + "/plists";
    std::filesystem::create_directories(f);
    return f;
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    // Binary and truncating, so the given bytes, NULs included, replace the old content exactly.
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
    // Sorted, so the comparison with an expected list does not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

Json sample()
{
    // Covers each kind a dictionary may hold: text that looks like a number, an integer given as
    // text, a real with no fraction, binary data, an empty object, and text and keys with XML
    // special characters. A round trip that lost or changed a kind would show here.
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
    // Reads two hex digits per byte. A trailing odd digit is dropped, because i + 1 must lie
    // inside the string, so "0a1" gives the single byte 0x0a.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string S(const char* text)
{
    // Makes a std::string, so that a following + joins bytes instead of adding to a pointer.
    return text;
}

std::string binaryOf(const Json& value)
{
    // Goes through PropertyList's own XML, which libplist then turns into binary. The result is
    // the binary form of exactly what PropertyList writes.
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

struct PlistFree {
    // Lets a unique_ptr free a libplist node with plist_free when it goes out of scope.
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// {"a": ...} holding "x" inside `containers` containers, the dictionary among them.
Json nested(int containers)
{
    // containers counts the dictionary too, so nested(1) is {"a":"x"} and nested(3) is
    // {"a":[["x"]]}.
    Json value = "x";
    for (int i = 1; i < containers; ++i)
        value = Json::array({value});
    return Json{{"a", value}};
}

// The same, built and written by libplist itself (which writes any depth).
std::string libplistWrites(int containers, bool binary)
{
    plist_t value = plist_new_string("x");
    for (int i = 1; i < containers; ++i) {
        plist_t array = plist_new_array();
        plist_array_append_item(array, value);
        value = array;
    }
    Plist root(plist_new_dict());
    plist_dict_set_item(root.get(), "a", value);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    std::string text(bytes, length);
    std::free(bytes);
    return text;
}

// Text that libplist reads `levels` arrays deep under "a": `form` opens one
// array and hides from a careless reader whatever follows it.
std::string nestedBy(const std::string& form, int levels)
{
    // For two levels of "<array>", this gives two opening tags followed by two closing tags. Each
    // form opens one array that libplist reads, whatever text it also hides.
    std::string xml = std::string(kXmlHeader) + "<plist version=\"1.0\"><dict><key>a</key>";
    for (int i = 0; i < levels; ++i)
        xml += form;
    for (int i = 0; i < levels; ++i)
        xml += "</array>";
    return xml + "</dict></plist>";
}

// How many arrays deep libplist itself reads the value of "a".
int libplistDepth(const std::string& xml)
{
    plist_t raw = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &raw);
    Plist root(raw);
    if (!root)
        return -1;
    // Follows the first item of each array under "a" and counts the arrays met. It stops at an
    // empty array or at anything that is not an array.
    int depth = 0;
    for (plist_t node = plist_dict_get_item(root.get(), "a"); node && plist_get_node_type(node) == PLIST_ARRAY;
         node = plist_array_get_size(node) > 0 ? plist_array_get_item(node, 0) : nullptr)
        ++depth;
    return depth;
}

// Runs `body` on a thread with a 256 KiB stack: a reader that recursed once
// for each of 20,000 levels would overflow it, as every call takes at least
// 16 bytes.
void onSmallStack(const std::function<void()>& body)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* f) -> void* {
        (*static_cast<const std::function<void()>*>(f))();
        return nullptr;
    };
    // body is passed by address; it stays valid because pthread_join waits for the thread before
    // this function returns.
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Lets the calling thread create and rename files in a folder but not open
// the folder itself, while it lives. Root ignores folder permissions, so under
// root the thread's file-system uid drops to an unprivileged one meanwhile.
class WriteOnlyFolder {
public:
    explicit WriteOnlyFolder(std::string folder)
        : folder_(std::move(folder))
    {
        folderMode_ = modeOf(folder_);
        dataFolderMode_ = modeOf(test::dataFolder());
        ::chmod(test::dataFolder().c_str(), dataFolderMode_ | 0111);
        ::chmod(folder_.c_str(), 0333);
        if (::geteuid() == 0)
            ::setfsuid(65534);
        // Checks the result directly. If the folder still opens, effective() is false and the test
        // skips.
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        effective_ = fd < 0;
        if (fd >= 0)
            ::close(fd);
    }
    ~WriteOnlyFolder()
    {
        ::setfsuid(::geteuid());
        ::chmod(folder_.c_str(), folderMode_);
        ::chmod(test::dataFolder().c_str(), dataFolderMode_);
    }
    bool effective() const { return effective_; }
    WriteOnlyFolder(const WriteOnlyFolder&) = delete;
    WriteOnlyFolder& operator=(const WriteOnlyFolder&) = delete;

private:
    static mode_t modeOf(const std::string& path)
    {
        struct stat st {};
        // Falls back to 0700 when stat fails, so the destructor still leaves the owner a usable
        // mode.
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0700;
    }
    std::string folder_;
    mode_t folderMode_ = 0, dataFolderMode_ = 0;
    bool effective_ = false;
};

} // namespace

TEST(PropertyList, UnreadableFilesGiveNothing)
{
    // Each case is either not a property list at all or one whose root is not a dictionary, and
    // readDictionary gives nothing for all of them.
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
    // Starts with the XML header, so the file was written as XML, not binary.
    EXPECT_EQ(text.rfind(kXmlHeader, 0), 0u);
    EXPECT_NE(text.find("<integer>12</integer>"), std::string::npos);
    // Text "42" is kept as a string element and 12 as an integer element.
    EXPECT_NE(text.find("<string>42</string>"), std::string::npos);

    auto back = PropertyList::readDictionary(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(tk::identical(*back, sample())) << back->dump();
    // 42.0 stays real and -5 stays integer, which identical tells apart even where the numbers are
    // equal.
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
    // A date reads as Unix seconds, as a real: 978307200 for the property-list reference epoch
    // plus the 100 seconds in the time, giving 978307300.
    EXPECT_TRUE(tk::identical((*parsed)["when"], 978307300.0));

    // libplist converts the same dictionary to binary to check that readDictionary also takes
    // binary files.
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
    // Each case holds something a property list cannot carry. toXml refuses the same values, so
    // nothing partly written can reach the file.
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
    // Byte for byte the file from before, with no temporary file left next to it.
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
        // Skips when the helper reports that the folder is still writable.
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
    // The hex must give 62 bytes; any other length would build a different file from the one this
    // case is about.
    ASSERT_EQ(nulInUtf16.size(), 62u);
    std::vector<std::string> deep;
    // 100000 single-item arrays, each one referring to the next object, with a final object ending
    // the chain.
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
    // One path is rewritten for each case. Every case must fail both as a file and as text given
    // to fromXml.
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
    // Each reference to the shared object gives its own equal value in the result, including the
    // second reference to the key.
    EXPECT_EQ(*back, (Json{{"collect", Json::array({"一", "一", Json{{"collect", "一"}}})}}));

    // Three thousand favourites as libplist's own writer stores them: each
    // equal value once, and offsets three bytes wide in a file this size.
    std::string description;
    for (int i = 0; i < 300; ++i)
        description += "描";
    Json favourites = Json::array();
    for (int i = 0; i < 3000; ++i)
        favourites.push_back(Json::array({"标题" + std::to_string(i), description, 12, "rollpic_default", "shipin",
                                          std::to_string(i)}));
    const std::string shared = binaryOf(Json{{"collect", favourites}});
    // find and rfind agree, so libplist stored the repeated text only once.
    ASSERT_EQ(shared.find("rollpic_default"), shared.rfind("rollpic_default"));
    // Over 65536 bytes, so offsets no longer fit in two bytes.
    ASSERT_GT(shared.size(), 65536u);
    writeBytes(path, shared);
    back = PropertyList::readDictionary(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(tk::identical(*back, Json{{"collect", favourites}}));
}

TEST(PropertyList, XmlThatLibplistReadsDeeperThanItLooksIsRefused)
{
    struct Form {
        const char* name;
        std::string text;
    };
    const Form forms[] = {
        {"'>' quoted in a tag", "<array a=\"></array>\">"},
        {"'?>' quoted in a processing instruction", "<array><?x \"?></array>\"?>"},
        {"'>' quoted in the document type", "<array><!DOCTYPE x \"></array>\">"},
        {"'>' inside the document type's internal subset", "<array><!DOCTYPE x [ > </array> ]>"},
        {"an empty processing instruction", "<?><array><?x ?>"},
    };
    const std::string path = folder() + "/deep.plist";
    for (const auto& form : forms) {
        // Confirms that libplist really reads each form as one array per level, 200 deep, so the
        // deep case below is truly deep.
        EXPECT_EQ(libplistDepth(nestedBy(form.text, 200)), 200) << form.name;
        // Would it reach libplist, freeing it would overflow this stack.
        const std::string deep = nestedBy(form.text, 20000);
        writeBytes(path, deep);
        bool read = true, fromText = true;
        onSmallStack([&] {
            read = PropertyList::readDictionary(path).has_value();
            fromText = PropertyList::fromXml(deep).has_value();
        });
        EXPECT_FALSE(read) << form.name;
        EXPECT_FALSE(fromText) << form.name;
    }
}

TEST(PropertyList, OneDepthLimitForWhatIsWrittenAndWhatIsRead)
{
    const std::string path = folder() + "/depth.plist";
    for (const int containers : {128, 129}) {
        // 128 containers fit and 129 do not.
        const bool fits = containers <= 128;
        const std::string name = std::to_string(containers) + " containers";
        // canHold counts the dictionary as a container. In the call below, the second argument
        // adds two levels the value would sit under, so 126 + 2 = 128 fits and 127 + 2 = 129 does
        // not.
        EXPECT_EQ(PropertyList::canHold(nested(containers)), fits) << name;
        // As an entry of a list in a file's dictionary.
        EXPECT_EQ(PropertyList::canHold(nested(containers - 2), 2), fits) << name;
        EXPECT_EQ(PropertyList::writeDictionary(path, nested(containers)), fits) << name;
        if (fits) {
            EXPECT_TRUE(tk::identical(PropertyList::readDictionary(path).value_or(nullptr), nested(containers)));
        }
        // libplist writes both forms at any depth, so the reader must apply the same limit to XML
        // and to binary files.
        for (const bool binary : {false, true}) {
            writeBytes(path, libplistWrites(containers, binary));
            const auto back = PropertyList::readDictionary(path);
            EXPECT_EQ(back.has_value(), fits) << name << (binary ? ", binary" : ", XML");
            if (back) {
                EXPECT_TRUE(tk::identical(*back, nested(containers))) << name;
            }
        }
    }
}

TEST(PropertyList, BinaryFilesThatLibplistWouldCopyPastTheBudgetAreRefused)
{
    struct Case {
        const char* name;
        std::string object;
    };
    std::string yi; // 一, a thousand times
    for (int i = 0; i < 1000; ++i)
        yi += std::string("\x4e\x00", 2);
    const Case cases[] = {
        {"2,000 bytes of ASCII text", S("\x5f\x11\x07\xd0") + std::string(2000, 'a')},
        {"1,000 units of UTF-16 text", S("\x6f\x11\x03\xe8") + yi},
        {"2,000 bytes of data", S("\x4f\x11\x07\xd0") + std::string(2000, '\x01')},
    };
    const std::string path = folder() + "/shared.plist";
    for (const auto& c : cases) {
        // 4 to 6 MB once copied: read.
        writeBytes(path, test::sharedValuePlist(c.object, 2000));
        const auto some = PropertyList::readDictionary(path);
        ASSERT_TRUE(some) << c.name;
        // One entry for each reference to the shared object.
        EXPECT_EQ((*some)["collect"].size(), 2000u) << c.name;
        // Ten times that from a file of 42 KB: refused before libplist copies anything.
        writeBytes(path, test::sharedValuePlist(c.object, 20000));
        EXPECT_FALSE(PropertyList::readDictionary(path)) << c.name;
    }
}

TEST(PropertyList, FailedFolderSyncIsReported)
{
    const std::string path = folder() + "/Cache.plist";
    const Json before{{"v", 1}}, after{{"v", 2}};
    struct Case {
        const char* name;
        int error;
        bool reported;
    };
    // EIO must be reported as a failed write. EINVAL, from a file system that cannot sync folders
    // at all, is accepted without a log line.
    const Case cases[] = {
        {"the disk fails", EIO, true},
        {"the file system cannot sync folders at all", EINVAL, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PropertyList::writeDictionary(path, before));
        tk::LogSink::clear();
        {
            test::FailingFolderSync failing(c.error);
            EXPECT_EQ(PropertyList::writeDictionary(path, after), !c.reported) << c.name;
            // Each write attempts exactly one folder sync.
            EXPECT_EQ(failing.failures(), 1) << c.name;
        }
        // The whole message is matched, including the path and the strerror text.
        EXPECT_EQ(tk::LogSink::contains("plist: replaced " + path + " but cannot sync its folder: "
                                        + std::strerror(c.error) + "; a power cut may bring the old file back"),
                  c.reported)
            << c.name;
        // The new file is in place either way; only a power cut could bring back the old one.
        EXPECT_TRUE(tk::identical(PropertyList::readDictionary(path).value_or(nullptr), after)) << c.name;
        EXPECT_EQ(filesIn(folder()), std::vector<std::string>{"Cache.plist"}) << c.name;
    }

    // A folder that cannot be opened cannot be synced either.
    ASSERT_TRUE(PropertyList::writeDictionary(path, before));
    bool written = true;
    {
        WriteOnlyFolder writeOnly(folder());
        if (!writeOnly.effective())
            GTEST_SKIP() << "cannot make a folder write-only here";
        written = PropertyList::writeDictionary(path, after);
    }
    // A folder that cannot be opened counts as a failed write, even though the next check finds
    // the new content already in place.
    EXPECT_FALSE(written);
    EXPECT_TRUE(tk::identical(PropertyList::readDictionary(path).value_or(nullptr), after));
}
