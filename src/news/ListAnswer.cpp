#include "news/ListAnswer.h"

std::optional<ListAnswer> ListAnswer::read(const std::optional<tk::Json>& json)
{
    if (!json || !json->is_object())
        return std::nullopt;
    ListAnswer answer;
    if (const tk::Json* data = tk::member(*json, "data")) {
        if (!data->is_array())
            return std::nullopt;
        for (const auto& record : *data)
            if (record.is_object())
                answer.records.push_back(record);
    }
    if (const tk::Json* lastid = tk::member(*json, "lastid"))
        answer.lastid = tk::toInteger(*lastid, 0);
    return answer;
}
