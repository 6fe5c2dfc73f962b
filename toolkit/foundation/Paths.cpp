/*
 * Resolves the data folder once: the override, then the NEWSREADER_DATA environment variable, then
 * GLib's user data directory; the result is kept in the override's own static, so later
 * environment changes are ignored. Sub-folders are created on each request, and resources come
 * from settings or the source tree.
 */
#include "foundation/Paths.h"

#include "foundation/Settings.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>

namespace tk {

namespace {
std::string& overridden()
{
    static std::string folder;
    return folder;
}
} // namespace

// Errors are ignored; the result says whether a directory now exists, true also when it already
// did.
bool makeFolders(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

std::string Paths::dataFolder()
{
    std::string folder = overridden();
    if (folder.empty()) {
        if (const char* env = std::getenv("NEWSREADER_DATA"); env && *env)
            folder = env;
        else
            folder = std::string(g_get_user_data_dir()) + "/newsreader";
        // Caching into the override store means setDataFolder("") makes the next call resolve
        // again.
        overridden() = folder;
    }
    return folder;
}

void Paths::setDataFolder(const std::string& folder)
{
    overridden() = folder;
}

static std::string sub(const char* relative)
{
    std::string path = Paths::dataFolder() + "/" + relative;
    // Made on every call; a failure is ignored and the path is still returned.
    makeFolders(path);
    return path;
}

std::string Paths::documents() { return sub("Documents"); }
std::string Paths::caches() { return sub("Library/Caches"); }
std::string Paths::preferences() { return sub("Library/Preferences"); }

std::string Paths::resources()
{
    const auto& configured = Settings::shared().resourcesDir;
    return configured.empty() ? std::string(NEWSREADER_SOURCE_DIR) + "/resources" : configured;
}

std::string Paths::resourcePath(const std::string& name, const std::string& type)
{
    std::string path = resources() + "/" + name + (type.empty() ? "" : "." + type);
    std::error_code ec;
    // Empty when no regular file exists, e.g. name "logo" with type "png" looks for
    // resources/logo.png.
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

} // namespace tk
