/*
 * Gives each HttpError kind a short name for logs.
 */
#include "platform/HttpError.h"

const char* HttpError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Transport:
        return "transport";
    case Kind::TimedOut:
        return "timed out";
    case Kind::HttpStatus:
        return "http status";
    case Kind::BadURL:
        return "bad url";
    case Kind::Cancelled:
        return "cancelled";
    case Kind::TooLarge:
        return "too large";
    }
    // Reached only for a value outside the listed kinds.
    return "unknown";
}
