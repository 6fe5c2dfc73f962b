#include "foundation/Device.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "net/myStat.h"
#include "site/Site.h"

#include <gtest/gtest.h>

// The app's reporter and the site's check were written apart from one another;
// here they must agree on every request.
TEST(SiteWithApp, StatisticsReporterRequestsAreAllAccepted)
{
    site::Site site(site::SiteOptions::fromSettings(tk::Settings::shared(), true));
    std::string error;
    ASSERT_TRUE(site.start(&error)) << error;
    tk::Settings::shared().statsA = site.statsABase();
    tk::Settings::shared().statsB = site.statsBBase();
    const std::string vendorId = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
    tk::Device::setIdentifierForVendorOverride(std::optional<std::string>(vendorId));

    myStat::postData("install");
    myStat::postData("new_install_success");
    myStat::postDataByView("shipin", {3, 1, 7384, 3});
    ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return site.stats().size() == 6; }, 10));

    for (const auto& record : site.stats()) {
        EXPECT_TRUE(record.accepted) << record.query << ": " << record.reason;
        EXPECT_EQ(record.vendorId, vendorId);
    }
    // Each request has a connection of its own, so they may arrive in any order.
    EXPECT_EQ(site.stats(site::ServerKind::StatsA).size(), 2u);
    for (const auto& record : site.stats(site::ServerKind::StatsB)) {
        if (record.field("keys") == "gg_visit_time") {
            EXPECT_EQ(record.field("count"), "7384");
        }
    }
    tk::Device::setIdentifierForVendorOverride(std::nullopt);
}
