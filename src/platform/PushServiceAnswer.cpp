/*
 * Parses push service bodies with tk::parseJson and pulls out either the device token or the list
 * of notification payloads. Any shape that does not match yields no value.
 */
#include "platform/PushServiceAnswer.h"

std::optional<std::string> PushServiceAnswer::token(std::string_view body)
{
    const std::optional<tk::Json> answer = tk::parseJson(body);
    const tk::Json* token = answer ? tk::member(*answer, "token") : nullptr;
    if (!token || !token->is_string() || token->get_ref<const std::string&>().empty())
        return std::nullopt;
    return token->get<std::string>();
}

std::optional<std::vector<tk::Json>> PushServiceAnswer::notifications(std::string_view body)
{
    std::optional<tk::Json> answer = tk::parseJson(body);
    // When "notifications" is missing it is not an array, and the answer is refused.
    tk::Json* list = answer && answer->is_object() ? &(*answer)["notifications"] : nullptr;
    if (!list || !list->is_array())
        return std::nullopt;
    std::vector<tk::Json> payloads;
    // The parsed answer is local, so its object payloads are moved out rather than copied.
    for (tk::Json& payload : *list)
        if (payload.is_object())
            payloads.push_back(std::move(payload));
    return payloads;
}
