// An answer of the push service's listen request ({"notifications": [...]}),
// each payload read by the app's own reader into the article it opens, and
// that article starred.

#include "Favourite.h"

using tk::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Json answer = Json::parse(fuzz::bytes(data, size), nullptr, false);
    if (!answer.is_object() || !answer.value("notifications", Json()).is_array())
        return 0;
    for (const Json& payload : answer["notifications"]) {
        (void)payload.dump(-1, ' ', false, Json::error_handler_t::replace);
        const std::optional<ArticleHandOver> article = ArticleHandOver::fromPushPayload(payload);
        if (!article)
            continue;
        fuzz::check(!tk::toText(article->ID).empty(), "an opened notification has an article id", &payload);
        fuzz::starAndRead(*article);
    }
    return 0;
}
