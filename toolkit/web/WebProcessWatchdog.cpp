/*
 * Finds the WebKit web processes below a given process by reading each numeric /proc entry's stat
 * file, walking parent ids up to that process, and reading each match's resident memory from
 * statm. watchWebProcesses starts a one-second GLib timeout running check, which sends SIGKILL to
 * each such process under this one that is past the hard limit. The file-scope running flag keeps
 * a single timer. check clears it and removes its source once liveEngines() is empty, so a later
 * call starts a new timer.
 */
#include "web/WebProcessWatchdog.h"

#include "foundation/Log.h"
#include "web/WebKitBackend.h"

#include <glib.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace tk::web {

namespace {

// The kernel cuts a process's name to 15 bytes.
constexpr std::string_view kWebProcessName = "WebKitWebProces";

struct Stat {
    pid_t parent = 0;
    std::string name;
};

// "pid (name) state ppid ...": the name may hold spaces and parentheses, so
// it ends at the last ')'.
bool readStat(const std::string& path, Stat& stat)
{
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The name runs from the first '(' to the last ')': for "12 (a) b) S 1" the name is "a) b",
    // the state 'S' and the parent 1.
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    stat.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    if (!(rest >> state >> parent))
        return false;
    stat.parent = static_cast<pid_t>(parent);
    return true;
}

std::uint64_t residentBytes(const std::string& procRoot, pid_t pid)
{
    std::ifstream in(procRoot + "/" + std::to_string(pid) + "/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(in >> size >> resident))
        return 0;
    // statm's second field counts pages: 2560 resident pages of 4096 bytes give 10 MB. An
    // unreadable file gives 0, which never passes the limit.
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

bool running = false;

gboolean check(gpointer)
{
    if (liveEngines().empty()) {
        running = false;
        return G_SOURCE_REMOVE;
    }
    // Shifting by 20 turns megabytes into bytes: 1024 MB is 1073741824 bytes.
    constexpr std::uint64_t limit = std::uint64_t(webProcessHardLimitMB) << 20;
    for (const ProcessMemory& process : webProcessesUnder(getpid())) {
        if (process.residentBytes <= limit)
            continue;
        log("web process " + std::to_string(process.pid) + " holds " + std::to_string(process.residentBytes >> 20) +
            " MB, past " + std::to_string(webProcessHardLimitMB) + " MB: killed");
        kill(process.pid, SIGKILL);
    }
    return G_SOURCE_CONTINUE;
}

} // namespace

std::vector<ProcessMemory> webProcessesUnder(pid_t ancestor, const std::string& procRoot)
{
    std::map<pid_t, Stat> processes;
    if (DIR* dir = opendir(procRoot.c_str())) {
        while (dirent* entry = readdir(dir)) {
            char* end = nullptr;
            long pid = std::strtol(entry->d_name, &end, 10);
            // The end check skips entries like "self" and any name with trailing non-digits.
            if (pid <= 0 || *end != '\0')
                continue;
            Stat stat;
            if (readStat(procRoot + "/" + entry->d_name + "/stat", stat))
                processes.emplace(static_cast<pid_t>(pid), std::move(stat));
        }
        closedir(dir);
    }
    std::vector<ProcessMemory> found;
    for (const auto& [pid, stat] : processes) {
        if (stat.name != kWebProcessName)
            continue;
        // Up the parents, at most as many steps as there are processes.
        bool under = false;
        pid_t up = stat.parent;
        // Only parents are checked, not the process itself. A parent missing from the map ends the
        // walk, and the step bound ends a walk caught in a parent cycle.
        for (std::size_t steps = 0; up > 0 && steps < processes.size() && !under; ++steps) {
            if (up == ancestor)
                under = true;
            auto it = processes.find(up);
            up = it == processes.end() ? 0 : it->second.parent;
        }
        if (under)
            found.push_back({pid, residentBytes(procRoot, pid)});
    }
    return found;
}

void watchWebProcesses()
{
    if (running)
        return;
    running = true;
    g_timeout_add_seconds(1, check, nullptr);
}

} // namespace tk::web
