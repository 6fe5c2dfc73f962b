#include "store/CacheManager.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"

#include <filesystem>
#include <fstream>

namespace {

const char* const kCollect = "collect";
constexpr std::size_t kArticleIdIndex = 5;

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
    path_ = tk::Paths::documents() + "/Cache.plist";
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

std::optional<tk::Json> CacheManager::read() const
{
    return tk::PropertyList::readDictionary(path_);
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
    return listIn(read(), name);
}

void CacheManager::saveCollectData(const tk::Json& data, std::function<void(bool saved)> done)
{
    follow();
    tk::Json dictionary = read().value_or(tk::Json::object());
    tk::Json list = listIn(dictionary, kCollect);
    bool placed = false;
    if (const auto id = articleId(data)) {
        // The first entry of the article takes the new values where it stands;
        // any further ones (stored twice before) go.
        tk::Json kept = tk::Json::array();
        for (auto& entry : list) {
            if (articleId(entry) != id)
                kept.push_back(std::move(entry));
            else if (!placed) {
                kept.push_back(data);
                placed = true;
            }
        }
        list = std::move(kept);
    }
    if (!placed)
        list.push_back(data);
    dictionary[kCollect] = std::move(list);
    const bool saved = write(dictionary);
    if (done)
        tk::RunLoop::main().post([done = std::move(done), saved] { done(saved); });
}

void CacheManager::delCacheByName(const std::string& name)
{
    follow();
    auto dictionary = read();
    if (!dictionary || !dictionary->contains(name))
        return;
    dictionary->erase(name);
    write(*dictionary);
}

void CacheManager::delCacheByName(const std::string& name, const tk::Json& data)
{
    follow();
    auto dictionary = read();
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
