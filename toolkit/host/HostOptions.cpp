/*
 * Turns the host's argv into HostOptions, checking each value as it is read, and builds the usage
 * text. Parsing stops at the first bad argument with a message in error; the options read before
 * it stay in options, but the caller gets false.
 */
#include "host/HostOptions.h"

#include <charconv>
#include <cmath>

namespace tk::host {

namespace {

// Accepts only a whole string that reads as a finite number above zero: "375" gives 375, while
// "0", "-2", "12px" and "inf" give nullopt. from_chars skips no leading spaces and accepts no
// leading +.
std::optional<double> positive(std::string_view text)
{
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

bool HostOptions::parse(int argc, const char* const* argv, HostOptions& options, std::string& error)
{
    // Starts from defaults, so nothing from an earlier parse survives; i starts at 1 to skip the
    // program name, and a repeated option keeps its last value.
    options = HostOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the value and steps past it; a missing or empty next argument
        // is an error.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--settings") {
            if (!value(v))
                return false;
            options.settingsFile = v;
        } else if (arg == "--data") {
            if (!value(v))
                return false;
            options.dataFolder = v;
        } else if (arg == "--size") {
            if (!value(v))
                return false;
            // Splits at the first x: "375x667" gives 375 by 667, while "375x" and "1x2x3" fail
            // because the height part is empty or not a number.
            auto x = v.find('x');
            auto w = x == std::string::npos ? std::nullopt : positive(std::string_view(v).substr(0, x));
            auto h = x == std::string::npos ? std::nullopt : positive(std::string_view(v).substr(x + 1));
            // Each side is capped at 10000 points.
            if (!w || !h || *w > 10000 || *h > 10000) {
                error = "--size takes WIDTHxHEIGHT in points, e.g. 375x667, not " + v;
                return false;
            }
            options.size = Size{*w, *h};
        } else if (arg == "--scale") {
            if (!value(v))
                return false;
            auto s = positive(v);
            // Values above 4 are refused.
            if (!s || *s > 4) {
                error = "--scale takes a number from 1 to 4, not " + v;
                return false;
            }
            options.scale = *s;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--automation") {
            options.automationOnStandardInput = true;
        } else if (arg == "--automation-socket") {
            if (!value(v))
                return false;
            options.automationSocket = v;
        } else if (arg == "--screenshot") {
            if (!value(v))
                return false;
            options.screenshotFile = v;
        } else if (arg == "--first-content-exit") {
            options.firstContentExit = true;
        } else if (arg == "--help" || arg == "-h") {
            // Only sets the flag; the remaining arguments are still checked.
            options.help = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

// Inserts the program name into one fixed text that lists each option with its value and default.
std::string HostOptions::usage(const std::string& program)
{
    return "usage: " + program +
           " [options]\n"
           "  --settings FILE           settings file (default: $NEWSREADER_SETTINGS or config/settings.json)\n"
           "  --data DIR                the app's data folder\n"
           "  --size WxH                screen size in points (default: the settings' screenWidth x screenHeight)\n"
           "  --scale N                 device pixels per point, 1 to 4 (screenshots; the window's scale)\n"
           "  --headless                no window; needs no display (screenshots then show the app's own\n"
           "                            views only: a web page is left out, what lies behind it shows)\n"
           "  --automation              read automation commands from standard input\n"
           "  --automation-socket PATH  accept automation commands on a Unix socket\n"
           "  --screenshot FILE         write a PNG of the window once the app has settled, then quit; in a\n"
           "                            window it shows what the window shows, web pages included\n"
           "  --first-content-exit      print the monotonic time (us) at which the first frame with the app's\n"
           "                            content was painted, then quit (for launch timing)\n"
           "  --help                    this text\n";
}

} // namespace tk::host
