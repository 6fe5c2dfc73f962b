#pragma once

#include "foundation/Json.h"

#include <optional>

// The six values the article screen takes, as the content API sent them
// ("Cover" may be JSON null: no cover).
struct ArticleHandOver {
    tk::Json ID;
    tk::Json Title;
    tk::Json Detail;
    tk::Json comCount;
    tk::Json Cover;
    tk::Json Type;

    // The cover a favourite keeps when the article has none.
    static constexpr const char* coverPlaceholder = "rollpic_default";

    // The article of a details record ({"data": {"Info": {...}}}) whose id is
    // `id`: "Cover", "Title", "Descript" (the description), "CommentsCount"
    // and "Type" of "Info", a missing key left null. Nothing when the record
    // holds no "Info" object.
    static std::optional<ArticleHandOver> fromDetailsRecord(const tk::Json& record, const tk::Json& id);

    // The article a push notification's payload opens: "articleid", "title"
    // (also the description: a notification carries none), "comcount",
    // "cover" and "type", a missing key left null. Nothing when the payload
    // has no usable "articleid": an id is text or an integer, and anything
    // else (null, a bool, a real, an array, an object), like an absent or
    // empty id, would make its page address, share link and stored copy of
    // text that names no article.
    static std::optional<ArticleHandOver> fromPushPayload(const tk::Json& payload);

    // The article as the favourites store keeps it: Title, Detail, comCount,
    // Cover, Type, ID. A property list holds no nulls, so a null value is
    // stored as "" (0 for the count, the placeholder for the cover).
    tk::Json favouriteEntry() const;
};
