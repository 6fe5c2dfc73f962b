#pragma once

#include "ui/WebViewDelegate.h"

#include <string>

namespace tk {

// Why a web view's load failed.
struct WebError {
    enum class Kind {
        // Stopped before it ended: a newer navigation took its place.
        Cancelled,
        // The request's time-out passed before the page arrived.
        TimedOut,
        // No answer: refused connection, unknown host, broken transfer.
        Network,
        // An address whose scheme the engine does not load ("client:tag=...").
        // The page on show stays.
        UnsupportedScheme,
        // An answer the engine does not show (not a page, or refused).
        CannotShow,
        // The server answered the page itself with a status outside 2xx (a
        // 404, a 500): its error page is not shown, and the page on show
        // stays. `statusCode` holds the status.
        HTTPStatus,
        // This process has no web engine (headless unit tests).
        NoEngine,
    };

    Kind kind = Kind::Network;
    std::string url;     // the address that failed
    std::string message; // the engine's wording, for logs
    int statusCode = 0;  // HTTPStatus: the answer's status

    bool isCancelled() const { return kind == Kind::Cancelled; }
};

const char* toString(WebError::Kind kind);
const char* toString(WebContentTermination reason);
const char* toString(WebNavigationInitiator initiator);

} // namespace tk
