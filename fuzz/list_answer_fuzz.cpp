// A list, tag or banner answer from the content API, read the way the channel
// page and the tag list read it, through to the copy kept in the user-defaults
// store and read back from there.

#include "FuzzSupport.h"

#include "foundation/UserDefaults.h"
#include "news/CachedList.h"
#include "news/ListAnswer.h"
#include "news/RecordValues.h"

using tk::Json;

namespace {

tk::UserDefaults& store()
{
    static tk::UserDefaults defaults(fuzz::scratch() + "/defaults.sqlite");
    return defaults;
}

// Writes the columns and reads them back: what is read is what was written,
// but that a cover of "" (no picture, like null) reads back as null.
void keep(const std::string& key, const Json& columns, std::optional<std::size_t> coverColumn)
{
    if (!CachedList::write(store(), key, columns, coverColumn))
        return;
    std::optional<Json> back = CachedList::read(store(), key, columns.size(), coverColumn);
    fuzz::check(back.has_value(), "a written list reads back", &columns);
    Json expected = columns;
    if (coverColumn)
        for (Json& cover : expected[*coverColumn])
            if (cover == "")
                cover = nullptr;
    fuzz::check(tk::identical(*back, expected), "a list reads back as written", &columns);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::optional<ListAnswer> answer = ListAnswer::read(tk::parseJson(fuzz::bytes(data, size)));
    if (!answer)
        return 0;
    Json articles = Json::array({Json::array(), Json::array(), Json::array(), Json::array(), Json::array(),
                                 Json::array()});
    Json banner = articles;
    Json tags = Json::array({Json::array(), Json::array(), Json::array(), Json::array()});
    for (const Json& record : answer->records) {
        fuzz::check(record.is_object(), "list records are objects", &record);
        if (std::optional<Json> id = RecordValues::identifier(record, "ID")) {
            fuzz::check(id->is_string() || id->is_number(), "an identifier is text or a number", &*id);
            // The channel list: ID, Descript, Type, CommentsCount, Cover, Title.
            articles[0].push_back(*id);
            articles[1].push_back(RecordValues::text(record, "Descript"));
            articles[2].push_back(RecordValues::text(record, "Type"));
            articles[3].push_back(RecordValues::count(record, "CommentsCount"));
            articles[4].push_back(RecordValues::cover(record));
            articles[5].push_back(RecordValues::text(record, "Title"));
            // The banner: Cover, Title, ID, CommentsCount, Descript, Type.
            banner[0].push_back(RecordValues::cover(record));
            banner[1].push_back(RecordValues::text(record, "Title"));
            banner[2].push_back(*id);
            banner[3].push_back(RecordValues::count(record, "CommentsCount"));
            banner[4].push_back(RecordValues::text(record, "Descript"));
            banner[5].push_back(RecordValues::text(record, "Type"));
        }
        if (std::optional<Json> key = RecordValues::identifier(record, "Key")) {
            // Tags: Name, Cover (the placeholder's name for none), ID, Key.
            Json cover = RecordValues::cover(record);
            tags[0].push_back(RecordValues::text(record, "Name"));
            tags[1].push_back(cover.is_null() ? Json("tags_placeholder") : cover);
            tags[2].push_back(RecordValues::text(record, "ID"));
            tags[3].push_back(*key);
        }
    }
    for (const Json& column : articles)
        for (const Json& value : column)
            fuzz::check(!value.is_null() || &column == &articles[4], "only a cover may be null", &value);
    keep("list_fuzz", articles, 4);
    keep("scr_fuzz", banner, 0);
    keep("tags_fuzz", tags, std::nullopt);
    (void)tk::toText(answer->lastid);
    return 0;
}
