/*
 * Builds the article hand-over from a details record or a push payload, copying each JSON value as
 * it stands and leaving missing keys null, and flattens it into the favourites entry with nulls
 * replaced.
 */
#include "news/ArticleHandOver.h"

#include <string_view>

namespace {

// A missing key reads as null.
tk::Json valueOf(const tk::Json& object, std::string_view key)
{
    // A null pointer from tk::member means the key is absent.
    const tk::Json* found = tk::member(object, key);
    return found ? *found : tk::Json();
}

tk::Json storable(const tk::Json& value, const tk::Json& fallback)
{
    return value.is_null() ? fallback : value;
}

} // namespace

std::optional<ArticleHandOver> ArticleHandOver::fromDetailsRecord(const tk::Json& record, const tk::Json& id)
{
    const tk::Json* data = tk::member(record, "data");
    const tk::Json* info = data ? tk::member(*data, "Info") : nullptr;
    if (!info || !info->is_object())
        return std::nullopt;
    ArticleHandOver article;
    article.ID = id;
    article.Cover = valueOf(*info, "Cover");
    article.Title = valueOf(*info, "Title");
    article.Detail = valueOf(*info, "Descript");
    article.comCount = valueOf(*info, "CommentsCount");
    article.Type = valueOf(*info, "Type");
    return article;
}

std::optional<ArticleHandOver> ArticleHandOver::fromPushPayload(const tk::Json& payload)
{
    const tk::Json* id = tk::member(payload, "articleid");
    // The type test comes first, so toText only sees text or an integer; an empty string id is
    // refused.
    if (!id || !(id->is_string() || id->is_number_integer()) || tk::toText(*id).empty())
        return std::nullopt;
    ArticleHandOver article;
    article.ID = *id;
    article.Title = valueOf(payload, "title");
    article.Detail = article.Title;
    article.comCount = valueOf(payload, "comcount");
    article.Cover = valueOf(payload, "cover");
    article.Type = valueOf(payload, "type");
    return article;
}

tk::Json ArticleHandOver::favouriteEntry() const
{
    // For example, a null Cover becomes rollpic_default and a null comCount 0, while present
    // values pass through unchanged.
    return tk::Json::array({storable(Title, ""), storable(Detail, ""), storable(comCount, 0),
                            storable(Cover, coverPlaceholder), storable(Type, ""), storable(ID, "")});
}
