#pragma once

#include "foundation/Json.h"

#include <optional>
#include <string>

namespace tk {

// Property-list files in the platform's XML form, through libplist.
// Kinds: string, integer (64-bit signed), real, bool, data (a JSON binary
// value), date (read as a real of Unix seconds; never written), array,
// dictionary. Integer and real stay apart, and so do text and numbers.
struct PropertyList {
    // Nothing for a missing, zero-byte, invalid or non-dictionary file. Binary
    // property lists are read too.
    static std::optional<Json> readDictionary(const std::string& path);
    // Writes atomically: a temporary file beside it, fsync, then rename. A value
    // that a property list cannot hold (a null anywhere, text with a NUL
    // character or that is not UTF-8, an unsigned integer above the signed
    // 64-bit range) or an I/O failure returns false and leaves the old file as
    // it was. The written text is read back before it replaces anything, so a
    // file that would not give the same value back is never written.
    static bool writeDictionary(const std::string& path, const Json& dictionary);

    // Whether a property list can hold the value (see writeDictionary).
    static bool canHold(const Json& value);

    // The XML text of a value, and back (nothing when the value cannot be held,
    // or the text is invalid).
    static std::optional<std::string> toXml(const Json& value);
    static std::optional<Json> fromXml(const std::string& xml);
};

} // namespace tk
