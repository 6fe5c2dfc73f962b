/*
 * Gives the record and rule types their JSON forms and maps each ServerKind to and from its name.
 * Rule::matches is the test Site applies to each rule in turn to choose how a request is answered.
 */
#include "site/Records.h"

namespace site {

std::string_view serverName(ServerKind kind)
{
    switch (kind) {
    case ServerKind::Api: return "api";
    case ServerKind::Config: return "config";
    case ServerKind::StatsA: return "statsA";
    case ServerKind::StatsB: return "statsB";
    }
    // Reached only for a value outside the four enumerators.
    return "api";
}

std::optional<ServerKind> serverKind(std::string_view name)
{
    for (ServerKind kind : {ServerKind::Api, ServerKind::Config, ServerKind::StatsA, ServerKind::StatsB}) {
        // Exact, case-sensitive comparison with serverName, so "StatsA" gives nothing.
        if (serverName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

tk::Json RequestRecord::toJson() const
{
    return {{"server", serverName(server)}, {"method", method}, {"path", path}, {"query", query}, {"body", body}};
}

std::string StatRecord::field(std::string_view name) const
{
    return findParam(fields, name).value_or(std::string());
}

tk::Json StatRecord::toJson() const
{
    tk::Json values = tk::Json::object();
    tk::Json order = tk::Json::array();
    // values is keyed by name, so fieldOrder is what keeps the arrival order and any repeated
    // names.
    for (const auto& p : fields) {
        values[p.name] = p.value;
        order.push_back(p.name);
    }
    return {{"server", serverName(server)}, {"kind", kind}, {"accepted", accepted}, {"reason", reason}, {"sc", sc},
        {"query", query}, {"fields", values}, {"fieldOrder", order}, {"vendorId", vendorId}};
}

tk::Json FeedbackRecord::toJson() const
{
    return {{"version", version}, {"content", content}, {"name", name}, {"contentType", contentType},
        {"body", body}};
}

bool Rule::matches(std::string_view path, std::string_view rawQuery) const
{
    // Zero means the rule's count is used up; -1 is never counted down, so it never ends here.
    if (times == 0)
        return false;
    // substr clips to the path's length, so a path shorter than the prefix differs from it and
    // fails.
    if (path.substr(0, pathPrefix.size()) != pathPrefix)
        return false;
    // An empty queryContains matches any query, including none.
    return queryContains.empty() || rawQuery.find(queryContains) != std::string_view::npos;
}

tk::Json Rule::toJson() const
{
    tk::Json json = {{"path", pathPrefix}, {"query", queryContains}, {"status", status}, {"delay", delay},
        {"silent", silent}, {"times", times}};
    if (body)
        json["body"] = *body;
    return json;
}

} // namespace site
