/*
 * Wraps the user-defaults store for lists kept as parallel JSON arrays. write maps null covers to
 * "" and synchronizes the store; read checks the shape and maps "" covers back to null. Both must
 * therefore be given the same cover column.
 */
#include "news/CachedList.h"

#include "foundation/UserDefaults.h"

std::optional<tk::Json> CachedList::read(const tk::UserDefaults& store, const std::string& key, std::size_t columns,
                                         std::optional<std::size_t> coverColumn)
{
    std::optional<tk::Json> stored = store.objectForKey(key);
    if (!stored || !stored->is_array() || stored->size() != columns)
        return std::nullopt;
    // Every column is compared with the first one's length. A request for zero columns passes with
    // an empty array, and front() is never reached.
    for (const auto& column : *stored)
        if (!column.is_array() || column.size() != stored->front().size())
            return std::nullopt;
    // A cover column out of range is ignored rather than indexed.
    if (coverColumn && *coverColumn < columns)
        for (auto& cover : (*stored)[*coverColumn])
            if (cover.is_string() && cover.get_ref<const std::string&>().empty())
                cover = nullptr;
    return stored;
}

bool CachedList::write(tk::UserDefaults& store, const std::string& key, const tk::Json& columns,
                       std::optional<std::size_t> coverColumn)
{
    tk::Json value = columns;
    if (coverColumn && value.is_array() && *coverColumn < value.size() && value[*coverColumn].is_array())
        for (auto& cover : value[*coverColumn])
            if (cover.is_null())
                cover = "";
    const bool written = store.setObject(value, key);
    store.synchronize();
    return written;
}
