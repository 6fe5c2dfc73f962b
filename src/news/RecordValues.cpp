/*
 * Reads one value out of a server record by key, checking its JSON kind and falling back to a
 * fixed default when the key is missing or the kind is unusable: no identifier, an empty string
 * for text, 0 for a count, null for a cover.
 */
#include "news/RecordValues.h"

namespace {

// Every reader here except cover accepts both kinds, so 42 and "42" are kept as they came.
bool isTextOrNumber(const tk::Json& value)
{
    return value.is_string() || value.is_number();
}

} // namespace

std::optional<tk::Json> RecordValues::identifier(const tk::Json& record, std::string_view key)
{
    const tk::Json* value = tk::member(record, key);
    if (!value || !isTextOrNumber(*value))
        return std::nullopt;
    return *value;
}

tk::Json RecordValues::text(const tk::Json& record, std::string_view key)
{
    const tk::Json* value = tk::member(record, key);
    return value && isTextOrNumber(*value) ? *value : tk::Json("");
}

tk::Json RecordValues::count(const tk::Json& record, std::string_view key)
{
    const tk::Json* value = tk::member(record, key);
    return value && isTextOrNumber(*value) ? *value : tk::Json(0);
}

tk::Json RecordValues::cover(const tk::Json& record, std::string_view key)
{
    const tk::Json* value = tk::member(record, key);
    // A number is refused here, unlike in the other readers, so a numeric cover reads as null,
    // meaning no cover.
    return value && value->is_string() ? *value : tk::Json(nullptr);
}
