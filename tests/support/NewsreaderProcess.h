#pragma once

#include "foundation/Json.h"

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {

// The newsreader binary driven over its automation on standard input: one
// command line in, one JSON reply line out. Terminated, at the latest, when
// the object goes.
class NewsreaderProcess {
public:
    NewsreaderProcess() = default;
    ~NewsreaderProcess();
    NewsreaderProcess(const NewsreaderProcess&) = delete;
    NewsreaderProcess& operator=(const NewsreaderProcess&) = delete;

    // Starts build/src/newsreader with --automation and `args`; its standard
    // error goes to `logFile`.
    bool start(const std::vector<std::string>& args, const std::string& logFile, std::string& error);

    // Sends one command and waits up to `timeout` real seconds for its reply;
    // null when none came (the app exited or hung).
    tk::Json command(const std::string& line, double timeout = 60);
    // The view tree of a "dump", or null.
    tk::Json dump();
    // Waits until the app is idle and its view tree passes `check`, asking
    // again every 0.1 s until `timeout` real seconds have passed. Returns the
    // last tree seen; `met` tells whether it passed.
    tk::Json waitForTree(const std::function<bool(const tk::Json& tree)>& check, double timeout, bool& met);

    // "terminate", then waits for the exit; the exit status, or -1 when the
    // process had to be killed or had already gone.
    int finish();
    // Sends `lines` and closes the app's input at once, without waiting for
    // replies (so the app reads the end of its input while those commands
    // still run), then waits for the exit as finish() does.
    int finishWithInput(const std::string& lines);
    std::string log() const;
    // The shared libraries mapped into the running app (from /proc/PID/maps),
    // as their file names; empty when it is not running.
    std::vector<std::string> mappedLibraries() const;

private:
    int closeInputAndWait();

    std::unique_ptr<GSubprocess, decltype(&g_object_unref)> process_{nullptr, &g_object_unref};
    std::unique_ptr<GDataInputStream, decltype(&g_object_unref)> replies_{nullptr, &g_object_unref};
    std::string logFile_;
    bool exited_ = false;
};

} // namespace test
