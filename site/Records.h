#pragma once

#include "foundation/Json.h"
#include "site/Query.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace site {

enum class ServerKind { Api, Config, StatsA, StatsB };

// "api", "config", "statsA", "statsB"
std::string_view serverName(ServerKind kind);
std::optional<ServerKind> serverKind(std::string_view name);

// A request as it arrived (control requests are not recorded).
struct RequestRecord {
    ServerKind server = ServerKind::Api;
    std::string method;
    std::string path;
    std::string query; // raw, as sent
    std::string body;

    tk::Json toJson() const;
};

// One statistics request, accepted or not.
struct StatRecord {
    ServerKind server = ServerKind::StatsA;
    std::string kind; // "event", "counter", or "unknown" when it could not be read
    bool accepted = false;
    std::string reason; // why it was rejected; empty when accepted
    std::string sc; // as sent
    std::string query; // the unscrambled query; empty when it could not be unscrambled
    std::vector<QueryParam> fields; // the query's pairs, in order, as sent
    std::string vendorId; // the decoded "sn"

    std::string field(std::string_view name) const;
    tk::Json toJson() const;
};

struct FeedbackRecord {
    std::string version;
    std::string content;
    std::string name;
    std::string contentType;
    std::string body; // raw, as sent

    tk::Json toJson() const;
};

// A test control: requests to a server whose path starts with `pathPrefix`
// (and whose raw query contains `queryContains`) are answered with `status`
// and `body` in place of the normal answer, or after `delay` seconds, or never
// (`silent`). `times` limits how many requests it applies to (-1: all).
struct Rule {
    std::string pathPrefix;
    std::string queryContains;
    unsigned status = 0; // 0: the normal answer
    std::optional<std::string> body;
    std::string contentType = "application/json; charset=utf-8";
    double delay = 0;
    bool silent = false;
    int times = -1;

    bool matches(std::string_view path, std::string_view rawQuery) const;
    tk::Json toJson() const;
};

} // namespace site
