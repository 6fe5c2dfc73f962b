/*
 * Serves the content API. handle routes each request to a handler that reads the shared Catalog
 * and Pictures; it matches an exact path, or a prefix for article details. handleConfig serves
 * only the remote-configuration file. Query integers go through integerParam, so a bad, duplicate
 * or out-of-range value stops a request with 400 before any lookup. Article and tag lists page by
 * id cursors: previd in the query, lastid in the answer. Only the feedback handler writes,
 * appending to a vector the caller owns.
 */
#include "site/ContentApi.h"

#include "site/Pages.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <fmt/format.h>

namespace site {

namespace {

// The details id is matched as part of the path itself, so "/open/article/details.json&id=17"
// selects article 17.
constexpr std::string_view kDetailsPrefix = "/open/article/details.json&id=";
constexpr std::string_view kConfigPath = "/open/qm.newsapp.data.config.json";
// Upper bound for pagesize on both lists; pagesize=101 gets a 400.
constexpr std::size_t kMaxPageSize = 100;

// The whole text must be an integer. "12x", "" and "+3" fail, as does a value beyond long long.
// With allowSign false, "-5" fails before parsing.
std::optional<long long> parseInteger(std::string_view text, bool allowSign)
{
    if (text.empty() || (!allowSign && text[0] == '-'))
        return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// An optional parameter read once: a duplicate, or a value that is not an
// integer in range, is an error the caller answers with 400.
struct IntegerParam {
    std::optional<long long> value;
    std::string error;
};

// Counts the name among all query parameters first, so "pagesize=5&pagesize=6" is refused rather
// than one value winning. No occurrence gives neither a value nor an error, which lets the caller
// apply its default. Example: pagesize=0 with bounds 1 to 100 gives the error for 1 to 100.
IntegerParam integerParam(const Request& request, std::string_view name, long long min, long long max)
{
    const auto count = std::count_if(request.params.begin(), request.params.end(),
        [name](const QueryParam& p) { return p.name == name; });
    if (count == 0)
        return {};
    if (count > 1)
        return {std::nullopt, fmt::format("\"{}\" is given more than once", name)};
    // A sign is allowed here; min and max decide which negatives pass, so previd=-1 is accepted.
    auto value = parseInteger(*request.param(name), true);
    if (!value || *value < min || *value > max)
        return {std::nullopt, fmt::format("\"{}\" must be an integer from {} to {}", name, min, max)};
    return {value, {}};
}

// Same test as the comment form's: the media type before ';', lowercased, with trailing spaces
// trimmed.
bool isFormType(std::string_view contentType)
{
    const std::string_view type = contentType.substr(0, contentType.find(';'));
    std::string lower(type);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    while (!lower.empty() && lower.back() == ' ')
        lower.pop_back();
    return lower == "application/x-www-form-urlencoded";
}

} // namespace

ContentApi::ContentApi(const Catalog& catalog, Pictures& pictures, const std::string& apiBase,
    std::vector<FeedbackRecord>& feedback)
    : catalog_(catalog)
    , pictures_(pictures)
    , apiBase_(apiBase)
    , feedback_(feedback)
{
}

Response ContentApi::handle(const Request& request)
{
    const std::string& path = request.path;
    // Feedback is matched before the GET/HEAD check, so its POST is not refused with 405.
    if (path == "/open/do/feedback") {
        if (request.method != "POST")
            return Response::error(405, "the feedback form takes POST");
        return feedback(request);
    }
    if (request.method != "GET" && request.method != "HEAD")
        return Response::error(405, "this path takes GET");
    if (path == "/open/article/list.json")
        return articleList(request);
    if (path == "/open/article/tag/list.json")
        return tagList(request);
    if (path.starts_with(kDetailsPrefix))
        return details(std::string_view(path).substr(kDetailsPrefix.size()));
    if (path == "/views/art/item")
        return articlePage(request);
    if (path == "/views/comments")
        return commentsPage(request);
    if (path == "/s/art.url")
        return shareLink(request);
    // Only an all-digit id reaches the store page; "12a" or a missing id gets the HTML 404.
    if (path == "/WebObjects/MZStore.woa/wa/viewContentsUserReviews") {
        auto id = request.param("id").value_or("");
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); }))
            return Response::html(pages::notFound(), 404);
        return Response::html(pages::storeReviews(id));
    }
    // Pictures are tried after every named path and before the fallbacks, so any path the picture
    // set knows is served as bytes with its own content type.
    if (const Picture* picture = pictures_.find(path))
        return Response::bytes(picture->data, picture->contentType);
    if (path == "/")
        return home();
    // Unknown /open/ paths get a JSON error like the rest of the API; every other path gets the
    // HTML not-found page.
    if (path.starts_with("/open/"))
        return Response::error(404, "no such API: " + path);
    return Response::html(pages::notFound(), 404);
}

// Serves a single file at kConfigPath; its data list holds up to five banner articles of the "hot"
// channel.
Response ContentApi::handleConfig(const Request& request)
{
    if (request.path != kConfigPath)
        return Response::error(404, "no such file: " + request.path);
    if (request.method != "GET" && request.method != "HEAD")
        return Response::error(405, "this path takes GET");
    // The first record is the banner of the "hot" channel.
    return Response::json({{"virorizeveze", {{"data", records(catalog_.bannerArticles("hot", 5))}}}});
}

tk::Json ContentApi::records(const std::vector<const Article*>& articles) const
{
    tk::Json data = tk::Json::array();
    for (const Article* a : articles)
        data.push_back(Catalog::articleRecord(*a, apiBase_));
    return data;
}

Response ContentApi::articleList(const Request& request)
{
    // Both parameters are checked before any branch, so a malformed previd fails even for the
    // banner list, which does not use it.
    const auto pagesize = integerParam(request, "pagesize", 1, kMaxPageSize);
    const auto previd = integerParam(request, "previd", INT32_MIN, INT32_MAX);
    for (const auto* p : {&pagesize, &previd}) {
        if (!p->error.empty())
            return Response::error(400, p->error);
    }
    const auto ch = request.param("ch");
    const auto tagKey = request.param("tag");
    const auto type = request.param("type");

    std::vector<const Article*> articles;
    // type takes precedence: with type=hprec only ch is read, the default size is five, and previd
    // plays no part in the selection.
    if (type) {
        if (*type != "hprec")
            return Response::error(400, "unknown list type \"" + *type + "\"");
        if (!ch || !Catalog::isChannel(*ch))
            return Response::error(400, "the banner list needs a channel key in \"ch\"");
        articles = catalog_.bannerArticles(*ch, static_cast<std::size_t>(pagesize.value.value_or(5)));
    } else if (ch && tagKey) {
        return Response::error(400, "give either \"ch\" or \"tag\"");
    } else if (ch) {
        if (!Catalog::isChannel(*ch))
            return Response::error(400, "unknown channel \"" + *ch + "\"");
        // Default page sizes differ: nine for a channel, twenty for a tag, five for banners.
        articles = catalog_.channelArticles(*ch, previd.value, static_cast<std::size_t>(pagesize.value.value_or(9)));
    } else if (tagKey) {
        const Tag* tag = catalog_.tagByKey(*tagKey);
        if (!tag)
            return Response::error(404, "no tag with the key \"" + *tagKey + "\"");
        articles = catalog_.taggedArticles(*tag, previd.value, static_cast<std::size_t>(pagesize.value.value_or(20)));
    } else {
        return Response::error(400, "the list needs \"ch\" or \"tag\"");
    }

    // Past the end the cursor stays where it was.
    const long long lastid = articles.empty() ? previd.value.value_or(0) : articles.back()->id;
    // Example: a channel page of nine ending at id 40 answers lastid 40, and previd=40 then asks
    // for ids below 40.
    return Response::json({{"data", records(articles)}, {"lastid", lastid}});
}

Response ContentApi::tagList(const Request& request)
{
    const auto pagesize = integerParam(request, "pagesize", 1, kMaxPageSize);
    const auto previd = integerParam(request, "previd", INT32_MIN, INT32_MAX);
    for (const auto* p : {&pagesize, &previd}) {
        if (!p->error.empty())
            return Response::error(400, p->error);
    }
    // Ten tags per page by default, limited to ids below previd when it is given.
    const auto tags = catalog_.tagPage(previd.value, static_cast<std::size_t>(pagesize.value.value_or(10)));
    tk::Json data = tk::Json::array();
    for (const Tag* t : tags)
        data.push_back(Catalog::tagRecord(*t, apiBase_));
    // This list sends its cursor as text; the app reads numbers and numeric text alike.
    const long long lastid = tags.empty() ? previd.value.value_or(0) : tags.back()->id;
    return Response::json({{"data", data}, {"lastid", std::to_string(lastid)}});
}

Response ContentApi::details(std::string_view idText)
{
    // No sign is allowed, so "&id=-3" is a 400 rather than a lookup; a well-formed id with no
    // article is a 404.
    const auto id = parseInteger(idText, false);
    if (!id)
        return Response::error(400, "the article id must be a number");
    const Article* a = catalog_.article(*id);
    if (!a)
        return Response::error(404, "no article " + std::to_string(*id));
    return Response::json({{"data", {{"Info", Catalog::articleRecord(*a, apiBase_)}}}});
}

Response ContentApi::articlePage(const Request& request)
{
    const auto id = parseInteger(request.param("id").value_or(""), false);
    const Article* a = id ? catalog_.article(*id) : nullptr;
    if (!a)
        return Response::html(pages::notFound(), 404);
    return Response::html(pages::article(catalog_, *a));
}

Response ContentApi::commentsPage(const Request& request)
{
    const std::string sid = request.param("sid").value_or("");
    // The sid must be "news" followed by the article id, so "news123" selects 123; plain "news" or
    // any other form falls to the 404 page.
    const auto id = sid.starts_with("news") ? parseInteger(std::string_view(sid).substr(4), false) : std::nullopt;
    const Article* a = id ? catalog_.article(*id) : nullptr;
    if (!a)
        return Response::html(pages::notFound(), 404);
    return Response::html(pages::comments(catalog_, *a));
}

Response ContentApi::shareLink(const Request& request)
{
    const auto id = parseInteger(request.param("id").value_or(""), false);
    const Article* a = id ? catalog_.article(*id) : nullptr;
    if (!a)
        return Response::html(pages::notFound(), 404);
    // A 302 to the article page on the configured base. It is built from the stored id rather than
    // the query text, so "id=007" redirects to the path for 7.
    return Response::redirect(apiBase_ + pages::articlePath(a->id));
}

Response ContentApi::feedback(const Request& request)
{
    // A missing or different content type is refused with 415 before the body is parsed.
    if (!isFormType(request.contentType))
        return Response::error(415, "the feedback form must be application/x-www-form-urlencoded");
    const auto fields = parseQuery(request.body, true);
    const auto content = findParam(fields, "content");
    // Only an absent content field fails; an empty one is stored. This failure answers in the
    // form's own status/error shape, not through Response::error.
    if (!content)
        return Response::json({{"status", "failure"}, {"error", "the form has no \"content\""}}, 400);
    // Keeps version, content and name from the form, with empty text for missing fields, plus the
    // raw content type and body as received.
    feedback_.push_back({findParam(fields, "version").value_or(""), *content, findParam(fields, "name").value_or(""),
        request.contentType, request.body});
    return Response::json({{"status", "success"}});
}

Response ContentApi::home()
{
    std::string body = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>首页</title></head>"
                       "<body><ul>\n";
    // Lists the newest article of each channel, with HTML-escaped titles, in the order channels()
    // gives; a channel with no articles adds nothing.
    for (auto channel : Catalog::channels()) {
        for (const Article* a : catalog_.channelArticles(channel, std::nullopt, 1))
            body += "<li><a href=\"" + pages::articlePath(a->id) + "\">" + pages::escapeHtml(a->title) + "</a></li>\n";
    }
    body += "</ul></body></html>\n";
    return Response::html(body);
}

} // namespace site
