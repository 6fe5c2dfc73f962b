#pragma once

#include "foundation/Json.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

// The favourites store behind "Cache.plist" in Documents: a property-list
// dictionary holding "collect" (the favourites, oldest first; each entry an
// array of six values: title, description, comment count, cover, type,
// article id) and "showList" (article ids of the read list, which the app only
// reads and removes).
//
// The file is read once when the store opens its folder (and again only when
// something else has replaced or changed it), and the store answers from
// memory. Every change applies in memory at once and is written by a writer
// thread, in order, rewriting the whole file atomically (a temporary file,
// synced, renamed over the old one, the folder synced); changes that queue up
// meanwhile go out in one write. A failed write (a full disk) leaves the file
// as it was, and the store goes back to what the file holds, with the changes
// queued after the failed ones still applied. A value a property list cannot
// hold is refused before anything changes; a null cover is stored as empty
// text, as the stored lists keep one.
//
// Favourites are told apart by article id, the sixth value, compared as text
// ("42" and 42 are the same article): un-starring removes every entry of the
// article even when its comment count has changed since it was starred, and
// starring an article that is already in the list moves it to the end with
// its new values instead of adding another.
//
// A missing, zero-byte, damaged or non-dictionary file reads as empty lists;
// so does a list key holding something other than an array. A file that is
// there but cannot be read (damaged, or not readable) is never written over:
// the next favourite moves it aside as "Cache.plist.damaged" (or
// ".damaged-2", ...), says so in the log, and starts a new file. Temporary
// files left by an interrupted write are removed when the store opens the
// folder. Main thread only (the writer thread is the store's own).
class CacheManager {
public:
    // The process-wide store, made on first use. It follows the data folder
    // when that changes (tests), creating the empty file there.
    static CacheManager& sharedManager();

    // A copy of the named list, in stored order; empty when there is none.
    tk::Json getCacheByName(const std::string& name);
    // Adds a favourite at the end of "collect"; an entry with the same article
    // id goes. `done`, when given, hears whether the favourite is stored in the
    // file (after its write has finished); it runs on the main thread, never
    // inside this call.
    void saveCollectData(const tk::Json& data, std::function<void(bool saved)> done = nullptr);
    // Removes the named list from the file, waiting for the write: false when
    // the file still holds it.
    bool delCacheByName(const std::string& name);
    // Removes from the named list every entry with the article id of `data`.
    // `done`, when given, hears whether the file no longer holds them (after
    // the write has finished; true at once when the list held none); it runs
    // on the main thread, never inside this call.
    void delCacheByName(const std::string& name, const tk::Json& data,
                        std::function<void(bool removed)> done = nullptr);

    // The full path of "Cache.plist". Pending writes are finished first, so
    // the file there is current.
    const std::string& path();
    // Waits until every change made so far is written (or has failed); their
    // outcomes reach `done` on the next turns of the main loop.
    void waitForWrites();

    ~CacheManager();
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;

    struct Change {
        enum Kind { Save, RemoveList, RemoveEntry } kind;
        std::string name;
        tk::Json data;
    };

private:
    CacheManager();
    void init();
    void follow();
    void refresh();
    void load();
    void rebuildIndex();
    std::uint64_t submit(Change change, std::function<void(bool)> done,
                         std::shared_ptr<std::optional<bool>> result = nullptr);
    // A write has ended; `durable`, when something failed, is what the file holds.
    void written(std::uint64_t generation, std::uint64_t lastSequence, std::shared_ptr<const tk::Json> durable);

    struct Writer;
    std::unique_ptr<Writer> writer_;
    std::string dataFolder_;
    std::string path_;
    tk::Json dictionary_ = tk::Json::object();
    // How many "collect" entries each article id has, so that starring a new
    // article costs the same however many favourites there are.
    std::unordered_map<std::string, std::size_t> ids_;
    // Changes applied in memory whose write has not reported yet, oldest first.
    std::deque<std::pair<std::uint64_t, Change>> unwritten_;
    std::uint64_t generation_ = 0;
    std::uint64_t sequence_ = 0;
};
