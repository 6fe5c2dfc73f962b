#pragma once

#include "foundation/Json.h"

#include <optional>
#include <vector>

// One answer of the content API's list requests, {"data": [records],
// "lastid": cursor}, checked before a page uses it.
//
// An answer that cannot be a list (no parsed JSON, a top level that is not an
// object, a "data" that is present but not an array) is no answer at all:
// read() gives none, and the page treats it as a failed request, so a broken
// server never empties a list. Otherwise a missing "data" gives no records,
// members of "data" that are not objects are skipped, and "lastid" is read as
// a 64-bit integer (a number or numeric text); missing, null or text that is
// not a number reads as 0.
struct ListAnswer {
    std::vector<tk::Json> records; // objects only, in answer order
    long long lastid = 0;

    static std::optional<ListAnswer> read(const std::optional<tk::Json>& json);
};
