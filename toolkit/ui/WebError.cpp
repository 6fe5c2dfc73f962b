/*
 * Maps web error kinds, content-process termination reasons and navigation initiators to short
 * lowercase words.
 */
#include "ui/WebError.h"

namespace tk {

const char* toString(WebError::Kind kind)
{
    // There is no default case. With a switch over every enumerator, the compiler can warn when a
    // new one is added without a word here.
    switch (kind) {
    case WebError::Kind::Cancelled: return "cancelled";
    case WebError::Kind::TimedOut: return "timed out";
    case WebError::Kind::Network: return "network";
    case WebError::Kind::UnsupportedScheme: return "unsupported scheme";
    case WebError::Kind::CannotShow: return "cannot show";
    case WebError::Kind::HTTPStatus: return "http status";
    case WebError::Kind::NoEngine: return "no engine";
    }
    // Reached only by a value outside the named enumerators, such as one cast from an integer. The
    // same fallback closes the other two functions.
    return "?";
}

const char* toString(WebContentTermination reason)
{
    switch (reason) {
    case WebContentTermination::Crashed: return "crashed";
    case WebContentTermination::ExceededMemoryLimit: return "exceeded memory limit";
    case WebContentTermination::TerminatedByApp: return "terminated by app";
    }
    return "?";
}

const char* toString(WebNavigationInitiator initiator)
{
    switch (initiator) {
    case WebNavigationInitiator::Page: return "page";
    case WebNavigationInitiator::User: return "user";
    case WebNavigationInitiator::App: return "app";
    }
    return "?";
}

} // namespace tk
