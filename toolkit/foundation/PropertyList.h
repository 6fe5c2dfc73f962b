#pragma once

#include "foundation/Json.h"

#include <optional>
#include <string>

namespace tk {

// Property-list files in the platform's XML form, through libplist.
// Kinds: string, integer, real, bool, data (a JSON binary value), date (read
// as a real of Unix seconds), array, dictionary. Integer and real stay apart.
struct PropertyList {
    // Nothing for a missing, zero-byte, invalid or non-dictionary file.
    static std::optional<Json> readDictionary(const std::string& path);
    // Writes atomically: a temporary file beside it, fsync, then rename. A value
    // that a property list cannot hold (a null anywhere) or an I/O failure
    // returns false and leaves the old file as it was.
    static bool writeDictionary(const std::string& path, const Json& dictionary);

    // The XML text of a value, and back (nothing when invalid).
    static std::optional<std::string> toXml(const Json& value);
    static std::optional<Json> fromXml(const std::string& xml);
};

} // namespace tk
