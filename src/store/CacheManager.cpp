#include "store/CacheManager.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

const char* const kCollect = "collect";
constexpr std::size_t kCoverIndex = 3;
constexpr std::size_t kArticleIdIndex = 5;
const char* const kFileName = "Cache.plist";
// What an interrupted atomic write leaves: the name and six random characters.
constexpr std::size_t kTemporarySuffix = 6;

std::optional<std::string> articleId(const tk::Json& entry)
{
    if (!entry.is_array() || entry.size() <= kArticleIdIndex)
        return std::nullopt;
    return tk::toText(entry[kArticleIdIndex]);
}

tk::Json listIn(const std::optional<tk::Json>& dictionary, const std::string& name)
{
    const tk::Json* list = dictionary ? tk::member(*dictionary, name) : nullptr;
    return list && list->is_array() ? *list : tk::Json::array();
}

} // namespace

CacheManager& CacheManager::sharedManager()
{
    static CacheManager manager;
    manager.follow();
    return manager;
}

CacheManager::CacheManager()
{
    init();
}

void CacheManager::init()
{
    dataFolder_ = tk::Paths::dataFolder();
    path_ = tk::Paths::documents() + "/" + kFileName;
    removeLeftovers();
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        // Appending creates the file empty and never truncates one that
        // appeared meanwhile.
        std::ofstream create(path_, std::ios::app);
        if (!create)
            tk::log("Cache.plist: cannot create " + path_);
    }
}

void CacheManager::follow()
{
    if (tk::Paths::dataFolder() != dataFolder_)
        init();
}

const std::string& CacheManager::path()
{
    follow();
    return path_;
}

void CacheManager::removeLeftovers() const
{
    const std::string prefix = std::string(kFileName) + ".";
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(tk::Paths::documents(), ec)) {
        const std::string name = item.path().filename().string();
        if (name.size() != prefix.size() + kTemporarySuffix || !name.starts_with(prefix))
            continue;
        if (!std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        std::error_code removed;
        if (std::filesystem::remove(item.path(), removed))
            tk::log("Cache.plist: removed " + name + ", left by an interrupted write");
    }
}

CacheManager::Contents CacheManager::read() const
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    if (ec == std::errc::no_such_file_or_directory || (!ec && size == 0))
        return {Contents::Empty, std::nullopt};
    if (auto dictionary = tk::PropertyList::readDictionary(path_))
        return {Contents::Dictionary, std::move(dictionary)};
    return {Contents::Unreadable, std::nullopt};
}

bool CacheManager::setAside() const
{
    std::string aside = path_ + ".damaged";
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(aside, ec) || ec; ++n) {
        if (ec || n > 1000) {
            tk::log("Cache.plist: cannot find a name to keep the unreadable file under");
            return false;
        }
        aside = path_ + ".damaged-" + std::to_string(n);
    }
    if (std::rename(path_.c_str(), aside.c_str()) != 0) {
        tk::log("Cache.plist: the file cannot be read nor moved aside; the favourite is not saved");
        return false;
    }
    tk::log("Cache.plist: the file could not be read; kept it as " + aside + " and started a new one");
    return true;
}

bool CacheManager::write(const tk::Json& dictionary) const
{
    if (tk::PropertyList::writeDictionary(path_, dictionary))
        return true;
    tk::log("Cache.plist: not saved; the file keeps its earlier contents");
    return false;
}

tk::Json CacheManager::getCacheByName(const std::string& name)
{
    follow();
    return listIn(read().dictionary, name);
}

void CacheManager::saveCollectData(const tk::Json& data, std::function<void(bool saved)> done)
{
    follow();
    const bool saved = save(data);
    if (done)
        tk::RunLoop::main().post([done = std::move(done), saved] { done(saved); });
}

bool CacheManager::save(const tk::Json& given)
{
    tk::Json data = given;
    // A missing cover is kept the way the stored lists keep one: as empty text.
    if (data.is_array() && data.size() > kCoverIndex && data[kCoverIndex].is_null())
        data[kCoverIndex] = "";
    auto contents = read();
    // A file that cannot be read is never written over: it is kept aside and
    // the favourite starts a new file.
    if (contents.state == Contents::Unreadable && !setAside())
        return false;
    tk::Json dictionary = contents.dictionary.value_or(tk::Json::object());
    tk::Json list = listIn(dictionary, kCollect);
    if (const auto id = articleId(data)) {
        // The article moves to the end with its new values; every earlier
        // entry of it (stored twice before) goes.
        tk::Json kept = tk::Json::array();
        for (auto& entry : list)
            if (articleId(entry) != id)
                kept.push_back(std::move(entry));
        list = std::move(kept);
    }
    list.push_back(std::move(data));
    dictionary[kCollect] = std::move(list);
    return write(dictionary);
}

bool CacheManager::delCacheByName(const std::string& name)
{
    follow();
    auto dictionary = read().dictionary;
    if (!dictionary || !dictionary->contains(name))
        return true;
    dictionary->erase(name);
    return write(*dictionary);
}

void CacheManager::delCacheByName(const std::string& name, const tk::Json& data)
{
    follow();
    auto dictionary = read().dictionary;
    if (!dictionary)
        return;
    tk::Json list = listIn(dictionary, name);
    const auto id = articleId(data);
    const auto before = list.size();
    tk::Json kept = tk::Json::array();
    for (auto& entry : list) {
        // Without an article id in `data`, only an identical entry matches.
        const bool match = id ? articleId(entry) == id : tk::identical(entry, data);
        if (!match)
            kept.push_back(std::move(entry));
    }
    if (kept.size() == before)
        return;
    (*dictionary)[name] = std::move(kept);
    write(*dictionary);
}
