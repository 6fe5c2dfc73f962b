#pragma once

#include "ui/Geometry.h"

#include <optional>
#include <string>

namespace tk::host {

// The desktop host's command line:
//   --settings FILE           the settings file (default: as Settings::load finds it)
//   --data DIR                the app's data folder (default: Paths' default)
//   --size WxH                the screen in points (default: the settings' size)
//   --scale N                 device pixels per point: screenshots, and the
//                             window's GTK scale factor when given (1 to 4)
//   --headless                no window and no display: the run loop runs,
//                             screenshots are still drawn
//   --automation              automation commands on standard input
//   --automation-socket PATH  automation commands on a Unix socket
//   --screenshot FILE         once the app has started and settled, write a
//                             PNG of the window to FILE and quit
//   --first-content-exit      when the first frame showing the app's first
//                             content has been painted (in a window: drawn
//                             and handed to the display; headless: rendered
//                             off screen), print "first-content <µs>" with the
//                             monotonic clock (CLOCK_MONOTONIC) and quit
//   --help
struct HostOptions {
    std::optional<std::string> settingsFile;
    std::optional<std::string> dataFolder;
    std::optional<Size> size;
    std::optional<double> scale;
    bool headless = false;
    bool automationOnStandardInput = false;
    std::optional<std::string> automationSocket;
    std::optional<std::string> screenshotFile;
    bool firstContentExit = false;
    bool help = false;

    // False with `error` set for an unknown option, a missing value or a bad one.
    static bool parse(int argc, const char* const* argv, HostOptions& options, std::string& error);
    static std::string usage(const std::string& program);
    // Device pixels per point for screenshots.
    double screenshotScale() const { return scale.value_or(2.0); }
};

} // namespace tk::host
