#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tk::web {

// WebKit measures a web process's memory on that process's main thread, so
// a page script that allocates without ever yielding is never measured and
// grows until the system runs out. The watchdog measures from outside: once
// a second, while any web view is alive, it finds this process's web
// processes (descendants named WebKitWebProcess, the sandbox's own processes
// between them and us allowed) and kills with SIGKILL each one whose
// resident memory is past webProcessHardLimitMB. Its web views then report
// a crashed process, as for any other death.
inline constexpr unsigned webProcessHardLimitMB = 1024;

// Starts the once-a-second check if it is not running; it stops by itself
// when no engine is left. Main thread only.
void watchWebProcesses();

struct ProcessMemory {
    pid_t pid = 0;
    std::uint64_t residentBytes = 0;
};

// The web processes under `ancestor` now, read from `procRoot` (/proc).
std::vector<ProcessMemory> webProcessesUnder(pid_t ancestor, const std::string& procRoot = "/proc");

} // namespace tk::web
