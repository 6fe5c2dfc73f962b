#pragma once

#include "foundation/Json.h"

#include <functional>
#include <optional>
#include <string>

// The favourites store behind "Cache.plist" in Documents: a property-list
// dictionary holding "collect" (the favourites, oldest first; each entry an
// array of six values: title, description, comment count, cover, type,
// article id) and "showList" (article ids of the read list, which the app only
// reads and removes). Nothing is kept in memory: every operation reads the
// file afresh and every change rewrites it whole, atomically, so a failed
// write (a full disk, a value a property list cannot hold) leaves the file as
// it was. A null cover is stored as empty text, as the stored lists keep one.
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
// folder. Main thread only.
class CacheManager {
public:
    // The process-wide store, made on first use. It follows the data folder
    // when that changes (tests), creating the empty file there.
    static CacheManager& sharedManager();

    // A copy of the named list, in stored order; empty when there is none.
    tk::Json getCacheByName(const std::string& name);
    // Adds a favourite at the end of "collect"; an entry with the same article
    // id goes. `done`, when given, hears whether the favourite was stored
    // durably; it runs on the main thread, never inside this call.
    void saveCollectData(const tk::Json& data, std::function<void(bool saved)> done = nullptr);
    // Removes the named list from the file; false when the file still holds it.
    bool delCacheByName(const std::string& name);
    // Removes from the named list every entry with the article id of `data`.
    void delCacheByName(const std::string& name, const tk::Json& data);

    // The full path of "Cache.plist".
    const std::string& path();

    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;

private:
    CacheManager();
    void init();
    void follow();
    struct Contents {
        enum State { Empty, Dictionary, Unreadable } state;
        std::optional<tk::Json> dictionary;
    };
    Contents read() const;
    bool setAside() const;
    void removeLeftovers() const;
    bool save(const tk::Json& data);
    bool write(const tk::Json& dictionary) const;

    std::string dataFolder_;
    std::string path_;
};
