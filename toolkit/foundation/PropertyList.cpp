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

// libplist takes C strings and copies bytes as they are.
bool holdableText(const std::string& text)
{
    return text.find('\0') == std::string::npos && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

Plist toPlist(const Json& value)
{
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
            Plist item = toPlist(element);
            if (!item)
                return nullptr;
            plist_array_append_item(array.get(), item.release()); // the array owns it now
        }
        return array;
    }
    case Json::value_t::object: {
        Plist dict(plist_new_dict());
        for (auto it = value.begin(); it != value.end(); ++it) {
            Plist item = toPlist(it.value());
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

std::optional<Json> fromPlist(plist_t node)
{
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
    case PLIST_STRING:
    case PLIST_KEY: {
        char* raw = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &raw);
        else
            plist_get_key_val(node, &raw);
        Malloced<char> text(raw);
        return Json(std::string(text ? text.get() : ""));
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
            auto element = fromPlist(plist_array_get_item(node, i));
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
            auto element = fromPlist(item);
            if (!element || !key)
                return std::nullopt;
            dict[key.get()] = std::move(*element);
        }
        return dict;
    }
    default:
        return std::nullopt;
    }
}

std::optional<Json> parse(const char* bytes, std::size_t size, bool xmlOnly)
{
    if (size == 0 || size > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t raw = nullptr;
    if (xmlOnly)
        plist_from_xml(bytes, static_cast<uint32_t>(size), &raw);
    else
        plist_from_memory(bytes, static_cast<uint32_t>(size), &raw);
    Plist root(raw);
    if (!root)
        return std::nullopt;
    return fromPlist(root.get());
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
    // The rename itself is durable only once the folder is synced.
    std::unique_ptr<gchar, GFree> folder(g_path_get_dirname(path.c_str()));
    FileDescriptor dir(::open(folder.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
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

std::optional<std::string> PropertyList::toXml(const Json& value)
{
    Plist root = toPlist(value);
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
