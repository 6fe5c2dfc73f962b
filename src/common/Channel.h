#pragma once

#include <array>
#include <string>

// The six fixed channels. The key is the API's "ch" value, the suffix of the
// list cache keys and the prefix of the visit counter keys.
struct Channel {
    const char* key;
    const char* title;

    static constexpr int count = 6;
    static const std::array<Channel, count>& all();
    // Channel by index 0..5; indices out of range give channel 0.
    static const Channel& at(int index);
};
