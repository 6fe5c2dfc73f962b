// The newsreader binary against the stand-in site, driven as a person would
// through its automation: the home screen's first list, a pull-down, a
// channel switch, the side drawer, and the error view with the site down.
// Screenshots go to the test's data folder, or to $NEWSREADER_E2E_SCREENSHOTS
// when set (to look at them after the run).
#include "foundation/Json.h"
#include "foundation/Settings.h"
#include "support/HttpProbe.h"
#include "support/NewsreaderProcess.h"
#include "support/SiteProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using tk::Json;

constexpr double W = 375;
constexpr double H = 667;
constexpr double timeout = 30;

const std::vector<std::string> channelTitles = {"头条", "新闻", "业界", "八卦", "视频", "评测"};
const std::string tipText = "成功为您推荐9条内容";
const std::string errorText = "出错了!  点击页面刷新!";

// --- The view tree of a dump ---

std::vector<const Json*> findAll(const Json& node, const std::function<bool(const Json&)>& match)
{
    std::vector<const Json*> found;
    std::function<void(const Json&)> walk = [&](const Json& n) {
        if (match(n))
            found.push_back(&n);
        if (n.contains("subviews"))
            for (const auto& s : n["subviews"])
                walk(s);
    };
    walk(node);
    return found;
}

std::vector<const Json*> ofClass(const Json& node, const std::string& name)
{
    return findAll(node, [&](const Json& n) { return n.value("class", "") == name; });
}

bool hidden(const Json& n)
{
    return n.value("hidden", false);
}

std::string text(const Json& n)
{
    return n.value("text", "");
}

std::array<double, 4> windowFrame(const Json& n)
{
    const Json& f = n["windowFrame"];
    return {f[0].get<double>(), f[1].get<double>(), f[2].get<double>(), f[3].get<double>()};
}

std::array<double, 4> frame(const Json& n)
{
    const Json& f = n["frame"];
    return {f[0].get<double>(), f[1].get<double>(), f[2].get<double>(), f[3].get<double>()};
}

#define EXPECT_RECT(actual, x, y, w, h)                                                                                \
    do {                                                                                                               \
        auto r_ = (actual);                                                                                            \
        EXPECT_NEAR(r_[0], (x), 0.01);                                                                                 \
        EXPECT_NEAR(r_[1], (y), 0.01);                                                                                 \
        EXPECT_NEAR(r_[2], (w), 0.01);                                                                                 \
        EXPECT_NEAR(r_[3], (h), 0.01);                                                                                 \
    } while (0)

// The label that shows exactly `wanted` and is not hidden, or null.
const Json* labelShowing(const Json& tree, const std::string& wanted)
{
    auto labels = findAll(tree, [&](const Json& n) { return n.value("class", "") == "Label" && text(n) == wanted; });
    for (const Json* l : labels)
        if (!hidden(*l))
            return l;
    return nullptr;
}

// A dump leaves a zero offset out.
double contentOffsetY(const Json& scrollView)
{
    return scrollView.contains("contentOffset") ? scrollView["contentOffset"][1].get<double>() : 0;
}

// The banner's caption: the label on the carousel.
const Json* bannerCaption(const Json& tree)
{
    for (const Json* carousel : ofClass(tree, "PXscrollRoundView"))
        for (const auto& sub : (*carousel)["subviews"])
            if (sub.value("class", "") == "Label" && !hidden(sub))
                return &sub;
    return nullptr;
}

// The channel page's list. Once the app is idle the page view holds one page.
// The channel page's list: the one table that is not the drawer's settings table.
const Json* pageTable(const Json& tree)
{
    std::vector<const Json*> lists;
    for (const Json* table : ofClass(tree, "TableView"))
        if (ofClass(*table, "SettingCell").empty())
            lists.push_back(table);
    return lists.size() == 1 ? lists[0] : nullptr;
}

struct ArticleRow {
    std::string title;
    std::string comments;
    std::array<double, 4> frame{};        // the row, in the window
    std::array<double, 4> commentFrame{}; // the comment label, in the row
    std::string badge;                    // the badge's image, if any
};

// The article rows the list has made, top to bottom.
std::vector<ArticleRow> articleRows(const Json& table)
{
    std::vector<ArticleRow> rows;
    for (const Json* cell : ofClass(table, "NewsCell")) {
        ArticleRow row;
        row.frame = windowFrame(*cell);
        for (const auto& sub : (*cell)["subviews"]) {
            if (sub.value("class", "") == "Label") {
                row.comments = text(sub);
                row.commentFrame = frame(sub);
            }
        }
        // The title and the cover (holding the badge) are in the content view.
        if (auto titles = ofClass((*cell)["subviews"][0], "Label"); !titles.empty())
            row.title = text(*titles[0]);
        for (const Json* image : ofClass(*cell, "ImageView"))
            if (frame(*image) == std::array<double, 4>{-2, 44, 26, 15})
                row.badge = image->value("image", "");
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.frame[1] < b.frame[1]; });
    return rows;
}

// The list shows the first articles of `articles`, in order, from the top.
bool showsArticles(const Json& tree, const Json& articles)
{
    const Json* table = pageTable(tree);
    if (!table || !articles.is_array())
        return false;
    auto rows = articleRows(*table);
    if (rows.size() < 4 || rows.size() > articles.size())
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].title != articles[i].value("Title", ""))
            return false;
    return true;
}

// The channel buttons in the bar, by tag 100..105.
std::vector<const Json*> channelButtons(const Json& tree)
{
    std::vector<const Json*> buttons(channelTitles.size(), nullptr);
    for (const Json* b : ofClass(tree, "Button")) {
        int tag = static_cast<int>(b->value("tag", 0.0));
        if (tag >= 100 && tag < 100 + static_cast<int>(buttons.size()))
            buttons[static_cast<std::size_t>(tag - 100)] = b;
    }
    return buttons;
}

// The white underlines on show in the channel bar (2 points high).
std::vector<const Json*> underlines(const Json& tree)
{
    std::vector<const Json*> shown;
    for (const Json* bar : ofClass(tree, "ScrollView"))
        if (windowFrame(*bar)[1] == 64)
            for (const auto& sub : (*bar)["subviews"])
                if (sub.value("class", "") == "View" && frame(sub)[3] == 2 && !hidden(sub))
                    shown.push_back(&sub);
    return shown;
}

// --- Screenshots ---

std::string screenshotFolder()
{
    if (const char* keep = std::getenv("NEWSREADER_E2E_SCREENSHOTS"); keep && *keep) {
        std::filesystem::create_directories(keep);
        return keep;
    }
    return test::dataFolder();
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// A PNG written by the app, read back; colours at points.
class Picture {
public:
    explicit Picture(const std::string& path)
        : surface_(cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy)
    {
    }
    bool ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_.get()); }
    int height() const { return cairo_image_surface_get_height(surface_.get()); }
    double scale() const { return width() / W; }
    Rgb at(double x, double y) const
    {
        int px = std::clamp(static_cast<int>(x * scale()), 0, width() - 1);
        int py = std::clamp(static_cast<int>(y * scale()), 0, height() - 1);
        const unsigned char* row =
            cairo_image_surface_get_data(surface_.get()) + py * cairo_image_surface_get_stride(surface_.get());
        auto p = reinterpret_cast<const std::uint32_t*>(row)[px];
        return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
    }
    // How many pixels inside the rectangle (points) have exactly this colour.
    int count(double x, double y, double w, double h, Rgb colour) const
    {
        int n = 0;
        for (double yy = y; yy < y + h; yy += 1 / scale())
            for (double xx = x; xx < x + w; xx += 1 / scale())
                n += at(xx, yy) == colour;
        return n;
    }

    // The bounding box (points) of the pixels inside the rectangle that pass
    // `ink`; all zero when none does.
    std::array<double, 4> box(double x, double y, double w, double h, const std::function<bool(Rgb)>& ink) const
    {
        double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
        const double step = 1 / scale();
        for (double yy = y; yy < y + h; yy += step)
            for (double xx = x; xx < x + w; xx += step)
                if (ink(at(xx, yy))) {
                    x0 = std::min(x0, xx), y0 = std::min(y0, yy);
                    x1 = std::max(x1, xx + step), y1 = std::max(y1, yy + step);
                }
        if (x1 < 0)
            return {0, 0, 0, 0};
        return {x0, y0, x1 - x0, y1 - y0};
    }

private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

// The channel titles' white glyphs, above the underline: the selected title
// (bold 18) stands taller than the others (15); every title is centred on
// its button.
void expectChannelTitles(const Picture& picture, std::size_t selected)
{
    auto whiteInk = [](Rgb c) { return c.r > 128; };
    std::vector<std::array<double, 4>> boxes;
    for (std::size_t i = 0; i < channelTitles.size(); ++i) {
        boxes.push_back(picture.box(static_cast<double>(i) * W / 6, 64, W / 6, 28, whiteInk));
        EXPECT_NEAR(boxes[i][0] + boxes[i][2] / 2, (static_cast<double>(i) + 0.5) * W / 6, 1) << channelTitles[i];
        EXPECT_NEAR(boxes[i][1] + boxes[i][3] / 2, 80, 1.5) << channelTitles[i];
    }
    for (std::size_t i = 0; i < channelTitles.size(); ++i) {
        if (i == selected)
            continue;
        EXPECT_GT(boxes[selected][3], boxes[i][3] + 1.5) << channelTitles[selected] << " over " << channelTitles[i];
        EXPECT_GT(boxes[selected][2], boxes[i][2] + 3) << channelTitles[selected] << " over " << channelTitles[i];
    }
}

const Rgb barBlue{1, 175, 234};
const Rgb white{255, 255, 255};

// --- The fixture: the site, the app's settings and the app ---

class NewsreaderAgainstSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(site.start(test::dataFolder(), error)) << error;
        settingsFile = test::dataFolder() + "/settings.json";
        ASSERT_TRUE(site.writeAppSettings(settingsFile, error)) << error;
    }

    void startApp()
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::vector<std::string> args = {"--data", test::dataFolder() + "/" + name, "--settings", settingsFile, "--size",
                                         "375x667"};
        // A real GTK window where there is a display (Xvfb in scripts/test).
        if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY"))
            args.push_back("--headless");
        std::string error;
        ASSERT_TRUE(app.start(args, test::dataFolder() + "/newsreader.log", error)) << error;
        appStarted = true;
    }

    Json waitFor(const std::function<bool(const Json&)>& check, const std::string& what)
    {
        bool met = false;
        Json tree = app.waitForTree(check, timeout, met);
        EXPECT_TRUE(met) << "waited in vain for " << what << "; the app's log:\n" << app.log();
        return tree;
    }

    // Writes a screenshot and reads it back.
    Picture screenshot(const std::string& name)
    {
        const std::string path = screenshotFolder() + "/" + name;
        Json reply = app.command("screenshot " + path);
        EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
        std::cout << "screenshot: " << path << std::endl;
        Picture picture(path);
        EXPECT_TRUE(picture.ok()) << path;
        if (picture.ok()) {
            EXPECT_EQ(picture.width(), reply.value("width", 0));
            EXPECT_NEAR(picture.height() / picture.scale(), H, 1);
        }
        return picture;
    }

    // The hot channel's article-list requests the site has served (not the banner's).
    std::vector<std::string> hotListQueries()
    {
        std::vector<std::string> queries;
        Json records = site.apiRecords();
        for (const auto& r : records.value("requests", Json::array())) {
            std::string query = r.value("query", "");
            if (r.value("path", "") == "/open/article/list.json" && query.find("ch=hot") != std::string::npos &&
                query.find("type=hprec") == std::string::npos)
                queries.push_back(query);
        }
        return queries;
    }

    void visitTwoChannelsThenClose(const std::function<int()>& close);

    void TearDown() override
    {
        if (appStarted) {
            EXPECT_EQ(app.finish(), 0) << app.log();
        }
    }

    test::SiteProcess site;
    test::NewsreaderProcess app;
    std::string settingsFile;
    bool appStarted = false;
};

} // namespace

TEST_F(NewsreaderAgainstSite, HomeScreenPullDownChannelSwitchAndDrawer)
{
    // What the site serves, asked before the app starts; then its records
    // hold only the app's requests.
    const Json hot = site.apiJson("/open/article/list.json?pagesize=9&ch=hot")["data"];
    const Json zixun = site.apiJson("/open/article/list.json?pagesize=9&ch=zixun")["data"];
    const Json config = site.configJson("/open/qm.newsapp.data.config.json");
    ASSERT_TRUE(hot.is_array() && hot.size() == 9) << hot.dump();
    ASSERT_TRUE(zixun.is_array() && zixun.size() == 9) << zixun.dump();
    const std::string bannerTitle = config["virorizeveze"]["data"][0].value("Title", "");
    ASSERT_FALSE(bannerTitle.empty()) << config.dump();
    ASSERT_TRUE(site.reset());
    startApp();

    // The home screen's first list.
    Json tree = waitFor(
        [&](const Json& t) {
            const Json* caption = bannerCaption(t);
            return showsArticles(t, hot) && caption && text(*caption) == bannerTitle;
        },
        "the hot channel's list and banner");
    ASSERT_FALSE(HasFailure());
    {
        auto buttons = channelButtons(tree);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            ASSERT_TRUE(buttons[i]) << "channel button " << i;
            EXPECT_EQ(buttons[i]->value("title", ""), channelTitles[i]);
            EXPECT_RECT(windowFrame(*buttons[i]), i * W / 6, 64, W / 6, 32);
            EXPECT_EQ(buttons[i]->value("selected", false), i == 0) << channelTitles[i];
        }
        auto lines = underlines(tree);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_RECT(frame(*lines[0]), 9, 29, W / 6 - 17, 2);

        const Json* table = pageTable(tree);
        EXPECT_RECT(windowFrame(*table), 0, 96, W, H - 96);
        auto rows = articleRows(*table);
        const double bannerHeight = W * 9 / 16 + 22;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Json& article = hot[i];
            SCOPED_TRACE(rows[i].title);
            EXPECT_RECT(rows[i].frame, 0, 96 + bannerHeight + 81.0 * static_cast<double>(i), W, 81);
            EXPECT_NEAR(rows[i].commentFrame[0] + rows[i].commentFrame[2], W - 9, 0.01);
            if (article["CommentsCount"].is_number() && article["CommentsCount"].get<double>() < 10001) {
                EXPECT_EQ(rows[i].comments, tk::toText(article["CommentsCount"]) + " 评论");
            }
            const std::string type = article.value("Type", "");
            EXPECT_EQ(rows[i].badge, type == "shipin" || type == "dujia" ? type : "");
        }
        // The banner row on top, with the configured banner's caption.
        const Json* caption = bannerCaption(tree);
        EXPECT_RECT(windowFrame(*caption), 10, 96 + H * 185 / 568 - 22, W - 15, 22);
        auto carousels = ofClass(*table, "PXscrollRoundView");
        ASSERT_EQ(carousels.size(), 1u);
        EXPECT_RECT(windowFrame(*carousels[0]), 0, 96, W, bannerHeight);
    }
    {
        Picture home = screenshot("home.png");
        EXPECT_EQ(home.at(200, 10), barBlue);   // the title bar
        EXPECT_EQ(home.at(370, 90), barBlue);   // the channel bar
        EXPECT_EQ(home.at(30, 94), white);      // the underline under "头条"
        EXPECT_EQ(home.at(100, 94), barBlue);   // and no further
        expectChannelTitles(home, 0);
    }

    // Scrolled: the list slides up under the header and the go-top button comes in.
    app.command("drag 187 600 187 150 0.3");
    tree = waitFor([&](const Json& t) { return pageTable(t) != nullptr; }, "the scrolled list");
    {
        const Json* table = pageTable(tree);
        ASSERT_TRUE(table);
        EXPECT_RECT(windowFrame(*table), 0, 46, W, H - 46);
        EXPECT_GT(contentOffsetY(*table), 200);
        auto goTop = findAll(tree, [](const Json& n) { return n.value("image", "") == "top"; });
        ASSERT_EQ(goTop.size(), 1u);
        EXPECT_RECT(windowFrame(*goTop[0]), W - 50, H - 50, 40, 40);
        auto tagRows = findAll(*table, [](const Json& n) { return n.value("reuseIdentifier", "") == "aa"; });
        ASSERT_EQ(tagRows.size(), 1u) << "the tag row after nine articles";
        EXPECT_NEAR(frame(*tagRows[0])[1], W * 9 / 16 + 22 + 9 * 81, 0.01);
        EXPECT_NEAR(frame(*tagRows[0])[3], H * 130 / 568, 0.01);
        Picture scrolled = screenshot("scrolled.png");
        EXPECT_EQ(scrolled.at(200, 10), barBlue);
        // The go-top button's ring: a mid grey, seen through the button's 0.9 alpha.
        Rgb ring = scrolled.at(W - 50 + 20, H - 50 + 0.75);
        EXPECT_TRUE(ring.r == ring.g && ring.g == ring.b && ring.r > 110 && ring.r < 160) << ring;
    }
    // Back to the top by the go-top button.
    app.command("tap " + std::to_string(W - 30) + " " + std::to_string(H - 30));
    tree = waitFor(
        [&](const Json& t) {
            const Json* table = pageTable(t);
            return table && contentOffsetY(*table) == 0;
        },
        "the list back at its top");

    // Pull-down: the site is asked for a list again, the tip shows, and the
    // list shows what that request answered.
    const auto before = hotListQueries();
    Json reply = app.command("drag 187 200 187 550 0.5");
    EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
    tree = app.dump();
    const Json* tip = labelShowing(tree, tipText);
    EXPECT_TRUE(tip) << "the tip right after the pull-down";
    EXPECT_EQ(app.command("wait-idle 20").value("ok", false), true);
    const auto after = hotListQueries();
    ASSERT_EQ(after.size(), before.size() + 1) << "one more list request for the hot channel";
    const Json reloaded = site.apiJson("/open/article/list.json?" + after.back())["data"];
    tree = waitFor([&](const Json& t) { return showsArticles(t, reloaded) && !labelShowing(t, tipText); },
                   "the reloaded list, the tip gone again");
    {
        const Json* table = pageTable(tree);
        ASSERT_TRUE(table);
        EXPECT_RECT(windowFrame(*table), 0, 96, W, H - 96);
    }

    // Channel switch by the bar: "新闻" is selected at once, then its list shows.
    reply = app.command("tap-text 新闻");
    EXPECT_EQ(reply["view"].value("class", ""), "Button") << reply.dump();
    tree = app.dump();
    {
        auto buttons = channelButtons(tree);
        for (std::size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(buttons[i]->value("selected", false), i == 1) << channelTitles[i];
        auto lines = underlines(tree);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_RECT(frame(*lines[0]), W / 6 + 8, 29, W / 6 - 17, 2);
    }
    tree = waitFor([&](const Json& t) { return showsArticles(t, zixun); }, "the zixun channel's list");
    expectChannelTitles(screenshot("channel.png"), 1);

    // The drawer, by a drag across the title bar: the main view moves right
    // to 0.8 W, unscaled, and the drawer's cover clears.
    reply = app.command("drag 60 40 330 40 0.4");
    EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
    tree = waitFor(
        [&](const Json& t) {
            const Json& container = t["subviews"][0];
            return container["subviews"].size() == 2 && frame(container["subviews"][1])[0] == 0.8 * W;
        },
        "the open drawer");
    {
        const Json& container = tree["subviews"][0];
        const Json& drawer = container["subviews"][0];
        const Json& main = container["subviews"][1];
        EXPECT_RECT(frame(main), 0.8 * W, 0, W, H);
        EXPECT_FALSE(main.contains("transform")) << main["transform"];
        ASSERT_FALSE(drawer["subviews"].empty());
        const Json& cover = drawer["subviews"].back();
        EXPECT_RECT(frame(cover), 0, 0, W, H);
        EXPECT_EQ(cover.value("alpha", 1.0), 0.0);
        const Json* table = pageTable(tree);
        ASSERT_TRUE(table);
        EXPECT_RECT(windowFrame(*table), 0.8 * W, 96, W, H - 96);
        Picture drawerShot = screenshot("drawer.png");
        for (const char* row : {"自动离线缓存", "大字号", "我的收藏", "问题反馈", "缓存清理", "退出登录"})
            EXPECT_FALSE(findAll(drawer, [&](const Json& n) { return text(n) == row; }).empty()) << row;
        EXPECT_EQ(drawerShot.at(100, 600), Rgb({230, 230, 230})) << "the drawer's panel below its rows, uncovered";
        EXPECT_EQ(drawerShot.at(0.8 * W + 30, 10), barBlue) << "the main view's strip";
    }
}

TEST_F(NewsreaderAgainstSite, ErrorViewWithTheSiteDown)
{
    // The app's settings point at the site's ports, now closed.
    site.stop();
    startApp();
    Json tree = waitFor([](const Json& t) { return labelShowing(t, errorText) != nullptr; }, "the error view");
    ASSERT_FALSE(HasFailure());
    const Json* label = labelShowing(tree, errorText);
    EXPECT_RECT(windowFrame(*label), 0, H / 2 + 75, W, 16);
    auto pictures = findAll(tree, [](const Json& n) { return n.value("image", "") == "noNet"; });
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_RECT(windowFrame(*pictures[0]), (W - 110) / 2, H / 2 - 75, 110, 150);
    // The error view: the page's whole screen, the retry button over all of it.
    auto views = findAll(tree, [&](const Json& n) {
        for (const auto& s : n.value("subviews", Json::array()))
            if (s.value("text", "") == errorText)
                return true;
        return false;
    });
    ASSERT_EQ(views.size(), 1u);
    EXPECT_RECT(windowFrame(*views[0]), 0, 0, W, H);
    bool retry = false;
    for (const auto& s : (*views[0])["subviews"])
        retry |= s.value("class", "") == "Button" && frame(s) == std::array<double, 4>{0, 0, W, H};
    EXPECT_TRUE(retry);
    const Json* table = pageTable(tree);
    ASSERT_TRUE(table);
    EXPECT_TRUE(articleRows(*table).empty());

    Picture error = screenshot("error.png");
    EXPECT_EQ(error.at(200, 10), barBlue) << "the header stays over the error view";
    Rgb dimmed = error.at(20, 600);
    EXPECT_TRUE(dimmed.r == dimmed.g && dimmed.g == dimmed.b && std::abs(dimmed.r - 127.5) <= 1)
        << dimmed << ": black at half strength over the white page";
    // The white bold caption, centred: white pixels on its line, none at its ends.
    EXPECT_GT(error.count(W / 2 - 60, H / 2 + 75, 120, 16, white), 50);
    EXPECT_EQ(error.count(0, H / 2 + 75, 60, 16, white), 0);
    EXPECT_EQ(error.count(W - 60, H / 2 + 75, 60, 16, white), 0);
}

TEST_F(NewsreaderAgainstSite, APushSentToTheSiteAsksThenOpensItsArticle)
{
    startApp();
    waitFor([](const Json& t) { return pageTable(t) && !articleRows(*pageTable(t)).empty(); }, "the first list");
    ASSERT_FALSE(HasFailure());
    // The web engine is loaded by the first web view, not at launch.
    auto mapsWebKit = [this] {
        auto libraries = app.mappedLibraries();
        return std::any_of(libraries.begin(), libraries.end(),
                           [](const std::string& name) { return name.rfind("libwebkitgtk-", 0) == 0; });
    };
    EXPECT_FALSE(app.mappedLibraries().empty());
    EXPECT_FALSE(mapsWebKit()) << "no web view yet";

    // Whoever holds the push secret sends through the site's push service.
    Json article = site.apiJson("/open/article/list.json?pagesize=9&ch=hot")["data"][0];
    Json payload = {{"articleid", tk::toText(article["ID"])}, {"title", tk::toText(article["Title"])},
        {"comcount", tk::toText(article["comCount"])}, {"cover", nullptr}, {"type", "1"}};
    test::HttpAnswer sent;
    for (int i = 0; i < 100; ++i) { // until the app has registered its device
        sent = test::httpRequest("POST", site.configBase() + "/push/send", "application/json", payload.dump(), 5,
            {{"X-Push-Secret", tk::Settings::shared().pushSecret}});
        if (sent.status == 200 && Json::parse(sent.body).value("queued", 0) == 1)
            break;
        g_usleep(100000);
    }
    ASSERT_EQ(sent.status, 200u) << sent.body;
    ASSERT_EQ(Json::parse(sent.body).value("queued", 0), 1) << sent.body;

    waitFor([](const Json& t) { return labelShowing(t, "您有一条新的推送消息!") != nullptr; }, "the push alert");
    ASSERT_FALSE(HasFailure());
    Json reply = app.command("tap-text 查看");
    ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
    waitFor([](const Json& t) { return !findAll(t, [](const Json& n) { return n.value("class", "") == "WebView"; }).empty(); },
        "the article screen");
    if (g_getenv("DISPLAY")) {
        // With a display the engine is there and loads the site's article page.
        const std::string page = "/views/art/item";
        auto pageRequested = [&] {
            for (const auto& r : site.apiRecords().value("requests", Json::array()))
                if (r.value("path", "") == page)
                    return true;
            return false;
        };
        for (int i = 0; i < 300 && !pageRequested(); ++i)
            g_usleep(100000);
        EXPECT_TRUE(pageRequested()) << app.log();
        EXPECT_TRUE(mapsWebKit());
    }
}

// Screenshots of an open article show its page, as the window does, however
// quickly they follow one another: each article is opened from the list, and
// once a screenshot has shown its page the next ones are taken back to back.
TEST_F(NewsreaderAgainstSite, ScreenshotsInARowOfAnOpenArticleAllShowItsPage)
{
    startApp();
    waitFor([](const Json& t) { return pageTable(t) && articleRows(*pageTable(t)).size() >= 3; }, "the first list");
    ASSERT_FALSE(HasFailure());
    int taken = 0;
    // A screenshot's file name, and whether the article's heading shows in
    // it, dark under the top bar (where the page is left out nothing does).
    auto shot = [&] {
        const std::string path = screenshotFolder() + "/article-" + std::to_string(++taken) + ".png";
        Json reply = app.command("screenshot " + path);
        EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
        Picture picture(path);
        const auto heading = picture.box(0, 70, W, 60, [](Rgb c) { return c.r < 110 && c.g < 110 && c.b < 110; });
        return std::make_pair(path, picture.ok() && heading[2] > 100);
    };
    auto articleScreen = [](const Json& t) { return !ofClass(t, "WebView").empty(); };

    for (std::size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE("article " + std::to_string(n + 1));
        const auto row = articleRows(*pageTable(app.dump())).at(n).frame;
        app.command("tap " + std::to_string(row[0] + row[2] / 2) + " " + std::to_string(row[1] + row[3] / 2));
        waitFor(articleScreen, "the article screen");
        ASSERT_FALSE(HasFailure());
        bool shown = false;
        for (int i = 0; i < 100 && !shown; ++i)
            shown = shot().second;
        ASSERT_TRUE(shown) << "no screenshot showed the page; the app's log:\n" << app.log();
        std::vector<std::string> blank;
        for (int i = 0; i < 20; ++i)
            if (auto [path, page] = shot(); !page)
                blank.push_back(path);
        EXPECT_TRUE(blank.empty()) << "screenshots without the page: " << ::testing::PrintToString(blank);
        app.command("tap 30 40"); // the back button
        waitFor([&](const Json& t) { return !articleScreen(t) && pageTable(t); }, "the list again");
        ASSERT_FALSE(HasFailure());
    }
}

// Two channels visited, then the app closed: the start-up events reach
// statistics server A in the order the app sends them, the flush's counters
// (sent together, so in any order) reach server B, and the app ends once the
// counters are acknowledged.
// Leaves the 头条 and 新闻 channel pages once each, closes the app with
// `close` (which returns the exit status), and checks what the servers received.
void NewsreaderAgainstSite::visitTwoChannelsThenClose(const std::function<int()>& close)
{
    ASSERT_TRUE(site.reset());
    startApp();
    waitFor([](const Json& t) { return pageTable(t) && !articleRows(*pageTable(t)).empty(); }, "the first list");
    ASSERT_FALSE(HasFailure());

    // 头条 -> 新闻 -> 头条: each channel page has been left once.
    for (const std::size_t channel : {1, 0}) {
        Json reply = app.command("tap-text " + channelTitles[channel]);
        ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
        waitFor(
            [&](const Json& t) {
                auto buttons = channelButtons(t);
                return buttons[channel] && buttons[channel]->value("selected", false);
            },
            "the channel " + channelTitles[channel]);
    }
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(site.statsRecords("statsB").empty()); // nothing before the close

    appStarted = false;
    EXPECT_EQ(close(), 0) << app.log();

    std::vector<std::string> events;
    for (const Json& record : site.statsRecords("statsA")) {
        EXPECT_TRUE(record.value("accepted", false)) << record.dump();
        events.push_back(record["fields"].value("type", ""));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"install", "start", "new_install_success"}));

    std::vector<std::string> counters;
    for (const Json& record : site.statsRecords("statsB")) {
        EXPECT_TRUE(record.value("accepted", false)) << record.dump();
        const Json& fields = record["fields"];
        std::string line = fields.value("view", "") + " " + fields.value("keys", "");
        if (fields.value("keys", "") != "gg_visit_time")
            line += "=" + fields.value("count", "");
        counters.push_back(line);
    }
    std::sort(counters.begin(), counters.end());
    EXPECT_EQ(counters, (std::vector<std::string>{
                            "view_hot gg_exit_count=1", "view_hot gg_visit_count=1", "view_hot gg_visit_time",
                            "view_hot gg_visit_usernum=1", "view_zixun gg_exit_count=1",
                            "view_zixun gg_visit_count=1", "view_zixun gg_visit_time",
                            "view_zixun gg_visit_usernum=1"}))
        << app.log();
}

TEST_F(NewsreaderAgainstSite, ClosingTheAppUploadsTheVisitCounters)
{
    visitTwoChannelsThenClose([this] { return app.finish(); });
}

// The end of the input read before the "terminate" ahead of it has taken
// effect (here: both wait behind a running command) is no second request to
// quit: the termination still waits for the counters' answers.
TEST_F(NewsreaderAgainstSite, EndOfInputJustAfterTerminateStillUploadsTheVisitCounters)
{
    visitTwoChannelsThenClose([this] { return app.finishWithInput("sleep 0.5\nterminate\n"); });
}
