#pragma once

#include "foundation/Json.h"

// What the tag list takes: the tag's key (its query value and cache key) and
// its name (the title).
struct TagHandOver {
    tk::Json Key;
    tk::Json TagsName;
};
