// Main-thread cost of the app's storage: starring an article with N
// favourites saved, what a channel page's appear asks of the favourites store,
// and user-defaults writes (a stored list and its synchronize, as the channel
// pages do) while another process writes and syncs the same disk.
//
//   storage_bench [--json] [--folder DIR] [--cold]
//
// With --json each row is one line: {"row": ..., "unit": "ms", "samples": [...]};
// without it, a short summary per row. DIR (default: a new folder under the
// system's temporary folder) must be on the disk to be measured. With --cold,
// 64 MB are touched before each star, so that every N starts with caches as
// cold as after the writer has serialized 10000 favourites (the main thread's
// work for a star is the same for every N; what differs without --cold is how
// much of the processor's cache the previous write left it).
#include "foundation/Json.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "news/CachedList.h"
#include "store/CacheManager.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool json = false;
bool cold = false;

void evictCaches()
{
    static std::vector<char> junk(64 << 20);
    for (std::size_t i = 0; i < junk.size(); i += 64)
        ++junk[i];
}

void report(const std::string& row, const std::vector<double>& samples)
{
    if (json) {
        std::string line = "{\"row\": \"" + row + "\", \"unit\": \"ms\", \"samples\": [";
        for (std::size_t i = 0; i < samples.size(); ++i) {
            char number[32];
            std::snprintf(number, sizeof number, "%s%.6f", i ? ", " : "", samples[i]);
            line += number;
        }
        std::printf("%s]}\n", line.c_str());
    } else {
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))]; };
        std::printf("%-24s n=%-5zu min %.4f  median %.4f  p99 %.4f  max %.4f ms\n", row.c_str(), sorted.size(),
                    sorted.front(), at(0.5), at(0.99), sorted.back());
    }
    std::fflush(stdout);
}

tk::Json favourite(int id)
{
    return tk::Json::array({"第" + std::to_string(id) + "条新闻的标题，长短与真实标题相仿",
                            "摘要：一段与真实摘要长短相仿的文字，用来撑起条目的大小。", std::to_string(id % 300),
                            "http://127.0.0.1/pic/" + std::to_string(id) + ".jpg", "shipin", std::to_string(id)});
}

// A data folder whose Cache.plist holds `count` favourites and a short read list.
void prepareFolder(const std::string& folder, int count)
{
    tk::Paths::setDataFolder(folder);
    std::filesystem::create_directories(tk::Paths::documents());
    tk::Json list = tk::Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(favourite(i));
    tk::Json readList = tk::Json::array();
    for (int i = 0; i < 20; ++i)
        readList.push_back(std::to_string(i));
    if (!tk::PropertyList::writeDictionary(tk::Paths::documents() + "/Cache.plist",
                                           tk::Json{{"collect", list}, {"showList", readList}}))
        std::abort();
}

void starRows(const std::string& root)
{
    for (int n : {10, 100, 1000, 10000}) {
        prepareFolder(root + "/star-" + std::to_string(n), n);
        auto& store = CacheManager::sharedManager(); // opens the folder: the one read of the file
        std::vector<double> samples;
        for (int i = 0; i < 200; ++i) {
            const tk::Json entry = favourite(1'000'000 + i);
            bool done = false;
            if (cold)
                evictCaches();
            auto start = Clock::now();
            store.saveCollectData(entry, [&](bool) { done = true; });
            double ms = msSince(start);
            store.waitForWrites(); // the writer's time is not the main thread's
            start = Clock::now();
            while (!done)
                tk::RunLoop::main().runUntilIdle(); // the outcome's delivery is
            ms += msSince(start);
            samples.push_back(ms);
            store.delCacheByName("collect", entry); // back to N
            store.waitForWrites();
            tk::RunLoop::main().runUntilIdle();
        }
        report("star_" + std::to_string(n), samples);
    }
}

void appearRows(const std::string& root)
{
    for (int n : {1000, 10000}) {
        prepareFolder(root + "/appear-" + std::to_string(n), n);
        auto& store = CacheManager::sharedManager();
        store.getCacheByName("showList"); // the first page's appear opens the store
        std::vector<double> samples;
        for (int i = 0; i < 200; ++i) {
            const auto start = Clock::now();
            const tk::Json readList = store.getCacheByName("showList");
            samples.push_back(msSince(start));
            if (readList.size() != 20)
                std::abort();
        }
        report("appear_" + std::to_string(n), samples);
    }
}

// Another process that keeps writing 4 MB and syncing it, in `folder`.
pid_t startDiskLoad(const std::string& folder)
{
    const std::string script = "while :; do dd if=/dev/zero of='" + folder
                               + "/load.bin' bs=1M count=4 conv=fsync status=none; done";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP); // its own group: the shell and its dd
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? pid : -1;
}

void defaultsRow(const std::string& root)
{
    const std::string folder = root + "/defaults";
    std::filesystem::create_directories(folder);
    tk::UserDefaults store(folder + "/defaults.sqlite");
    // A channel's stored list: six columns of 20 rows.
    tk::Json columns = tk::Json::array();
    for (int c = 0; c < 6; ++c) {
        tk::Json column = tk::Json::array();
        for (int r = 0; r < 20; ++r)
            column.push_back(favourite(r)[static_cast<std::size_t>(c)]);
        columns.push_back(column);
    }
    const pid_t load = startDiskLoad(folder);
    usleep(300'000); // let the load get going
    std::vector<double> samples;
    for (int i = 0; i < 2000; ++i) {
        columns[0][0] = std::to_string(i); // every write differs
        const auto start = Clock::now();
        CachedList::write(store, "list_" + std::to_string(i % 8), columns, 4);
        samples.push_back(msSince(start));
    }
    if (load > 0) {
        ::kill(-load, SIGTERM); // the group of the shell started above
        ::waitpid(load, nullptr, 0);
    }
    report("defaults_write_loaded", samples);
}

} // namespace

int main(int argc, char** argv)
{
    std::string root;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (std::strcmp(argv[i], "--cold") == 0)
            cold = true;
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            root = argv[++i];
    }
    if (root.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "storage-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            return 1;
        root = tmpl;
    }
    std::filesystem::create_directories(root);
    defaultsRow(root);
    starRows(root);
    appearRows(root);
    CacheManager::sharedManager().waitForWrites();
    std::filesystem::remove_all(root);
    return 0;
}
