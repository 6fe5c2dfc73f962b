// An answer of the push service's listen request ({"notifications": [...]}),
// each payload read the way the app reads a notification into the article it
// opens, and that article starred.

#include "Favourite.h"

using tk::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Json answer = Json::parse(fuzz::bytes(data, size), nullptr, false);
    if (!answer.is_object() || !answer.value("notifications", Json()).is_array())
        return 0;
    for (const Json& payload : answer["notifications"]) {
        if (!payload.is_object())
            continue;
        const auto value = [&payload](std::string_view key) {
            const Json* found = tk::member(payload, key);
            return found ? *found : Json();
        };
        ArticleHandOver article;
        article.ID = value("articleid");
        article.Title = value("title");
        article.Detail = article.Title;
        article.comCount = value("comcount");
        article.Cover = value("cover");
        article.Type = value("type");
        (void)payload.dump(-1, ' ', false, Json::error_handler_t::replace);
        fuzz::starAndRead(article);
    }
    return 0;
}
