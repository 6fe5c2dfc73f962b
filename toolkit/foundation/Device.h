#pragma once

#include <optional>
#include <string>

namespace tk {

// Device and bundle information.
struct Device {
    // The vendor identifier: a 36-character upper-case UUID text made once and
    // kept in the data folder (Library/vendor-id), outside the user-defaults
    // store so that the cache clear keeps it. A missing or damaged file gets a
    // new identifier. When the file cannot be written the identifier made
    // still holds for the rest of the run (and a later run makes another).
    static std::optional<std::string> identifierForVendor();
    // Test hook: nothing restores the real identifier; a value with nothing
    // inside makes the identifier absent; a text replaces it.
    static void setIdentifierForVendorOverride(std::optional<std::optional<std::string>> value);

    static std::string systemName();    // settings
    static std::string systemVersion(); // settings, e.g. "9.3.2"
    static std::string name();          // settings
    // The bundle's "CFBundleShortVersionString" (settings).
    static std::string shortVersionString();
};

} // namespace tk
