#pragma once

#include "foundation/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bodies of the push service's answers, read as the remote-notification
// service reads them (through tk::parseJson, so a payload nested past its
// limit makes the whole answer unreadable, never a crash).
struct PushServiceAnswer {
    // The device token of a registration answer, {"token": text}; none when
    // the body is no such object or the token is empty or not text.
    static std::optional<std::string> token(std::string_view body);
    // The notifications of a listen answer, {"notifications": [payload, ...]},
    // in order; members that are not objects are no notifications. None when
    // the body is no such object or "notifications" is not an array.
    static std::optional<std::vector<tk::Json>> notifications(std::string_view body);
};
