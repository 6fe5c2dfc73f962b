#pragma once

#include "foundation/Json.h"

#include <optional>
#include <string_view>

// How the lists read one value out of a server record, so that every value
// they keep can be shown, handed over and stored (the user-defaults store
// refuses nulls). Values are kept as received when they have a usable kind.
struct RecordValues {
    // An identifier ("ID", a tag's "Key"): text or a number; anything else,
    // or absent, gives none and the record is left out of the list.
    static std::optional<tk::Json> identifier(const tk::Json& record, std::string_view key);
    // Text to show ("Title", "Descript", "Type", "Name"): text or a number;
    // otherwise "".
    static tk::Json text(const tk::Json& record, std::string_view key);
    // A count ("CommentsCount"): a number or text; otherwise 0.
    static tk::Json count(const tk::Json& record, std::string_view key);
    // A picture URL ("Cover"): text; otherwise (JSON null included) null,
    // which means no cover.
    static tk::Json cover(const tk::Json& record, std::string_view key = "Cover");
};
