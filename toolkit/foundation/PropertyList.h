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
    // Nothing for a missing, zero-byte, invalid or non-dictionary file, and
    // for one that libplist could not be trusted with: nested more than 128
    // containers deep, XML markup that libplist could read another way, a
    // binary file that libplist would copy out past 16 MiB (it copies a
    // shared value once for each reference). Binary property lists are read
    // too.
    static std::optional<Json> readDictionary(const std::string& path);
    // Writes atomically: a temporary file beside it, fsync, rename, then fsync
    // of the folder. A value that a property list cannot hold (a null
    // anywhere, text with a NUL character or that is not UTF-8, an unsigned
    // integer above the signed 64-bit range, a value inside more than 128
    // containers) or an I/O failure returns false and leaves the old file as
    // it was. When only the folder's sync fails, the result is false too but
    // the new file is in place: a kill keeps it, a power cut may bring back
    // the old one. The written text is read back before it replaces anything,
    // so a file that would not give the same value back is never written.
    static bool writeDictionary(const std::string& path, const Json& dictionary);

    // Whether a property list can hold the value where it sits inside that
    // many containers (see writeDictionary): an entry of a list in the file's
    // dictionary sits inside two.
    static bool canHold(const Json& value, int enclosingContainers = 0);

    // The XML text of a value, and back (nothing when the value cannot be held,
    // or the text is invalid).
    static std::optional<std::string> toXml(const Json& value);
    static std::optional<Json> fromXml(const std::string& xml);
};

} // namespace tk
