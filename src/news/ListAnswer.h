#pragma once

#include "foundation/Json.h"

#include <optional>
#include <string_view>
#include <vector>

// One answer of the content API's list requests, {"data": [records],
// "lastid": cursor}, checked before a page uses it.
//
// An answer that cannot be a list (no parsed JSON, a top level that is not an
// object, a "data" that is present but not an array) is no answer at all:
// read() gives none, and the page treats it as a failed request, so a broken
// server never empties a list. The same goes for a "data" that has members of
// which none is a usable record (an object with a usable identifier under
// `idKey`, see RecordValues::identifier): it would replace a list and its
// stored copy with nothing. An empty "data" is an empty list. Otherwise a
// missing "data" gives no records, members of "data" that are not objects are
// skipped, and "lastid" is read as a 64-bit integer (a number or numeric
// text); missing, null or text that is not a number reads as 0.
struct ListAnswer {
    std::vector<tk::Json> records; // objects only, in answer order
    long long lastid = 0;

    // Records identified by "ID": article lists and banners.
    static std::optional<ListAnswer> read(const std::optional<tk::Json>& json);
    // Records identified by `idKey` ("Key" for the tag list).
    static std::optional<ListAnswer> read(const std::optional<tk::Json>& json, std::string_view idKey);
};
