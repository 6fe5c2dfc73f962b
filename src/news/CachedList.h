#pragma once

#include "foundation/Json.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tk {
class UserDefaults;
}

// A list kept in the user-defaults store as an array of parallel arrays, one
// per field ("list_%@", "tags_%@", "scr_%@", "scrr_%@", and a tag's article
// list under the tag's own key).
//
// The store refuses nulls, and an article or banner cover may be JSON null
// (no cover). Such a cover is stored as "" and reads back as null; a cover of
// "" from the server is no picture either, so nothing is lost. Lists that
// keep the placeholder's name in place of a missing cover (tags, a tag's
// articles) pass no cover column.
//
// A stored value of any other shape than an array of exactly `columns` arrays
// of one length reads as absent, so a damaged copy is requested again instead
// of being shown half.
struct CachedList {
    // The columns stored under `key`, or none. `coverColumn`: the column whose
    // "" reads as null.
    static std::optional<tk::Json> read(const tk::UserDefaults& store, const std::string& key, std::size_t columns,
                                        std::optional<std::size_t> coverColumn);
    // Writes the columns (an array of arrays) whole, a null of `coverColumn`
    // as "", and synchronizes the store. False when the store refused it (a
    // null outside the cover column); the old copy then stays.
    static bool write(tk::UserDefaults& store, const std::string& key, const tk::Json& columns,
                      std::optional<std::size_t> coverColumn);
};
