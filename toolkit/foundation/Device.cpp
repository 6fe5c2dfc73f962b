/*
 * Hands out the vendor identifier: a test override set through setIdentifierForVendorOverride
 * wins; otherwise the identifier is read from Library/vendor-id under the data folder, or a random
 * upper-case UUID is made and written there when the file is missing or invalid. The result is
 * cached together with the folder it came from. The remaining accessors pass Settings fields
 * straight through.
 */
#include "foundation/Device.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"

#include <glib.h>

#include <cctype>
#include <fstream>
#include <memory>

namespace tk {

namespace {

// An empty outer optional means no override; an outer holding an empty inner makes the identifier
// absent; an outer holding a text returns that text.
std::optional<std::optional<std::string>>& overrideValue()
{
    static std::optional<std::optional<std::string>> value;
    return value;
}

// The identifier of the data folder it was read from, so that a changed
// folder (tests) reads its own file.
struct Cached {
    std::string folder;
    std::string identifier;
};
// Process-wide cache; an empty identifier means nothing has been loaded yet.
Cached& cached()
{
    static Cached c;
    return c;
}

struct GFree {
    void operator()(void* p) const { g_free(p); }
};
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Only the first line counts; text that is not a valid UUID is treated like a missing file, so the
// caller makes a new one. It is upper-cased to match identifiers made here.
std::optional<std::string> readIdentifier(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::string text;
    std::getline(in, text);
    if (!g_uuid_string_is_valid(text.c_str()))
        return std::nullopt;
    return upper(text);
}

std::string loadOrCreate()
{
    const std::string library = Paths::dataFolder() + "/Library";
    const std::string path = library + "/vendor-id";
    if (auto existing = readIdentifier(path))
        return *existing;

    std::unique_ptr<gchar, GFree> uuid(g_uuid_string_random());
    std::string identifier = upper(uuid.get());
    // The result is ignored; a folder that cannot be made shows up as the write failure below.
    makeFolders(library);
    GError* raw = nullptr;
    // g_file_set_contents writes a temporary file and renames it over, so a
    // crash never leaves half an identifier behind.
    if (!g_file_set_contents(path.c_str(), (identifier + "\n").c_str(), -1, &raw)) {
        std::unique_ptr<GError, ErrorFree> error(raw);
        log("device: cannot keep the vendor identifier: " + std::string(error->message));
    }
    // Returned even when the write failed; the cache keeps it stable for the rest of the run.
    return identifier;
}

} // namespace

std::optional<std::string> Device::identifierForVendor()
{
    if (const auto& forced = overrideValue())
        return *forced;
    auto& c = cached();
    const std::string folder = Paths::dataFolder();
    // Reloads when nothing is cached yet or the data folder has changed since the last load
    // (Paths::setDataFolder).
    if (c.identifier.empty() || c.folder != folder) {
        c.identifier = loadOrCreate();
        c.folder = folder;
    }
    return c.identifier;
}

void Device::setIdentifierForVendorOverride(std::optional<std::optional<std::string>> value)
{
    overrideValue() = std::move(value);
}

std::string Device::systemName() { return Settings::shared().systemName; }
std::string Device::systemVersion() { return Settings::shared().systemVersion; }
std::string Device::name() { return Settings::shared().deviceName; }
std::string Device::shortVersionString() { return Settings::shared().shortVersion; }

} // namespace tk
