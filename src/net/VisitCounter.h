#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tk {
class UserDefaults;
}

// The four visit counters of a channel, user-defaults integers under
// "<channel key>_<counter name>". A channel page updates all four each time it
// leaves the screen; the statistics flush reads and uploads them.
struct VisitCounter {
    static constexpr int count = 4;
    // In counter order; the index is the counter's number everywhere.
    static constexpr std::array<std::string_view, count> names{"gg_visit_count", "gg_visit_usernum", "gg_visit_time",
                                                               "gg_exit_count"};

    // "hot_gg_visit_count" for ("hot", 0). An index out of range gives "".
    static std::string key(std::string_view channelKey, int index);
    // The channel's four keys in counter order.
    static std::array<std::string, count> keys(std::string_view channelKey);

    // Updates counter `index` for one departure after a stay of `staySeconds`:
    // visits and exits grow by 1, the user count becomes 1, the time grows by
    // the stay. A negative stay (the wall clock went back) counts as 0.
    static void save(tk::UserDefaults& store, std::string_view channelKey, int index, long long staySeconds);
    // All four updates of one departure, in counter order.
    static void recordDeparture(tk::UserDefaults& store, std::string_view channelKey, long long staySeconds);

    // How many departures this process has recorded for the channel. An
    // upload notes it when it starts, so that its answer can tell a user
    // count set again meanwhile from the one it sent.
    static std::uint64_t departures(std::string_view channelKey);

    // After counter `index` was uploaded with the value `sent`: takes off what
    // was sent (never below 0), so growth while the upload was in flight stays
    // for the next flush; the user count stays 1 when a departure was recorded
    // after the upload started (`departuresAtSend`). A key that is gone (the
    // cache clear) stays gone, so a channel never holds only some counters.
    static void acknowledgeUpload(tk::UserDefaults& store, std::string_view channelKey, int index, long long sent,
                                  std::uint64_t departuresAtSend);

    // The values the store holds for the channel, in counter order, skipping
    // absent keys (a stored 0 counts): four values, or none after a cache clear.
    static std::vector<long long> storedValues(const tk::UserDefaults& store, std::string_view channelKey);
};
