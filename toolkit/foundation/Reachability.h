#pragma once

#include <optional>
#include <string>

namespace tk {

enum class NetworkStatus { NotReachable, ReachableViaWiFi, ReachableViaWWAN };

// Synchronous reachability of a host, answered at once.
//
// The real check asks GIO's network monitor whether the host can be reached
// (g_network_monitor_can_reach: the name resolves and a route to it exists;
// no connection is made). "host" may carry a port ("127.0.0.1:18080",
// "[::1]:80"); the default is 80. The mapping to the three answers:
//   - reachable -> ReachableViaWiFi: a desktop has no cellular radio, and its
//     wired or wireless link is what the app treats as Wi-Fi;
//   - not reachable (no route, the name does not resolve, a malformed host)
//     -> NotReachable;
//   - ReachableViaWWAN is never given by the real check, only by the override.
// The name lookup may block for as long as the system resolver takes.
//
// The override (tests, the host's automation driver switching the network
// off, to Wi-Fi or to cellular) replaces the real check for every host.
struct Reachability {
    static NetworkStatus statusForHost(const std::string& host);
    // The settings' reachability host.
    static NetworkStatus currentStatus();
    static void setOverride(std::optional<NetworkStatus> status);
    static std::optional<NetworkStatus> override();
};

} // namespace tk
