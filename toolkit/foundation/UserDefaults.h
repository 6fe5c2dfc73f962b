#pragma once

#include "foundation/Json.h"

#include <memory>
#include <optional>
#include <string>

namespace tk {

// The user-defaults store: property-list values (string, integer, real, bool,
// data as a binary value, array, dictionary) by key, kept in SQLite (WAL) in
// Library/Preferences/defaults.sqlite, one row per key, so a write costs the
// size of its value and a crash never loses the store. Values are stored as
// CBOR, so kinds come back exactly as written: text stays text, an integer
// stays an integer (64-bit), a real stays a real (42.0 is not 42), a bool stays
// a bool, data stays binary, at any depth.
//
// What a write that returns true promises:
// - a kill or crash of the app loses nothing: the write is committed to the
//   log (the WAL file), in the system's hands, before it returns;
// - a power cut or a crash of the system loses nothing that a checkpoint has
//   copied into the database file and synced; it may take back later writes,
//   never damaging the file. The checkpointer's thread runs a checkpoint soon
//   after every 64 writes and after synchronize() (250 ms after its last one
//   at the latest, plus the time the disk takes: UserDefaultsCheckpointer.h),
//   and the store a last one as it closes (the program ending, or the data
//   folder moving).
// No write syncs but the first into an empty log (the first after the store
// opens a file that was closed cleanly), which syncs the header of the log
// SQLite starts; a write that comes while the checkpointer starts the log
// afresh waits for that sync. The log holds about the writes since the last
// checkpoint: one that finds nothing more written starts it afresh and cuts
// the file back to 1 MB; only a run of writes with no pause as long as a
// checkpoint lets it grow, until the pause.
// A write returns false (and logs) when it failed, when the value is refused,
// or when the store lives in memory (below). A null anywhere in a value, or
// nesting deeper than 200 levels, is refused: setObject returns false, logs,
// and the old value stays.
// A stored value that cannot be decoded (a damaged row) reads as absent and is
// logged once with its key; the row stays as it is until it is written again.
// Typed getters on a value of another type: integerForKey reads numbers
// (truncated, saturating), bools (1/0) and numeric text (leading digits, as
// "12abc" gives 12); doubleForKey likewise; boolForKey reads numbers (non-zero),
// bools and text the platform's way (after spaces, "Y", "y", "T", "t" or a
// number whose first significant digit is 1-9: "YES", "true", "1", "007");
// stringForKey reads text only. Anything else gives the default (0, NO, "").
//
// A database file that SQLite finds damaged is moved aside, with its log and
// the log's index ("-wal", "-shm"), as "<file>.damaged" (or ".damaged-2", ...:
// nothing is written over or deleted), and a new one started; when no file can
// be opened at all the store lives in memory for the run and says so in the
// log, and every write then returns false. Main thread only.
class UserDefaults {
public:
    // The store of the current data folder. The object stays the same; its file
    // follows Paths::dataFolder() when that changes (tests).
    static UserDefaults& standard();

    // A store in a given SQLite file (tests).
    explicit UserDefaults(const std::string& path);
    ~UserDefaults();

    std::optional<Json> objectForKey(const std::string& key) const;
    bool setObject(const Json& value, const std::string& key);
    bool removeObjectForKey(const std::string& key);

    std::string stringForKey(const std::string& key) const; // "" when absent or not text
    bool boolForKey(const std::string& key) const;          // NO when absent
    long long integerForKey(const std::string& key) const;  // 0 when absent
    double doubleForKey(const std::string& key) const;      // 0 when absent
    bool setBool(bool value, const std::string& key);
    bool setInteger(long long value, const std::string& key);
    bool setDouble(double value, const std::string& key);

    // A snapshot of every key of the app's store.
    Json dictionaryRepresentation() const;
    // Asks for a checkpoint and returns at once: false when the store lives in
    // memory or the last checkpoint failed (logged once).
    bool synchronize();
    // Waits for a checkpoint (the disk's syncs, on the calling thread's time):
    // true when the database file then holds, synced, every write made before
    // the call. False when the store lives in memory, the checkpoint failed, or
    // another connection's reader held it back for 10 s (tests, and a caller
    // that must know before it goes on).
    bool flush();

    const std::string& path() const;

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

private:
    UserDefaults(); // the standard store
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tk
