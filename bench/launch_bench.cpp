// Launch time of the real newsreader binary against a running site: from
// the moment the program is started until its first frame with content has
// been painted (the app's --first-content-exit), side by side with the floor
// of a trivial GTK 4 window (gtk_window_floor) in the same runs.
//
//   launch_bench --settings FILE [--runs N] [--work DIR] [--json]
//
// FILE is the app's settings with the site's addresses (bench/run starts the
// site and writes it). Rows, each sample one run in ms:
//   launch_window        a window (needs DISPLAY), warm data folder
//   launch_window_floor  the trivial GTK 4 window, in turn with the app
//   launch_headless      --headless, no display, warm data folder
//   launch_fresh         --headless with an empty data folder
//   launch_fresh_extra   each fresh run minus the warm headless run next to it
// Without --json a line per row with min / median / max.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "BenchStats.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long monotonicMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The environment of this process, without DISPLAY and WAYLAND_DISPLAY when
// `display` is false.
std::vector<std::string> environment(bool display)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!display && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0))
            continue;
        env.push_back(entry);
    }
    return env;
}

// Starts `argv` with `actions` and the environment of `display`; the
// process id, or an errno value.
int spawn(const std::vector<std::string>& argv, bool display, const posix_spawn_file_actions_t* actions, pid_t& pid)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings = environment(display);
    std::vector<char*> env;
    for (auto& e : envStrings)
        env.push_back(e.data());
    env.push_back(nullptr);
    return posix_spawn(&pid, args[0], actions, nullptr, args.data(), env.data());
}

// Starts `argv` and reads its standard output until a line
// "first-content <µs>"; returns milliseconds from just before the start to
// that moment. The program is then left to quit (killed after 10 s).
std::optional<double> timeToFirstContent(const std::vector<std::string>& argv, bool display, std::string& error)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDERR_FILENO);

    pid_t pid = 0;
    const long long started = monotonicMicroseconds();
    int rc = spawn(argv, display, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(devnull);
    if (rc != 0) {
        close(out[0]);
        error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return std::nullopt;
    }

    std::string text;
    std::optional<long long> stamp;
    const long long deadline = started + 30 * 1000000LL;
    while (!stamp && monotonicMicroseconds() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[512];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        std::size_t at = text.find("first-content ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            stamp = std::atoll(text.c_str() + at + std::strlen("first-content "));
    }
    close(out[0]);

    int status = 0;
    bool exited = false;
    for (int i = 0; i < 1000 && !exited; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            exited = true;
        else
            usleep(10000);
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (!stamp) {
        error = argv[0] + " printed no first-content line within 30 s";
        return std::nullopt;
    }
    return static_cast<double>(*stamp - started) / 1000.0;
}

// Runs a program to its end; true on exit status 0.
bool runToEnd(const std::vector<std::string>& argv, bool display)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = spawn(argv, display, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string settings;
    std::string work;
    int runs = 7;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--settings" && i + 1 < argc)
            settings = argv[++i];
        else if (arg == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--json")
            json = true;
        else {
            std::fprintf(stderr, "usage: %s --settings FILE [--runs N] [--work DIR] [--json]\n", argv[0]);
            return 2;
        }
    }
    if (settings.empty()) {
        std::fprintf(stderr, "launch_bench: --settings FILE (the app's settings with a running site's addresses; "
                             "bench/run starts the site and passes them)\n");
        return 2;
    }
    const bool ownWork = work.empty();
    if (ownWork)
        work = (fs::temp_directory_path() / ("launch-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(work);

    const std::string bin = NEWSREADER_BINARY_DIR;
    const std::string app = bin + "/src/newsreader";
    const std::string floor = bin + "/bench/gtk_window_floor";
    const std::string warm = work + "/warm";
    const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");

    // A warm data folder: one start that settles (the first pull-down
    // included) stores every list the first page shows.
    fs::remove_all(warm);
    if (!runToEnd({app, "--headless", "--settings", settings, "--data", warm, "--screenshot", work + "/warm.png"},
                  false)) {
        std::fprintf(stderr, "launch_bench: the app did not start and settle against the site\n");
        return 1;
    }

    std::map<std::string, std::vector<double>> rows;
    std::string error;
    auto sample = [&](const std::string& row, const std::vector<std::string>& command, bool withDisplay) {
        auto ms = timeToFirstContent(command, withDisplay, error);
        if (!ms) {
            std::fprintf(stderr, "launch_bench: %s: %s\n", row.c_str(), error.c_str());
            return std::optional<double>();
        }
        rows[row].push_back(*ms);
        return ms;
    };
    // One warm-up of each kind (page cache, fonts), not counted.
    if (display) {
        timeToFirstContent({floor}, true, error);
        timeToFirstContent({app, "--settings", settings, "--data", warm, "--first-content-exit"}, true, error);
    }
    timeToFirstContent({app, "--headless", "--settings", settings, "--data", warm, "--first-content-exit"}, false,
                       error);

    for (int run = 0; run < runs; ++run) {
        if (display) {
            sample("launch_window_floor", {floor}, true);
            sample("launch_window", {app, "--settings", settings, "--data", warm, "--first-content-exit"}, true);
        }
        auto warmRun = sample("launch_headless",
                              {app, "--headless", "--settings", settings, "--data", warm, "--first-content-exit"},
                              false);
        const std::string fresh = work + "/fresh-" + std::to_string(run);
        fs::remove_all(fresh);
        auto freshRun = sample("launch_fresh",
                               {app, "--headless", "--settings", settings, "--data", fresh, "--first-content-exit"},
                               false);
        fs::remove_all(fresh);
        if (warmRun && freshRun)
            rows["launch_fresh_extra"].push_back(*freshRun - *warmRun);
    }

    for (const char* row :
         {"launch_window", "launch_window_floor", "launch_headless", "launch_fresh", "launch_fresh_extra"}) {
        auto it = rows.find(row);
        if (it == rows.end())
            continue;
        if (json) {
            std::string samples;
            for (double v : it->second)
                samples += (samples.empty() ? "" : ", ") + std::to_string(v);
            std::printf("{\"row\": \"%s\", \"unit\": \"ms\", \"samples\": [%s]}\n", row, samples.c_str());
        } else {
            auto v = it->second;
            std::printf("%-22s min %8.1f  median %8.1f  max %8.1f ms  (%zu runs)\n", row,
                        *std::min_element(v.begin(), v.end()), median(v), *std::max_element(v.begin(), v.end()),
                        v.size());
        }
    }
    if (ownWork)
        fs::remove_all(work);
    return 0;
}
