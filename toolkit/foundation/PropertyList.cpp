#include "foundation/PropertyList.h"

#include "foundation/Log.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace tk {

namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistFree>;

struct MallocFree {
    void operator()(void* p) const { std::free(p); } // libplist 2.2 hands out malloc'ed memory
};
template<typename T>
using Malloced = std::unique_ptr<T, MallocFree>;

struct XmlFree {
    void operator()(char* xml) const { plist_to_xml_free(xml); }
};

struct GFree {
    void operator()(void* p) const { g_free(p); }
};

// Seconds from the Unix epoch to the property-list epoch, 2001-01-01.
constexpr double kReferenceDate = 978307200.0;

// How many containers may hold a value, the root being held by none: one rule
// for what is read and what is written. Deeper than any file the app reads or
// writes; libplist frees (and for the binary form also parses) recursively, so
// deeper trees must never reach it.
constexpr int kMaxDepth = 128;

// libplist takes C strings and copies bytes as they are.
bool holdableText(const std::string& text)
{
    return text.find('\0') == std::string::npos && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

Plist toPlist(const Json& value, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    switch (value.type()) {
    case Json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        return holdableText(text) ? Plist(plist_new_string(text.c_str())) : nullptr;
    }
    case Json::value_t::number_integer:
        // libplist keeps integers as 64-bit patterns and writes them signed.
        return Plist(plist_new_uint(static_cast<std::uint64_t>(value.get<long long>())));
    case Json::value_t::number_unsigned: {
        auto u = value.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return nullptr;
        return Plist(plist_new_uint(u));
    }
    case Json::value_t::number_float:
        return Plist(plist_new_real(value.get<double>()));
    case Json::value_t::boolean:
        return Plist(plist_new_bool(value.get<bool>() ? 1 : 0));
    case Json::value_t::binary: {
        const auto& bytes = value.get_binary();
        return Plist(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case Json::value_t::array: {
        Plist array(plist_new_array());
        for (const auto& element : value) {
            Plist item = toPlist(element, depth + 1);
            if (!item)
                return nullptr;
            plist_array_append_item(array.get(), item.release()); // the array owns it now
        }
        return array;
    }
    case Json::value_t::object: {
        Plist dict(plist_new_dict());
        for (auto it = value.begin(); it != value.end(); ++it) {
            Plist item = toPlist(it.value(), depth + 1);
            if (!item || !holdableText(it.key()))
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().c_str(), item.release());
        }
        return dict;
    }
    default: // null, discarded
        return nullptr;
    }
}

// Text as libplist holds it, refused when it holds a NUL or is not UTF-8.
std::optional<Json> text(const char* bytes, std::uint64_t length)
{
    if (!bytes)
        return Json("");
    const std::string value(bytes, length);
    if (!holdableText(value))
        return std::nullopt;
    return Json(value);
}

std::optional<Json> fromPlist(plist_t node, int depth)
{
    if (depth > kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Json(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Json(static_cast<long long>(u));
    }
    case PLIST_UID: {
        std::uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Json(static_cast<long long>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Json(d);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Json(kReferenceDate + sec + usec / 1e6);
    }
    case PLIST_STRING: {
        // The pointer and its length: the copying getter asserts on a NUL.
        std::uint64_t length = 0;
        const char* bytes = plist_get_string_ptr(node, &length);
        return text(bytes, length);
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        Malloced<char> bytes(raw);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.get());
        return Json::binary(bytes ? std::vector<std::uint8_t>(begin, begin + length) : std::vector<std::uint8_t>());
    }
    case PLIST_ARRAY: {
        Json array = Json::array();
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            auto element = fromPlist(plist_array_get_item(node, i), depth + 1);
            if (!element)
                return std::nullopt;
            array.push_back(std::move(*element));
        }
        return array;
    }
    case PLIST_DICT: {
        Json dict = Json::object();
        plist_dict_iter raw = nullptr;
        plist_dict_new_iter(node, &raw);
        Malloced<void> iter(raw);
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter.get(), &rawKey, &item);
            Malloced<char> key(rawKey);
            if (!item)
                break;
            auto element = fromPlist(item, depth + 1);
            if (!element || !key || !holdableText(key.get()))
                return std::nullopt;
            dict[key.get()] = std::move(*element);
        }
        return dict;
    }
    default:
        return std::nullopt;
    }
}

// Checks a binary property list before libplist sees it: libplist 2.2 trusts
// what it reads and aborts or overflows its stack on some damaged files
// (text holding a NUL, nesting too deep), and it copies an object once for
// every reference to it. What passes here is a well-formed tree of bounded
// depth and size whose text is clean.
class BinaryCheck {
public:
    BinaryCheck(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool ok()
    {
        constexpr std::size_t kHeader = 8, kTrailer = 32;
        if (size_ < kHeader + kTrailer + 1)
            return false;
        const std::uint8_t* trailer = data_ + size_ - kTrailer;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        const std::uint64_t count = be(trailer + 8, 8);
        const std::uint64_t root = be(trailer + 16, 8);
        tableStart_ = be(trailer + 24, 8);
        if (!validWidth(offsetSize_) || !validWidth(refSize_) || count == 0 || root >= count)
            return false;
        const std::uint64_t objectsEnd = size_ - kTrailer;
        if (tableStart_ < kHeader || tableStart_ > objectsEnd || count > (objectsEnd - tableStart_) / offsetSize_)
            return false;
        count_ = count;
        // Each object beyond the root is reached through a reference, and a
        // file holds at most one reference per byte; more means shared
        // containers that libplist would copy over and over.
        visits_ = size_;
        bytes_ = kByteBudget;
        onPath_.assign(count, false);
        return object(root, 0);
    }

private:
    // What libplist copies out of a file: each visit of an object costs its
    // node and its payload, however many references share the object
    // (libplist's own writer shares equal values). A thousand favourites cost
    // about a megabyte, and libplist 2.2 copies some 60 MB a second.
    static constexpr std::uint64_t kByteBudget = std::uint64_t{16} << 20;
    static constexpr std::uint64_t kNodeBytes = 64;

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offsetSize_ = 0, refSize_ = 0;
    std::uint64_t tableStart_ = 0, count_ = 0, visits_ = 0, bytes_ = 0;
    std::vector<bool> onPath_;

    bool charge(std::uint64_t bytes)
    {
        if (bytes > bytes_)
            return false;
        bytes_ -= bytes;
        return true;
    }

    // libplist writes offsets three bytes wide in files of 64 KiB to 16 MiB,
    // and reads any width up to eight.
    static bool validWidth(std::size_t w) { return w >= 1 && w <= 8; }

    static std::uint64_t be(const std::uint8_t* p, std::size_t width)
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // The length of an object starting at `at`, and where its payload starts.
    bool length(std::uint64_t& at, std::uint8_t nibble, std::uint64_t& length) const
    {
        if (nibble != 0x0f) {
            length = nibble;
            return true;
        }
        if (at >= tableStart_ || (data_[at] & 0xf0) != 0x10)
            return false;
        const std::size_t width = std::size_t{1} << (data_[at] & 0x0f);
        if (width > 8 || tableStart_ - at - 1 < width)
            return false;
        length = be(data_ + at + 1, width);
        at += 1 + width;
        return true;
    }

    bool fits(std::uint64_t at, std::uint64_t bytes) const { return at <= tableStart_ && bytes <= tableStart_ - at; }

    bool asciiText(std::uint64_t at, std::uint64_t n) const
    {
        if (!fits(at, n))
            return false;
        for (std::uint64_t i = 0; i < n; ++i)
            if (data_[at + i] == 0 || data_[at + i] >= 0x80)
                return false;
        return true;
    }

    bool utf16Text(std::uint64_t at, std::uint64_t units) const
    {
        if (units > tableStart_ / 2 || !fits(at, units * 2))
            return false;
        for (std::uint64_t i = 0; i < units; ++i) {
            const unsigned unit = static_cast<unsigned>(be(data_ + at + 2 * i, 2));
            if (unit == 0 || (unit >= 0xdc00 && unit <= 0xdfff))
                return false;
            if (unit >= 0xd800 && unit <= 0xdbff) { // a high surrogate needs its low one
                if (++i == units)
                    return false;
                const unsigned low = static_cast<unsigned>(be(data_ + at + 2 * i, 2));
                if (low < 0xdc00 || low > 0xdfff)
                    return false;
            }
        }
        return true;
    }

    bool isText(std::uint64_t index) const
    {
        const std::uint64_t at = be(data_ + tableStart_ + index * offsetSize_, offsetSize_);
        return at < tableStart_ && ((data_[at] >> 4) == 0x5 || (data_[at] >> 4) == 0x6);
    }

    bool reference(std::uint64_t at, std::uint64_t& index) const
    {
        index = be(data_ + at, refSize_);
        return index < count_;
    }

    bool object(std::uint64_t index, int depth)
    {
        if (depth > kMaxDepth || visits_ == 0 || onPath_[index] || !charge(kNodeBytes))
            return false;
        --visits_;
        std::uint64_t at = be(data_ + tableStart_ + index * offsetSize_, offsetSize_);
        if (at < 8 || at >= tableStart_)
            return false;
        const std::uint8_t marker = data_[at++];
        const std::uint8_t nibble = marker & 0x0f;
        std::uint64_t n = 0;
        switch (marker >> 4) {
        case 0x0: // false, true; null and fill are not values here
            return marker == 0x08 || marker == 0x09;
        case 0x1: // integers of 1, 2, 4, 8 or 16 bytes
            return nibble <= 4 && fits(at, std::uint64_t{1} << nibble);
        case 0x2: // reals of 4 or 8 bytes
            return (nibble == 2 || nibble == 3) && fits(at, std::uint64_t{1} << nibble);
        case 0x3: // a date
            return marker == 0x33 && fits(at, 8);
        case 0x4: // data
            return length(at, nibble, n) && fits(at, n) && charge(n);
        case 0x5:
            return length(at, nibble, n) && asciiText(at, n) && charge(n);
        case 0x6: // UTF-16, up to three bytes of UTF-8 for each unit
            return length(at, nibble, n) && utf16Text(at, n) && charge(3 * n);
        case 0x8: // a UID of 1 to 8 bytes
            return nibble < 8 && fits(at, nibble + 1u);
        case 0xa:
        case 0xd: {
            const bool dictionary = (marker >> 4) == 0xd;
            if (!length(at, nibble, n) || n > tableStart_ / refSize_ / (dictionary ? 2 : 1)
                || !fits(at, n * refSize_ * (dictionary ? 2 : 1)))
                return false;
            onPath_[index] = true; // a container inside itself is a loop
            for (std::uint64_t i = 0; i < n; ++i) {
                std::uint64_t child = 0;
                if (dictionary) {
                    std::uint64_t key = 0;
                    if (!reference(at + i * refSize_, key) || !isText(key) || !object(key, depth + 1))
                        return false;
                    if (!reference(at + (n + i) * refSize_, child) || !object(child, depth + 1))
                        return false;
                } else if (!reference(at + i * refSize_, child) || !object(child, depth + 1)) {
                    return false;
                }
            }
            onPath_[index] = false;
            return true;
        }
        default: // sets and unknown kinds
            return false;
        }
    }
};

// Whether markup ends at the first end mark that follows, however a reader
// treats quotes: libplist 2.2 skips double-quoted text inside tags,
// processing instructions and the document type, where an XML reader skips
// either kind of quote in tags and none in processing instructions. With no
// quote left open, every reading ends in the same place.
bool quotesClosed(std::string_view markup)
{
    char open = 0;
    std::size_t doubleQuotes = 0;
    for (const char c : markup) {
        if (c == '"')
            ++doubleQuotes;
        if (open == 0 && (c == '"' || c == '\''))
            open = c;
        else if (c == open)
            open = 0;
    }
    return open == 0 && doubleQuotes % 2 == 0;
}

// Checks XML text before libplist sees it: no NUL byte anywhere (XML allows
// none, and libplist would keep it inside a string), and containers nested no
// deeper than the limit, counted the way libplist reads the text. Comments
// and CDATA sections are skipped as every reader skips them. Markup that
// readers could end in different places (a quote left open before its end
// mark, a tag holding "<") is refused, and so are a document type with an
// internal subset and other declarations: libplist's writer emits none.
bool xmlCheck(const char* text, std::size_t size)
{
    const std::string_view xml(text, size);
    if (xml.find('\0') != std::string_view::npos)
        return false;
    int depth = 0; // containers open
    std::size_t at = 0;
    // The markup from `from` up to `end`, moving past it; nothing when the
    // text ends first.
    auto until = [&](std::size_t from, std::string_view end) -> std::optional<std::string_view> {
        const auto found = xml.find(end, from);
        if (found == std::string_view::npos)
            return std::nullopt;
        at = found + end.size();
        return xml.substr(from, found - from);
    };
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("<!--")) {
            if (!until(at + 4, "-->"))
                return false;
        } else if (rest.starts_with("<![CDATA[")) {
            if (!until(at + 9, "]]>"))
                return false;
        } else if (rest.starts_with("<?")) {
            // libplist looks for the end from the question mark on.
            const auto body = until(at + 1, "?>");
            if (!body || !quotesClosed(*body))
                return false;
        } else if (rest.starts_with("<!DOCTYPE")) {
            const auto body = until(at + 9, ">");
            if (!body || body->find('[') != std::string_view::npos || !quotesClosed(*body))
                return false;
        } else if (rest.starts_with("<!")) {
            return false;
        } else {
            const auto body = until(at + 1, ">");
            if (!body || body->find('<') != std::string_view::npos || !quotesClosed(*body))
                return false;
            const bool closing = body->starts_with('/');
            std::string_view name = body->substr(closing ? 1 : 0);
            std::size_t nameEnd = 0;
            while (nameEnd < name.size() && !g_ascii_isspace(name[nameEnd]) && name[nameEnd] != '/')
                ++nameEnd;
            name = name.substr(0, nameEnd);
            if (name != "array" && name != "dict")
                continue;
            if (closing) {
                depth = depth > 0 ? depth - 1 : 0;
            } else if (!body->ends_with('/')) {
                if (depth > kMaxDepth) // the new container would sit deeper than a value may
                    return false;
                ++depth;
            }
        }
    }
    return true;
}

std::optional<Json> parse(const char* bytes, std::size_t size, bool xmlOnly)
{
    if (size == 0 || size > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    const bool binary = !xmlOnly && size >= 8 && std::memcmp(bytes, "bplist00", 8) == 0;
    if (binary ? !BinaryCheck(reinterpret_cast<const std::uint8_t*>(bytes), size).ok() : !xmlCheck(bytes, size))
        return std::nullopt;
    plist_t raw = nullptr;
    if (binary)
        plist_from_bin(bytes, static_cast<uint32_t>(size), &raw);
    else
        plist_from_xml(bytes, static_cast<uint32_t>(size), &raw);
    Plist root(raw);
    if (!root)
        return std::nullopt;
    return fromPlist(root.get(), 0);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, reporting the error that a deferred write may surface here.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

private:
    int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!kept_)
            ::unlink(path_.c_str());
    }
    void keep() { kept_ = true; }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

private:
    std::string path_;
    bool kept_ = false;
};

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool replaceFile(const std::string& path, const std::string& bytes)
{
    std::string temporary = path + ".XXXXXX";
    FileDescriptor fd(g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        log("plist: cannot create a file beside " + path + ": " + std::strerror(errno));
        return false;
    }
    TemporaryFile guard(temporary);
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) {
        log("plist: cannot write " + temporary + ": " + std::strerror(errno));
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        log("plist: cannot replace " + path + ": " + std::strerror(errno));
        return false;
    }
    guard.keep();
    // The rename itself is durable only once the folder is synced. A file
    // system that cannot sync folders at all (EINVAL) has nothing to lose.
    std::unique_ptr<gchar, GFree> folder(g_path_get_dirname(path.c_str()));
    FileDescriptor dir(::open(folder.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int error = 0;
    if (dir.get() < 0)
        error = errno;
    else if (::fsync(dir.get()) != 0 && errno != EINVAL)
        error = errno;
    if (error != 0) {
        log("plist: replaced " + path + " but cannot sync its folder: " + std::strerror(error)
            + "; a power cut may bring the old file back");
        return false;
    }
    return true;
}

} // namespace

std::optional<Json> PropertyList::readDictionary(const std::string& path)
{
    gchar* raw = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &raw, &size, nullptr))
        return std::nullopt;
    std::unique_ptr<gchar, GFree> contents(raw);
    auto value = parse(contents.get(), size, /*xmlOnly=*/false);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

bool PropertyList::writeDictionary(const std::string& path, const Json& dictionary)
{
    if (!dictionary.is_object()) {
        log("plist: refused to write " + path + ": the root is not a dictionary");
        return false;
    }
    auto xml = toXml(dictionary);
    if (!xml) {
        log("plist: refused to write " + path + ": a value a property list cannot hold");
        return false;
    }
    return replaceFile(path, *xml);
}

bool PropertyList::canHold(const Json& value, int enclosingContainers)
{
    return toPlist(value, enclosingContainers) != nullptr;
}

std::optional<std::string> PropertyList::toXml(const Json& value)
{
    Plist root = toPlist(value, 0);
    if (!root)
        return std::nullopt;
    char* raw = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &raw, &length);
    std::unique_ptr<char, XmlFree> xml(raw);
    if (!xml)
        return std::nullopt;
    std::string text(xml.get(), length);
    // Whatever libplist would not read back the same is refused here, rather
    // than found out when the file is next read.
    auto back = parse(text.data(), text.size(), /*xmlOnly=*/true);
    if (!back || !identical(*back, value))
        return std::nullopt;
    return text;
}

std::optional<Json> PropertyList::fromXml(const std::string& xml)
{
    return parse(xml.data(), xml.size(), /*xmlOnly=*/true);
}

} // namespace tk
