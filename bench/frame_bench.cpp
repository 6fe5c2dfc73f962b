// One scrolling frame of a channel page: the app launched in-process against
// the stand-in site (loopback), the first channel's list answered with 120
// articles and their covers loaded, a 375 × 667 point screen drawn at 2x.
// Each frame moves the list a few points (rows leave and are filled again),
// lays out and draws the whole window into a 750 × 1334 picture: the time of
// that is one sample. Network answers and timers run between frames, untimed.
//
//   frame_bench [--json] [--frames N] [--png PATH] [--cpu]
//
// --cpu times the thread's CPU time instead of the wall clock: on a busy
// machine it leaves out the time other processes took the core.
// --json prints {"row": "frame", "unit": "ms", "samples": [...]} on one line;
// otherwise min / median / p99 / max. --png writes the last frame drawn.
#include "app/AppDelegate.h"

#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "host/CairoHandles.h"
#include "host/Renderer.h"
#include "platform/HttpClient.h"
#include "site/Catalog.h"
#include "site/Site.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/Window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kArticles = 120;
constexpr double kStep = 9; // points per frame: a brisk fling

std::string scratchFolder()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "newsreader-frame-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}

// The channel's articles as the content API sends them, repeated to 120.
std::string listAnswer(const site::Site& site, const std::string& channel)
{
    std::vector<const site::Article*> pool;
    for (const auto& article : site.catalog().articles())
        if (article.channel == channel)
            pool.push_back(&article);
    if (pool.empty())
        for (const auto& article : site.catalog().articles())
            pool.push_back(&article);
    tk::Json data = tk::Json::array();
    for (int i = 0; i < kArticles; ++i) {
        tk::Json record = site::Catalog::articleRecord(*pool[static_cast<std::size_t>(i) % pool.size()], site.apiBase());
        record["ID"] = 100000 - i;
        if (record["Cover"].is_null())
            record["Cover"] = site.apiBase() + site::Catalog::coverPath(i % site::Catalog::kCoverPictures);
        data.push_back(record);
    }
    return tk::Json{{"data", data}, {"lastid", 100000 - kArticles + 1}}.dump();
}

bool settle(double realTimeout = 20)
{
    return tk::RunLoop::main().runUntil(
        [] { return HttpClient::shared().requestsInFlight() == 0 && !tk::RunLoop::main().hasPostedTasks(); },
        realTimeout);
}

void walk(tk::View& view, const std::function<void(tk::View&)>& visit)
{
    visit(view);
    for (const auto& sub : view.subviews())
        walk(*sub, visit);
}

// The channel page's list: the visible table with the tallest content.
tk::TableView* channelList(tk::Window& window)
{
    tk::TableView* best = nullptr;
    walk(window, [&](tk::View& v) {
        auto* table = dynamic_cast<tk::TableView*>(&v);
        if (!table || tk::host::Renderer::visibleRectInWindow(*table).isEmpty())
            return;
        if (!best || table->contentSize().height > best->contentSize().height)
            best = table;
    });
    return best;
}

// Milliseconds on the wall clock, or of this thread's CPU time.
double nowMs(bool cpu)
{
    timespec t{};
    clock_gettime(cpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    auto i = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1), p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char** argv)
{
    bool json = false;
    int frames = 600;
    std::string png;
    bool cpu = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--json"))
            json = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--cpu"))
            cpu = true;
        else if (!std::strcmp(argv[i], "--png") && i + 1 < argc)
            png = argv[++i];
    }

    const std::string folder = scratchFolder();
    tk::Paths::setDataFolder(folder);
    tk::Settings::load();
    tk::LogSink::setEcho(false);
    tk::RunLoop::main().useManualClock();
    tk::Screen::setSizeOverride(tk::Size{375, 667});
    tk::Screen::setScale(2);
    tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);

    site::Site site(site::SiteOptions::fromSettings(tk::Settings::shared(), true));
    std::string error;
    if (!site.start(&error)) {
        std::fprintf(stderr, "frame_bench: the stand-in site did not start: %s\n", error.c_str());
        return 1;
    }
    tk::Settings::shared().apiBase = site.apiBase();
    tk::Settings::shared().configBase = site.configBase();
    for (const auto& channel : site::Catalog::channels()) {
        site::Rule rule;
        rule.pathPrefix = "/open/article/list.json";
        rule.queryContains = "pagesize=9&ch=" + std::string(channel);
        rule.body = listAnswer(site, std::string(channel));
        site.addRule(site::ServerKind::Api, rule);
    }

    auto delegate = std::make_shared<AppDelegate>();
    tk::Application::shared().setDelegate(delegate);
    if (!tk::Application::shared().launch()) {
        std::fprintf(stderr, "frame_bench: the app did not launch\n");
        return 1;
    }
    tk::Window& window = *delegate->window();
    // Start-up requests, the automatic pull-down of the first channel, the covers.
    for (int i = 0; i < 8; ++i) {
        settle();
        tk::RunLoop::main().advance(0.5);
    }
    settle();
    tk::TableView* list = channelList(window);
    if (!list || list->contentSize().height < kArticles * 81) {
        std::fprintf(stderr, "frame_bench: no 120-article list on screen (content height %.0f)\n",
                     list ? list->contentSize().height : 0.0);
        return 1;
    }
    // Every cover once through the loader: scroll the whole list, then back.
    // The lowest offset, on a whole pixel as a list at rest sits.
    const double bottom = std::floor((list->contentSize().height - list->bounds().height()) * 2) / 2;
    for (double y = 0; y <= bottom; y += 300) {
        list->setContentOffset(tk::Point{0, y}, false);
        window.layoutIfNeeded();
        settle();
    }
    list->setContentOffset(tk::Point{0, 0}, false);
    window.layoutIfNeeded();
    settle();
    tk::RunLoop::main().advance(3); // tips, animations and timers done

    const tk::Size size = tk::Screen::size();
    const double scale = 2;
    tk::host::CairoSurfacePtr surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(size.width * scale), static_cast<int>(size.height * scale)));
    tk::host::Renderer renderer;
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(frames));
    double y = 0, direction = 1;
    for (int f = 0; f < frames; ++f) {
        y += direction * kStep;
        if (y > bottom || y < 0) {
            direction = -direction;
            y = std::clamp(y, 0.0, bottom);
        }
        // Between frames: answers of cover loads and animation steps, untimed.
        tk::RunLoop::main().advance(1.0 / 60);
        settle();

        // The frame: the list moves (rows come and go), layout, the whole window drawn.
        const double start = nowMs(cpu);
        list->setContentOffset(tk::Point{0, y}, false);
        window.layoutIfNeeded();
        tk::host::CairoPtr cr(cairo_create(surface.get()));
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        cairo_paint(cr.get());
        cairo_scale(cr.get(), scale, scale);
        renderer.draw(cr.get(), window);
        cr.reset();
        cairo_surface_flush(surface.get());
        samples.push_back(nowMs(cpu) - start);
    }
    if (!png.empty())
        cairo_surface_write_to_png(surface.get(), png.c_str());

    if (json) {
        tk::Json row{{"row", "frame"}, {"unit", "ms"}, {"samples", samples}};
        std::printf("%s\n", row.dump().c_str());
    } else {
        std::printf("frame: %zu frames, min %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms (%zu views drawn in the last)\n",
                    samples.size(), percentile(samples, 0), percentile(samples, 0.5), percentile(samples, 0.99),
                    percentile(samples, 1), renderer.viewsDrawn());
    }
    std::fflush(stdout);
    std::filesystem::remove_all(folder);
    std::_Exit(0); // skip tearing down the app and the site
}
