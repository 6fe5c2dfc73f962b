/*
 * Turns a parsed list answer into its object records and its cursor, and gives no answer when the
 * shape or the records cannot make a list.
 */
#include "news/ListAnswer.h"

#include "news/RecordValues.h"

std::optional<ListAnswer> ListAnswer::read(const std::optional<tk::Json>& json)
{
    return read(json, "ID");
}

std::optional<ListAnswer> ListAnswer::read(const std::optional<tk::Json>& json, std::string_view idKey)
{
    if (!json || !json->is_object())
        return std::nullopt;
    ListAnswer answer;
    if (const tk::Json* data = tk::member(*json, "data")) {
        if (!data->is_array())
            return std::nullopt;
        bool usable = false;
        for (const auto& record : *data) {
            if (!record.is_object())
                continue;
            usable = usable || RecordValues::identifier(record, idKey).has_value();
            answer.records.push_back(record);
        }
        // A non-empty "data" holding only non-objects is refused as well, since none of its
        // members is usable.
        if (!data->empty() && !usable)
            return std::nullopt;
    }
    if (const tk::Json* lastid = tk::member(*json, "lastid"))
        answer.lastid = tk::toInteger(*lastid, 0);
    return answer;
}
