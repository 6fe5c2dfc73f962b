// The article screen's details record ({"data": {"Info": {...}}}), read by the
// screen's own reader into the values it shows and stars.

#include "Favourite.h"

using tk::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<Json> json = tk::parseJson(fuzz::bytes(data, size));
    if (!json)
        return 0;
    const Json id = "1";
    const std::optional<ArticleHandOver> article = ArticleHandOver::fromDetailsRecord(*json, id);
    if (!article)
        return 0;
    fuzz::check(tk::identical(article->ID, id), "the screen keeps its article's id", &article->ID);
    fuzz::starAndRead(*article);
    return 0;
}
