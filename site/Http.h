#pragma once

#include "foundation/Json.h"
#include "site/Query.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace site {

// A request as the site's handlers see it.
struct Request {
    std::string method;
    // The path exactly as sent, escapes and all ("/open/article/details.json&id=5").
    std::string path;
    // The query exactly as sent, without the "?"; "+" is still "+".
    std::string rawQuery;
    // The query form-decoded.
    std::vector<QueryParam> params;
    std::string contentType;
    std::string body;
    // Every header as sent, in order.
    std::vector<std::pair<std::string, std::string>> headers;

    std::optional<std::string> param(std::string_view name) const { return findParam(params, name); }
    // The first header of that name (any case).
    std::optional<std::string> header(std::string_view name) const;
};

struct Response {
    unsigned status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    static Response json(const tk::Json& value, unsigned status = 200);
    static Response html(std::string text, unsigned status = 200);
    static Response bytes(std::string data, std::string contentType);
    // {"error": message}
    static Response error(unsigned status, const std::string& message);
    static Response redirect(const std::string& location);
};

// What a server does with a request: answer now, answer after `delay` seconds
// of real time, or never answer (the client must give up by itself). A delayed
// reply with `ready` answers early with what `ready` gives, as soon as it gives
// something (it is asked every readyInterval seconds while the reply waits).
struct Reply {
    Response response;
    double delay = 0;
    bool silent = false;
    std::function<std::optional<Response>()> ready;

    static constexpr double readyInterval = 0.05;

    static Reply now(Response response) { return {std::move(response), 0, false, {}}; }
};

} // namespace site
