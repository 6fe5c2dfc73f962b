#pragma once

#include "foundation/Json.h"
#include "platform/HttpClient.h"

#include <functional>
#include <optional>
#include <string>

// The content API's GET helper: one request, one answer, no state.
class MyNetWorking {
public:
    // (data, json, error): on success the raw body and, when the body is a
    // JSON object or array, its value (an empty, HTML or bare-number body gives
    // none, and no error); on any failure (transport, time-out, a status
    // outside 200-299, a bad URL) only the error. Runs once, on the main
    // thread, after download() has returned.
    using Finish = std::function<void(std::optional<std::string> data, std::optional<tk::Json> json,
                                      std::optional<HttpError> error)>;

    // Idle time-out of every request.
    static constexpr tk::Seconds timeout = 10;

    // GET `url` as it stands, with `param` (empty for none) appended as a query.
    static void download(const std::string& url, const HttpClient::Params& param, Finish finish);
};
