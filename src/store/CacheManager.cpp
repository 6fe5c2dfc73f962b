#include "store/CacheManager.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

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

tk::Json listIn(const tk::Json& dictionary, const std::string& name)
{
    const tk::Json* list = tk::member(dictionary, name);
    return list && list->is_array() ? *list : tk::Json::array();
}

// The list stored under `name`, made an array when it is not one.
tk::Json& listAt(tk::Json& dictionary, const std::string& name)
{
    tk::Json& list = dictionary[name];
    if (!list.is_array())
        list = tk::Json::array();
    return list;
}

// Removes in place, so the list keeps its storage for the next favourite.
void removeArticle(tk::Json& list, const std::string& id)
{
    std::erase_if(list.get_ref<tk::Json::array_t&>(), [&](const tk::Json& entry) { return articleId(entry) == id; });
}

// Applies one change to a dictionary; false when nothing changed.
bool applyChange(tk::Json& dictionary, const CacheManager::Change& change)
{
    switch (change.kind) {
    case CacheManager::Change::Save: {
        tk::Json& list = listAt(dictionary, kCollect);
        if (const auto id = articleId(change.data))
            removeArticle(list, *id);
        list.push_back(change.data);
        return true;
    }
    case CacheManager::Change::RemoveList:
        return dictionary.erase(change.name) > 0;
    case CacheManager::Change::RemoveEntry: {
        const auto found = dictionary.find(change.name);
        if (found == dictionary.end() || !found->is_array())
            return false;
        tk::Json* list = &*found;
        const auto id = articleId(change.data);
        // Without an article id in `data`, only an identical entry matches.
        return std::erase_if(list->get_ref<tk::Json::array_t&>(), [&](const tk::Json& entry) {
                   return id ? articleId(entry) == id : tk::identical(entry, change.data);
               }) > 0;
    }
    }
    return false;
}

// What identifies the file's contents as last read or written.
struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0, changed = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

bool setAside(const std::string& path)
{
    std::string aside = path + ".damaged";
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(aside, ec) || ec; ++n) {
        if (ec || n > 1000) {
            tk::log("Cache.plist: cannot find a name to keep the unreadable file under");
            return false;
        }
        aside = path + ".damaged-" + std::to_string(n);
    }
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        tk::log("Cache.plist: the file cannot be read nor moved aside; nothing is saved");
        return false;
    }
    tk::log("Cache.plist: the file could not be read; kept it as " + aside + " and started a new one");
    return true;
}

void removeLeftovers(const std::string& folder)
{
    const std::string prefix = std::string(kFileName) + ".";
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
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

} // namespace

// The writer thread and what it shares with the main thread. The main thread
// touches `file`, `setAsideFirst` and `path` only while the writer is idle.
struct CacheManager::Writer {
    struct Job {
        std::uint64_t sequence;
        std::uint64_t generation;
        Change change;
        std::function<void(bool)> done;
        std::shared_ptr<std::optional<bool>> result;
    };

    CacheManager* owner;
    std::mutex mutex;
    std::condition_variable wake, finished;
    std::deque<Job> queue;
    bool busy = false;
    bool stopping = false;
    std::string path;
    tk::Json file = tk::Json::object(); // what the file holds
    bool setAsideFirst = false;         // the file there could not be read
    Stamp stamp;                        // the file as last read or written
    std::thread thread;

    explicit Writer(CacheManager* manager) : owner(manager), thread([this] { run(); }) {}

    ~Writer()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void waitIdle()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return queue.empty() && !busy; });
    }

    void run()
    {
        for (;;) {
            std::deque<Job> batch;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty())
                    return;
                batch.swap(queue);
                busy = true;
            }
            // A favourite that would not read back the same fails alone; the
            // rest of the batch still goes out.
            std::vector<bool> accepted;
            for (const auto& job : batch)
                accepted.push_back(job.change.kind != Change::Save || tk::PropertyList::toXml(job.change.data));
            // Changed in place (no second copy of every favourite); after a
            // failure the file, which a failed write leaves as it was, says
            // again what it holds.
            for (std::size_t i = 0; i < batch.size(); ++i)
                if (accepted[i])
                    applyChange(file, batch[i].change);
            bool ok = !setAsideFirst || setAside(path);
            if (ok)
                setAsideFirst = false;
            ok = ok && tk::PropertyList::writeDictionary(path, file);
            if (!ok) {
                tk::log("Cache.plist: not saved; the file keeps its earlier contents");
                file = setAsideFirst ? tk::Json::object()
                                     : tk::PropertyList::readDictionary(path).value_or(tk::Json::object());
            }
            const Stamp written = stampOf(path);
            const bool allStored = ok && std::find(accepted.begin(), accepted.end(), false) == accepted.end();
            // When anything failed, the main thread goes back to what the file holds.
            auto durable = allStored ? nullptr : std::make_shared<const tk::Json>(file);
            std::vector<std::pair<std::function<void(bool)>, bool>> dones;
            for (std::size_t i = 0; i < batch.size(); ++i)
                if (batch[i].done)
                    dones.emplace_back(std::move(batch[i].done), ok && accepted[i]);
            tk::RunLoop::main().post([owner = owner, generation = batch.back().generation,
                                      last = batch.back().sequence, durable, dones = std::move(dones)] {
                owner->written(generation, last, durable);
                for (const auto& [done, stored] : dones)
                    done(stored);
            });
            {
                std::lock_guard lock(mutex);
                stamp = written;
                for (std::size_t i = 0; i < batch.size(); ++i)
                    if (batch[i].result)
                        *batch[i].result = ok && accepted[i];
                busy = false;
            }
            finished.notify_all();
        }
    }
};

CacheManager& CacheManager::sharedManager()
{
    static CacheManager manager;
    manager.follow();
    return manager;
}

CacheManager::CacheManager()
    : writer_(std::make_unique<Writer>(this))
{
    init();
}

CacheManager::~CacheManager()
{
    writer_.reset(); // finishes the queued writes
}

void CacheManager::init()
{
    dataFolder_ = tk::Paths::dataFolder();
    path_ = tk::Paths::documents() + "/" + kFileName;
    removeLeftovers(tk::Paths::documents());
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        // Appending creates the file empty and never truncates one that
        // appeared meanwhile.
        std::ofstream create(path_, std::ios::app);
        if (!create)
            tk::log("Cache.plist: cannot create " + path_);
    }
    load();
}

void CacheManager::load()
{
    writer_->waitIdle();
    ++generation_; // outcomes of earlier writes no longer change what is in memory
    unwritten_.clear();
    const Stamp stamp = stampOf(path_); // before reading: a later change is seen next time
    bool unreadable = false;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    if (ec == std::errc::no_such_file_or_directory || (!ec && size == 0))
        dictionary_ = tk::Json::object();
    else if (auto dictionary = tk::PropertyList::readDictionary(path_))
        dictionary_ = std::move(*dictionary);
    else {
        dictionary_ = tk::Json::object();
        unreadable = true;
    }
    rebuildIndex();
    std::lock_guard lock(writer_->mutex);
    writer_->path = path_;
    writer_->file = dictionary_;
    writer_->setAsideFirst = unreadable;
    writer_->stamp = stamp;
}

void CacheManager::follow()
{
    if (tk::Paths::dataFolder() != dataFolder_) {
        writer_->waitIdle();
        init();
    }
}

// Reads the file again when something other than this store has changed it
// since it was last read or written; never while a write is on its way. (With
// the writer idle, the file holds every change that was written, so reading
// it also stands in for the outcomes still on their way to the main loop.)
void CacheManager::refresh()
{
    {
        std::lock_guard lock(writer_->mutex);
        if (writer_->busy || !writer_->queue.empty() || writer_->stamp == stampOf(path_))
            return;
    }
    load();
}

void CacheManager::rebuildIndex()
{
    ids_.clear();
    for (const auto& entry : listIn(dictionary_, kCollect))
        if (const auto id = articleId(entry))
            ++ids_[*id];
}

const std::string& CacheManager::path()
{
    follow();
    writer_->waitIdle();
    return path_;
}

void CacheManager::waitForWrites()
{
    writer_->waitIdle();
}

std::uint64_t CacheManager::submit(Change change, std::function<void(bool)> done,
                                   std::shared_ptr<std::optional<bool>> result)
{
    const std::uint64_t sequence = ++sequence_;
    unwritten_.emplace_back(sequence, change);
    {
        std::lock_guard lock(writer_->mutex);
        writer_->queue.push_back({sequence, generation_, std::move(change), std::move(done), std::move(result)});
    }
    writer_->wake.notify_one();
    return sequence;
}

void CacheManager::written(std::uint64_t generation, std::uint64_t lastSequence,
                           std::shared_ptr<const tk::Json> durable)
{
    if (generation != generation_)
        return;
    while (!unwritten_.empty() && unwritten_.front().first <= lastSequence)
        unwritten_.pop_front();
    if (!durable)
        return;
    // Back to what the file holds, with the changes still on their way.
    dictionary_ = *durable;
    for (const auto& [sequence, change] : unwritten_)
        applyChange(dictionary_, change);
    rebuildIndex();
}

tk::Json CacheManager::getCacheByName(const std::string& name)
{
    follow();
    refresh();
    return listIn(dictionary_, name);
}

void CacheManager::saveCollectData(const tk::Json& given, std::function<void(bool saved)> done)
{
    follow();
    refresh();
    tk::Json data = given;
    // A missing cover is kept the way the stored lists keep one: as empty text.
    if (data.is_array() && data.size() > kCoverIndex && data[kCoverIndex].is_null())
        data[kCoverIndex] = "";
    if (!tk::PropertyList::canHold(data)) {
        tk::log("Cache.plist: refused a favourite holding a value a property list cannot hold");
        if (done)
            tk::RunLoop::main().post([done = std::move(done)] { done(false); });
        return;
    }
    tk::Json& list = listAt(dictionary_, kCollect);
    const auto id = articleId(data);
    if (id && ids_.count(*id)) {
        // Already a favourite: it moves to the end (any duplicates go).
        removeArticle(list, *id);
        ids_.erase(*id);
    }
    list.push_back(data);
    if (id)
        ids_[*id] = 1;
    submit({Change::Save, kCollect, std::move(data)}, std::move(done));
}

bool CacheManager::delCacheByName(const std::string& name)
{
    follow();
    refresh();
    Change change{Change::RemoveList, name, nullptr};
    if (!applyChange(dictionary_, change))
        return true;
    if (name == kCollect)
        ids_.clear();
    auto result = std::make_shared<std::optional<bool>>();
    submit(std::move(change), nullptr, result);
    std::unique_lock lock(writer_->mutex);
    writer_->finished.wait(lock, [&] { return result->has_value(); });
    return **result;
}

void CacheManager::delCacheByName(const std::string& name, const tk::Json& data,
                                  std::function<void(bool removed)> done)
{
    follow();
    refresh();
    Change change{Change::RemoveEntry, name, data};
    if (!applyChange(dictionary_, change)) {
        if (done)
            tk::RunLoop::main().post([done = std::move(done)] { done(true); });
        return;
    }
    if (name == kCollect) {
        if (const auto id = articleId(data))
            ids_.erase(*id); // every entry of the article went
        else
            rebuildIndex();
    }
    submit(std::move(change), std::move(done));
}
