// The article screen's details record ({"data": {"Info": {...}}}), read the way
// the screen reads it into the values it shows and stars.

#include "Favourite.h"

using tk::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<Json> json = tk::parseJson(fuzz::bytes(data, size));
    const Json* record = json ? tk::member(*json, "data") : nullptr;
    const Json* info = record ? tk::member(*record, "Info") : nullptr;
    if (!info || !info->is_object())
        return 0;
    auto value = [info](const char* key) {
        const Json* v = tk::member(*info, key);
        return v ? *v : Json();
    };
    ArticleHandOver article;
    article.ID = "1";
    article.Cover = value("Cover");
    article.Title = value("Title");
    article.Detail = value("Descript");
    article.comCount = value("CommentsCount");
    article.Type = value("Type");
    fuzz::starAndRead(article);
    return 0;
}
