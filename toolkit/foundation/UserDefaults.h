#pragma once

#include "foundation/Json.h"

#include <memory>
#include <optional>
#include <string>

namespace tk {

// The user-defaults store: property-list values (string, integer, real, bool,
// data as a binary value, array, dictionary) by key, kept in SQLite (WAL) in
// Library/Preferences/, one row per key, so a write costs the size of its
// value and a crash never loses the store.
//
// Durability: every write is committed at once; synchronize() only checkpoints.
// A null anywhere in a value is refused: setObject returns false, logs, and the
// old value stays.
// Typed getters on a value of another type: integerForKey reads numbers
// (truncated), bools (1/0) and numeric text; boolForKey reads numbers
// (non-zero), bools and text ("YES"/"true"/"1" and other non-zero numbers,
// as the platform does); anything else gives the default.
class UserDefaults {
public:
    // The store of the current data folder (re-opened if the folder changed).
    static UserDefaults& standard();

    // A store in a given SQLite file (tests).
    explicit UserDefaults(const std::string& path);
    ~UserDefaults();

    std::optional<Json> objectForKey(const std::string& key) const;
    bool setObject(const Json& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    std::string stringForKey(const std::string& key) const; // "" when absent or not text
    bool boolForKey(const std::string& key) const;          // NO when absent
    long long integerForKey(const std::string& key) const;  // 0 when absent
    double doubleForKey(const std::string& key) const;      // 0 when absent
    void setBool(bool value, const std::string& key);
    void setInteger(long long value, const std::string& key);
    void setDouble(double value, const std::string& key);

    // A snapshot of every key of the app's store.
    Json dictionaryRepresentation() const;
    bool synchronize();

    const std::string& path() const;

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tk
