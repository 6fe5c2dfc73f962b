#pragma once

#include <optional>
#include <string>

namespace tk {

// Device and bundle information.
struct Device {
    // The vendor identifier: a 36-character upper-case UUID text made once and
    // kept in the data folder (Library/vendor-id), outside the user-defaults
    // store so that the cache clear keeps it. Nothing when the test hook says so.
    static std::optional<std::string> identifierForVendor();
    static void setIdentifierForVendorOverride(std::optional<std::optional<std::string>> value);

    static std::string systemName();    // settings
    static std::string systemVersion(); // settings, e.g. "9.3.2"
    static std::string name();          // settings
    // The bundle's "CFBundleShortVersionString".
    static std::string shortVersionString();
};

} // namespace tk
