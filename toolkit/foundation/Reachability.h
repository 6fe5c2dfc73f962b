#pragma once

#include <optional>
#include <string>

namespace tk {

enum class NetworkStatus { NotReachable, ReachableViaWiFi, ReachableViaWWAN };

// Synchronous reachability of a host. On this machine a host is reachable
// when GIO's network monitor can reach it (name resolved, a route exists);
// a desktop has no cellular radio, so reachable means Wi-Fi. The override
// (tests, the host's automation driver) replaces the real check entirely.
struct Reachability {
    static NetworkStatus statusForHost(const std::string& host);
    // The settings' reachability host.
    static NetworkStatus currentStatus();
    static void setOverride(std::optional<NetworkStatus> status);
    static std::optional<NetworkStatus> override();
};

} // namespace tk
