#pragma once

#include <string>

// Why an HTTP request failed.
struct HttpError {
    enum class Kind {
        Transport,  // no connection, refused, reset, name not resolved, ...
        TimedOut,   // no data arrived within the request's idle time-out
        HttpStatus, // an answer came, with a status outside 200-299
        BadURL,     // the URL does not parse as an absolute http(s) URL
        Cancelled,  // HttpClient::cancelAll()
        TooLarge,   // the answer's body grew past HttpClient::maxBodySize
    };

    Kind kind = Kind::Transport;
    int status = 0;      // the HTTP status for Kind::HttpStatus, else 0
    std::string message; // for logs and developers, never shown as is

    static const char* kindName(Kind kind);
};
