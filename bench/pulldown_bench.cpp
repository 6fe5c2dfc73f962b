// The cost of a pull-down on the hot channel against a running site: the
// page's three requests (configuration, article list, tag), their answers
// handled (lists parsed, table reloaded and laid out, lists stored), side by
// side with curl fetching the same three URLs in the same run.
//
//   pulldown_bench --settings FILE [--pulls N] [--label NAME] [--json]
//
// FILE is the app's settings with the site's addresses (bench/run writes it,
// for the site on loopback and for the site behind a slow proxy). With
// --label every row's name starts with NAME and "_".
// Rows, each sample one pull-down in ms:
//   pulldown        the main thread's own work from the pull-down until its
//                   answers are handled and the table laid out (time not
//                   spent waiting in the loop's poll)
//   pulldown_wall   the same span in real time, waits included
//   pulldown_store  the user-defaults store's part of it: the same three
//                   writes of changed lists, timed on their own
//   pulldown_curl   curl's transfer of the same three URLs (the sum of its
//                   per-transfer time_total, one connection per host)
//   pulldown_curl_warm  the slowest of the same three transfers made again
//                   by that curl, on the connections it kept alive: what a
//                   pull-down whose three requests go out at once on open
//                   connections takes at best
#include "BenchStats.h"
#include "foundation/Json.h"
#include "foundation/Paths.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "news/CachedList.h"
#include "news/PageDetailController.h"
#include "platform/HttpClient.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/Window.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

gint64 pollMicroseconds = 0;
GPollFunc systemPoll = nullptr;

int timedPoll(GPollFD* fds, guint count, int timeout)
{
    const gint64 start = g_get_monotonic_time();
    int result = systemPoll(fds, count, timeout);
    pollMicroseconds += g_get_monotonic_time() - start;
    return result;
}

bool settle(double seconds = 10)
{
    return tk::RunLoop::main().runUntil(
        [] { return HttpClient::shared().requestsInFlight() == 0 && !tk::RunLoop::main().hasPostedTasks(); }, seconds);
}

struct CurlTimes {
    double cold = 0; // the three transfers, in ms, connections opened on the way
    double warm = 0; // the slowest of the three again, each on a kept-alive connection
};

// curl's own measure of the three transfers, made twice in one run.
std::optional<CurlTimes> curlTransfer(const std::vector<std::string>& urls)
{
    std::string command = "curl -s";
    for (int round = 0; round < 2; ++round)
        for (const auto& url : urls)
            command += " -o /dev/null -w '%{time_total} %{num_connects}\\n' '" + url + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    CurlTimes times;
    std::size_t transfers = 0;
    bool reused = true;
    char line[128];
    while (std::fgets(line, sizeof line, pipe)) {
        double seconds = 0;
        int connects = 0;
        if (std::sscanf(line, "%lf %d", &seconds, &connects) != 2)
            continue;
        if (transfers < urls.size()) {
            times.cold += seconds * 1000.0;
        } else {
            times.warm = std::max(times.warm, seconds * 1000.0);
            reused = reused && connects == 0;
        }
        ++transfers;
    }
    if (pclose(pipe) != 0 || transfers != 2 * urls.size())
        return std::nullopt;
    if (!reused) {
        std::fprintf(stderr, "pulldown_bench: curl opened a connection in its second round\n");
        return std::nullopt;
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    std::string settings;
    int pulls = 30;
    std::string label;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--settings" && i + 1 < argc)
            settings = argv[++i];
        else if (arg == "--pulls" && i + 1 < argc)
            pulls = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--label" && i + 1 < argc)
            label = std::string(argv[++i]) + "_";
        else if (arg == "--json")
            json = true;
        else {
            std::fprintf(stderr, "usage: %s --settings FILE [--pulls N] [--label NAME] [--json]\n", argv[0]);
            return 2;
        }
    }
    if (settings.empty() || !tk::Settings::load(settings)) {
        std::fprintf(stderr, "pulldown_bench: --settings FILE (the app's settings with a running site's addresses; "
                             "bench/run starts the site and passes them)\n");
        return 2;
    }
    const fs::path folder = fs::temp_directory_path() / ("pulldown-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    tk::Paths::setDataFolder(folder.string());
    tk::Screen::setSizeOverride(tk::Size{375, 667});
    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);

    GMainContext* context = tk::RunLoop::main().context();
    systemPoll = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, &timedPoll);

    std::map<std::string, std::vector<double>> rows;
    {
        auto window = std::make_shared<tk::Window>();
        auto page = std::make_shared<PageDetailController>();
        page->setMark(0);
        auto navigation = std::make_shared<tk::NavigationController>(page);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The page's start and its automatic pull-down, half a second later.
        settle();
        tk::RunLoop::main().runUntil([] { return false; }, 0.7);
        settle();
        window->layoutIfNeeded();
        if (page->articleIDs().empty()) {
            std::fprintf(stderr, "pulldown_bench: the page got no articles from the site\n");
            return 1;
        }

        const tk::Settings& s = tk::Settings::shared();
        const std::vector<std::string> urls = {s.configBase + "/open/qm.newsapp.data.config.json",
                                               s.apiBase + "/open/article/tag/list.json?&pagesize=1",
                                               s.apiBase + "/open/article/list.json?pagesize=9&ch=hot"};
        tk::UserDefaults& store = tk::UserDefaults::standard();
        // The first round of pages (ten pull-downs, then the newest again)
        // fetches and caches every cover; the counted pull-downs then measure
        // the lists alone, as a page already seen does.
        const int warmUp = 11;
        for (int pull = 0; pull < pulls + warmUp; ++pull) {
            const bool counted = pull >= warmUp;
            // The stored lists before the pull-down (another page's).
            auto list = CachedList::read(store, "list_hot", 6, 4);
            auto tags = CachedList::read(store, "tags_hot", 4, std::nullopt);
            auto banner = CachedList::read(store, "scrr_hot", 6, 0);

            // A pull-down is refused while the tip shows.
            page->tipLabel()->setHidden(true);
            const int before = page->pullCount();
            pollMicroseconds = 0;
            const gint64 start = g_get_monotonic_time();
            page->headerRefresh();
            settle();
            window->layoutIfNeeded();
            const gint64 end = g_get_monotonic_time();
            if (page->pullCount() == before || page->articleIDs().empty()) {
                std::fprintf(stderr, "pulldown_bench: a pull-down was not taken or not answered\n");
                return 1;
            }
            if (!counted)
                continue;
            rows["pulldown"].push_back(static_cast<double>(end - start - pollMicroseconds) / 1000.0);
            rows["pulldown_wall"].push_back(static_cast<double>(end - start) / 1000.0);

            // The store's part: the same three writes of changed lists (the
            // ones from before), then the pull-down's own put back untimed.
            auto nowList = CachedList::read(store, "list_hot", 6, 4);
            auto nowTags = CachedList::read(store, "tags_hot", 4, std::nullopt);
            auto nowBanner = CachedList::read(store, "scrr_hot", 6, 0);
            const gint64 storeStart = g_get_monotonic_time();
            if (list)
                CachedList::write(store, "list_hot", *list, 4);
            if (tags)
                CachedList::write(store, "tags_hot", *tags, std::nullopt);
            if (banner)
                CachedList::write(store, "scrr_hot", *banner, 0);
            rows["pulldown_store"].push_back(static_cast<double>(g_get_monotonic_time() - storeStart) / 1000.0);
            if (nowList)
                CachedList::write(store, "list_hot", *nowList, 4);
            if (nowTags)
                CachedList::write(store, "tags_hot", *nowTags, std::nullopt);
            if (nowBanner)
                CachedList::write(store, "scrr_hot", *nowBanner, 0);

            if (auto curl = curlTransfer(urls)) {
                rows["pulldown_curl"].push_back(curl->cold);
                rows["pulldown_curl_warm"].push_back(curl->warm);
            }
        }
        window->setRootViewController(nullptr);
        settle();
    }
    g_main_context_set_poll_func(context, systemPoll);

    for (const char* row : {"pulldown", "pulldown_wall", "pulldown_store", "pulldown_curl", "pulldown_curl_warm"}) {
        auto it = rows.find(row);
        if (it == rows.end())
            continue;
        const std::string name = label + row;
        if (json) {
            std::string samples;
            for (double v : it->second)
                samples += (samples.empty() ? "" : ", ") + std::to_string(v);
            std::printf("{\"row\": \"%s\", \"unit\": \"ms\", \"samples\": [%s]}\n", name.c_str(), samples.c_str());
        } else {
            const auto& v = it->second;
            std::printf("%-24s min %7.2f  median %7.2f  max %7.2f ms  (%zu)\n", name.c_str(),
                        *std::min_element(v.begin(), v.end()), median(v), *std::max_element(v.begin(), v.end()),
                        v.size());
        }
    }
    fs::remove_all(folder);
    return 0;
}
