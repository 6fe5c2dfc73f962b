// newsreader-site: the stand-in for the site's servers, for running the app
// and the end-to-end tests against.
//
//   newsreader-site [--settings FILE] [--free-ports] [--port-file FILE]
//
// Ports come from the settings' apiBase, configBase, statsA and statsB (a port
// of 0 takes a free one; --free-ports takes free ones for all four). Once
// listening it prints one JSON line with the four bound addresses, under the
// settings' key names, and writes the same line to the port file if asked.
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "site/Site.h"

#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

void usage(std::FILE* to)
{
    std::fprintf(to,
        "usage: newsreader-site [--settings FILE] [--free-ports] [--port-file FILE]\n"
        "  --settings FILE   settings file (default: %s)\n"
        "  --free-ports      listen on free ports instead of the settings' ports\n"
        "  --port-file FILE  write the bound addresses there as JSON once listening\n",
        tk::Settings::defaultPath().c_str());
}

gboolean onSignal(gpointer)
{
    tk::RunLoop::main().quit();
    return G_SOURCE_CONTINUE;
}

bool writeAtomically(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!(out << text << '\n'))
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv)
{
    std::string settingsPath;
    std::string portFile;
    bool freePorts = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--settings" || arg == "--port-file") && i + 1 < argc) {
            (arg == "--settings" ? settingsPath : portFile) = argv[++i];
        } else if (arg == "--free-ports") {
            freePorts = true;
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "newsreader-site: unknown or incomplete option %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }

    if (!tk::Settings::load(settingsPath)) {
        std::fprintf(stderr, "newsreader-site: cannot read the settings file %s\n",
            (settingsPath.empty() ? tk::Settings::defaultPath() : settingsPath).c_str());
        return 2;
    }

    // Installed before anything listens, so a stop that comes early still ends the process cleanly.
    g_unix_signal_add(SIGINT, &onSignal, nullptr);
    g_unix_signal_add(SIGTERM, &onSignal, nullptr);

    site::Site site(site::SiteOptions::fromSettings(tk::Settings::shared(), freePorts));
    std::string error;
    if (!site.start(&error)) {
        std::fprintf(stderr, "newsreader-site: %s\n", error.c_str());
        return 1;
    }

    const tk::Json addresses = {{"apiBase", site.apiBase()}, {"configBase", site.configBase()},
        {"statsA", site.statsABase()}, {"statsB", site.statsBBase()}};
    const std::string line = addresses.dump();
    std::cout << line << std::endl;
    if (!portFile.empty() && !writeAtomically(portFile, line)) {
        std::fprintf(stderr, "newsreader-site: cannot write %s\n", portFile.c_str());
        return 1;
    }

    tk::RunLoop::main().run();
    return 0;
}
