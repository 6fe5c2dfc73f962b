/*
 * Looks up request headers without regard to ASCII case. Builds the Response kinds the handlers
 * return: JSON, HTML, raw bytes, JSON errors and redirects.
 */
#include "site/Http.h"

#include <glib.h>

namespace site {

std::optional<std::string> Request::header(std::string_view name) const
{
    // Lengths are compared first, so the bounded compare covers the whole name; "content-type"
    // finds "Content-Type", and the first match wins.
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && g_ascii_strncasecmp(key.c_str(), std::string(name).c_str(), key.size()) == 0)
            return value;
    return std::nullopt;
}

// Compact output, with non-ASCII text left as UTF-8 rather than escaped.
Response Response::json(const tk::Json& value, unsigned status)
{
    // Recorded text may hold bytes that are not UTF-8; they go out as U+FFFD.
    return {status, "application/json; charset=utf-8", value.dump(-1, ' ', false, tk::Json::error_handler_t::replace),
        {}};
}

Response Response::html(std::string text, unsigned status)
{
    return {status, "text/html; charset=utf-8", std::move(text), {}};
}

Response Response::bytes(std::string data, std::string contentType)
{
    return {200, std::move(contentType), std::move(data), {}};
}

Response Response::error(unsigned status, const std::string& message)
{
    // Every error body has the shape {"error": message}.
    return json({{"error", message}}, status);
}

Response Response::redirect(const std::string& location)
{
    // The Location header carries the target; the short body serves only clients that display it.
    Response r{302, "text/plain; charset=utf-8", "Found", {}};
    r.headers.emplace_back("Location", location);
    return r;
}

} // namespace site
