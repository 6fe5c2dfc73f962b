#pragma once

#include <string>
#include <vector>

namespace tk {

// The app's log: each line goes to standard error and into a memory sink that
// tests read. Never give it secrets.
//
// Safe from any thread, and usable for the whole life of the process: the sink
// is never destroyed, so a worker that logs while exit handlers run (the
// favourites writer finishing its queue) still finds it. Lines from two
// threads never interleave within a line.
void log(const std::string& line);

struct LogSink {
    static std::vector<std::string> lines();
    static void clear();
    static bool contains(const std::string& line);
    // Stops echoing to standard error (a noisy test).
    static void setEcho(bool echo);
};

} // namespace tk
