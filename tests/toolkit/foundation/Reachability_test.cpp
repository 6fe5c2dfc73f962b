/*
 * Checks that the real reachability check reports a reachable host as WiFi and a bad host as
 * unreachable, and that a forced status answers for every host until cleared. Both tests share
 * static state: the override and the shared settings' reachability host.
 */
#include "foundation/Reachability.h"
#include "foundation/Settings.h"

#include <gtest/gtest.h>

using tk::NetworkStatus;
using tk::Reachability;

TEST(Reachability, RealCheckMapsAReachableHostToWiFi)
{
    // The real check only runs with no override set, so this must hold before the results below
    // mean anything.
    ASSERT_FALSE(Reachability::override());
    EXPECT_EQ(Reachability::statusForHost("127.0.0.1"), NetworkStatus::ReachableViaWiFi);
    EXPECT_EQ(Reachability::statusForHost("127.0.0.1:18080"), NetworkStatus::ReachableViaWiFi);
    EXPECT_EQ(Reachability::statusForHost("[::1]:80"), NetworkStatus::ReachableViaWiFi);
    EXPECT_EQ(Reachability::statusForHost(""), NetworkStatus::NotReachable);
    // An opening bracket without its closing one is rejected before any lookup.
    EXPECT_EQ(Reachability::statusForHost("[::1"), NetworkStatus::NotReachable); // malformed
    tk::Settings::shared().reachabilityHost = "127.0.0.1";
    EXPECT_EQ(Reachability::currentStatus(), NetworkStatus::ReachableViaWiFi);
}

TEST(Reachability, OverrideAnswersForEveryHostUntilCleared)
{
    for (auto status : {NetworkStatus::NotReachable, NetworkStatus::ReachableViaWWAN, NetworkStatus::ReachableViaWiFi}) {
        Reachability::setOverride(status);
        EXPECT_EQ(Reachability::statusForHost("127.0.0.1"), status);
        EXPECT_EQ(Reachability::statusForHost(""), status);
        EXPECT_EQ(Reachability::currentStatus(), status);
    }
    Reachability::setOverride(NetworkStatus::NotReachable);
    // Clearing with nullopt hands answers back to the real check, whatever status was forced last.
    Reachability::setOverride(std::nullopt);
    EXPECT_EQ(Reachability::statusForHost("127.0.0.1"), NetworkStatus::ReachableViaWiFi);
}
