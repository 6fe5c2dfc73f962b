/*
 * Answers whether a host is reachable. A process-wide override, when set, wins for every host;
 * otherwise an empty or unparsable host is NotReachable, and GIO's default monitor decides the
 * rest, with reachable mapped to ReachableViaWiFi. currentStatus passes the settings' host to
 * statusForHost, and setOverride and override write and read the same static.
 */
#include "foundation/Reachability.h"

#include "foundation/Settings.h"

#include <gio/gio.h>

#include <memory>

namespace tk {

namespace {

std::optional<NetworkStatus>& forced()
{
    // A function-local static, shared by the override setter, its getter and statusForHost.
    static std::optional<NetworkStatus> status;
    return status;
}

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

} // namespace

NetworkStatus Reachability::statusForHost(const std::string& host)
{
    if (auto status = forced())
        return *status;
    if (host.empty())
        return NetworkStatus::NotReachable;
    GError* raw = nullptr;
    std::unique_ptr<GSocketConnectable, ObjectUnref> address(g_network_address_parse(host.c_str(), 80, &raw));
    // Owning the error frees it whether or not parsing fails; its message is never read.
    std::unique_ptr<GError, ErrorFree> parseError(raw);
    if (!address)
        return NetworkStatus::NotReachable;
    GNetworkMonitor* monitor = g_network_monitor_get_default(); // owned by GIO
    raw = nullptr;
    const bool reachable = g_network_monitor_can_reach(monitor, address.get(), nullptr, &raw);
    // A failed check's error is only freed; the host then counts as NotReachable.
    std::unique_ptr<GError, ErrorFree> reachError(raw);
    return reachable ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable;
}

NetworkStatus Reachability::currentStatus()
{
    return statusForHost(Settings::shared().reachabilityHost);
}

void Reachability::setOverride(std::optional<NetworkStatus> status)
{
    forced() = status;
}

std::optional<NetworkStatus> Reachability::override()
{
    return forced();
}

} // namespace tk
