/*
 * Answers the comment kit's two paths under prefix. login hands back a made-up account for
 * platform 2 or 3, with an avatar URL built from apiBase_. post parses a form body and appends the
 * comment to a vector the caller owns. The base address and the vector are both held by reference,
 * so they must outlive the service, and a comment is in the caller's vector as soon as post
 * returns.
 */
#include "site/CommentService.h"

#include "site/Query.h"

#include <algorithm>
#include <cctype>

namespace site {

namespace {

// Compares only the media type before any ';', lowercased and with trailing spaces dropped, so
// "Application/X-WWW-Form-Urlencoded ; charset=utf-8" matches.
bool isForm(std::string_view contentType)
{
    std::string type(contentType.substr(0, contentType.find(';')));
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    return type == "application/x-www-form-urlencoded";
}

} // namespace

tk::Json CommentRecord::toJson() const
{
    return {{"topicURL", topicURL}, {"topicSourceId", topicSourceId}, {"content", content}, {"nickname", nickname},
        {"platform", platform}};
}

std::string CommentService::avatarPath(int platform)
{
    return "/img/avatar/" + std::to_string(platform) + ".png";
}

std::string CommentService::nickname(int platform)
{
    return platform == 3 ? "QQ网友" : "新浪微博网友";
}

CommentService::CommentService(const std::string& apiBase, std::vector<CommentRecord>& comments)
    : apiBase_(apiBase), comments_(comments)
{
}

Response CommentService::handle(const Request& request)
{
    // Expects handle to be reached only for paths that begin with prefix; "/kit/comment/post"
    // leaves "post".
    const std::string_view rest = std::string_view(request.path).substr(prefix.size());
    if (rest == "login") {
        if (request.method != "GET")
            return Response::error(405, "the login takes GET");
        return login(request);
    }
    if (rest == "post") {
        if (request.method != "POST")
            return Response::error(405, "a comment takes POST");
        return post(request);
    }
    return Response::error(404, "no such comment-kit path: " + request.path);
}

Response CommentService::login(const Request& request)
{
    const std::string platform = request.param("platform").value_or("");
    if (platform != "2" && platform != "3")
        return Response::error(400, "platform must be 2 (Sina Weibo) or 3 (QQ)");
    // The check above leaves only "2" or "3", so the first character gives code 2 or 3.
    const int code = platform[0] - '0';
    return Response::json({{"nickname", nickname(code)}, {"img_url", apiBase_ + avatarPath(code)}});
}

Response CommentService::post(const Request& request)
{
    if (!isForm(request.contentType))
        return Response::error(415, "a comment must be application/x-www-form-urlencoded");
    const auto fields = parseQuery(request.body, true);
    CommentRecord record{findParam(fields, "topic_url").value_or(""), findParam(fields, "topic_source_id").value_or(""),
        findParam(fields, "content").value_or(""), findParam(fields, "nickname").value_or(""),
        findParam(fields, "platform").value_or("")};
    // topic_url and platform may be missing; they are then stored as empty strings.
    if (record.content.empty() || record.topicSourceId.empty() || record.nickname.empty())
        return Response::error(400, "a comment needs content, topic_source_id and nickname");
    comments_.push_back(std::move(record));
    // The id is the count after appending, so the first comment gets 1 and the second gets 2.
    return Response::json({{"status", 0}, {"id", comments_.size()}});
}

} // namespace site
