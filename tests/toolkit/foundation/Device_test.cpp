/*
 * Tests Device::identifierForVendor. It must be a 36-character upper-case UUID, made once for each
 * data folder and kept in Library/vendor-id. A damaged kept file is replaced, and a kept
 * lower-case one is read in upper case. An override either fixes the answer or makes it absent
 * until the override is cleared.
 */
#include "foundation/Device.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

using tk::Device;

namespace {
std::string fileText(const std::string& path)
{
    // Only the first line is returned, so a trailing newline written after the identifier plays no
    // part in the comparison.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}
} // namespace

TEST(Device, VendorIdentifierIsMadeOnceAndKeptInTheDataFolder)
{
    auto id = Device::identifierForVendor();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 36u);
    EXPECT_TRUE(g_uuid_string_is_valid(id->c_str()));
    // No character may be lower case; digits and hyphens pass this check as they stand.
    for (char c : *id)
        EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << *id;
    EXPECT_EQ(Device::identifierForVendor(), id);

    const std::string file = test::dataFolder() + "/Library/vendor-id";
    EXPECT_EQ(fileText(file), *id);
    EXPECT_TRUE(tk::UserDefaults::standard().dictionaryRepresentation().empty()); // not a user default

    // Another install (data folder) has its own; coming back reads the kept one.
    const std::string original = tk::Paths::dataFolder();
    // A different data folder stands for another install, and there the identifier is expected to
    // differ.
    tk::Paths::setDataFolder(original + "/other");
    auto other = Device::identifierForVendor();
    EXPECT_NE(other, id);
    tk::Paths::setDataFolder(original);
    EXPECT_EQ(Device::identifierForVendor(), id);
}

TEST(Device, DamagedIdentifierFileIsReplaced)
{
    tk::Paths::preferences(); // makes Library/
    const std::string file = test::dataFolder() + "/Library/vendor-id";
    ASSERT_TRUE(std::ofstream(file) << "not-a-uuid\n");
    auto id = Device::identifierForVendor();
    ASSERT_TRUE(id);
    EXPECT_TRUE(g_uuid_string_is_valid(id->c_str()));
    EXPECT_EQ(fileText(file), *id);

    // A kept lower-case identifier is read in upper case.
    tk::Paths::setDataFolder(test::dataFolder() + "/lower");
    tk::Paths::preferences();
    ASSERT_TRUE(std::ofstream(test::dataFolder() + "/lower/Library/vendor-id")
                << "0f2b9a1c-7d3e-4a5b-8c6d-1e2f3a4b5c6d\n");
    EXPECT_EQ(Device::identifierForVendor(), "0F2B9A1C-7D3E-4A5B-8C6D-1E2F3A4B5C6D");
    // Restores the test data folder so that later tests still find the first identifier.
    tk::Paths::setDataFolder(test::dataFolder());
}

TEST(Device, OverrideMakesTheIdentifierAbsentOrFixed)
{
    const auto real = Device::identifierForVendor();
    // An explicit empty std::optional<std::string> makes the identifier absent. The bare
    // std::nullopt further down clears the override, and the test expects these two calls to act
    // differently.
    Device::setIdentifierForVendorOverride(std::optional<std::string>{});
    EXPECT_FALSE(Device::identifierForVendor());
    Device::setIdentifierForVendorOverride(std::optional<std::string>{"0F2B9A1C-7D3E-4A5B-8C6D-1E2F3A4B5C6D"});
    EXPECT_EQ(Device::identifierForVendor(), "0F2B9A1C-7D3E-4A5B-8C6D-1E2F3A4B5C6D");
    Device::setIdentifierForVendorOverride(std::nullopt);
    EXPECT_EQ(Device::identifierForVendor(), real);
}
