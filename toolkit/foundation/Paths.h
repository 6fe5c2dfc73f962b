#pragma once

#include <string>

namespace tk {

// The app's sandbox: one data folder holding Documents/, Library/Caches/ and
// Library/Preferences/. The default is $XDG_DATA_HOME/newsreader (or
// ~/.local/share/newsreader); $NEWSREADER_DATA or setDataFolder() override it.
// The folders are created on first use.
struct Paths {
    static std::string dataFolder();
    static void setDataFolder(const std::string& folder);
    static std::string documents();
    static std::string caches();
    static std::string preferences();
    // Image and other resources (resources/ of the source tree unless the
    // settings name another folder).
    static std::string resources();
    // The path of resource `name` with extension `type`, or "" when absent.
    static std::string resourcePath(const std::string& name, const std::string& type);
};

// Creates a folder and its parents; true when it exists afterwards.
bool makeFolders(const std::string& path);

} // namespace tk
