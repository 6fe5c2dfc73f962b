// An answer of the push service's listen request ({"notifications": [...]}),
// read by the remote-notification service's own reader, each payload read by
// the app's own reader into the article it opens, and that article starred.

#include "Favourite.h"

#include "platform/PushServiceAnswer.h"

using tk::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<std::vector<Json>> notifications = PushServiceAnswer::notifications(fuzz::bytes(data, size));
    if (!notifications)
        return 0;
    for (const Json& payload : *notifications) {
        fuzz::check(payload.is_object(), "a notification is an object", &payload);
        (void)payload.dump(-1, ' ', false, Json::error_handler_t::replace);
        const std::optional<ArticleHandOver> article = ArticleHandOver::fromPushPayload(payload);
        if (!article)
            continue;
        fuzz::check(article->ID.is_string() || article->ID.is_number_integer(),
                    "an opened notification's article id is text or an integer", &article->ID);
        fuzz::check(!tk::toText(article->ID).empty(), "an opened notification has an article id", &payload);
        fuzz::starAndRead(*article);
    }
    return 0;
}
