#include "site/Http.h"

namespace site {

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
    return json({{"error", message}}, status);
}

Response Response::redirect(const std::string& location)
{
    Response r{302, "text/plain; charset=utf-8", "Found", {}};
    r.headers.emplace_back("Location", location);
    return r;
}

} // namespace site
