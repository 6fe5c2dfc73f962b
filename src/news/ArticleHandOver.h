#pragma once

#include "foundation/Json.h"

// The six values the article screen takes, as the content API sent them
// ("Cover" may be JSON null: no cover).
struct ArticleHandOver {
    tk::Json ID;
    tk::Json Title;
    tk::Json Detail;
    tk::Json comCount;
    tk::Json Cover;
    tk::Json Type;
};
