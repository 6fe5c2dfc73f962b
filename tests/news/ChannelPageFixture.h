#pragma once

// A channel page in a window, inside a navigation controller, against a
// small content server on loopback whose lists page by id the way the site's
// do. Tests steer single answers with `intercept`.

#include "foundation/Json.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "news/PageDetailController.h"
#include "platform/HttpClient.h"
#include "platform/ImageLoader.h"
#include "platform/RefreshFooter.h"
#include "platform/RefreshHeader.h"
#include "support/TestHttpServer.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TouchDriver.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace channelpage {

using Answer = test::TestHttpServer::Answer;
using Request = test::TestHttpServer::Request;

inline std::map<std::string, std::string> queryOf(const Request& request)
{
    std::map<std::string, std::string> fields;
    std::string query = request.query.value_or("");
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            fields[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
        }
        start = end + 1;
    }
    return fields;
}

// Articles with ids counting down from `newestArticle`, nine to a page; tags
// with ids counting down from `newestTag`, one to a page; a cursor is the last
// id of a page, and "previd" asks for what lies below it.
class ContentServer {
public:
    static constexpr const char* listPath = "/open/article/list.json";
    static constexpr const char* tagPath = "/open/article/tag/list.json";
    static constexpr const char* configPath = "/open/qm.newsapp.data.config.json";

    long long newestArticle = 999;
    long long newestTag = 499;
    // Articles whose id is a multiple of this have a JSON null cover.
    long long nullCoverEvery = 4;
    // Consulted first: an answer here replaces the normal one.
    std::function<std::optional<Answer>(const Request&)> intercept;

    ContentServer()
    {
        auto serve = [this](const Request& request) { return answer(request); };
        server.on(listPath, serve);
        server.on(tagPath, serve);
        server.on(configPath, serve);
    }

    std::string base() const { return server.baseURL(); }

    static tk::Json article(long long id, long long nullCoverEvery, const std::string& base)
    {
        tk::Json cover = nullCoverEvery > 0 && id % nullCoverEvery == 0 ? tk::Json(nullptr)
                                                                        : tk::Json(base + "/pic/" + std::to_string(id) + ".jpg");
        return {{"ID", id},
                {"Title", "标题" + std::to_string(id)},
                {"Descript", "描述" + std::to_string(id)},
                {"Type", id % 5 == 0 ? "shipin" : "news"},
                {"CommentsCount", id * 3},
                {"Cover", cover}};
    }

    static long long before(const Request& request, long long newest)
    {
        auto fields = queryOf(request);
        auto it = fields.find("previd");
        return it == fields.end() ? newest + 1 : std::stoll(it->second);
    }

    Answer answer(const Request& request)
    {
        if (intercept)
            if (auto custom = intercept(request))
                return *custom;
        return normalAnswer(request);
    }

    // The answer when nothing intercepts.
    Answer normalAnswer(const Request& request)
    {
        auto fields = queryOf(request);
        if (request.path == configPath) {
            tk::Json record = article(7777, 0, base());
            record["Title"] = "头条横幅";
            return {200, tk::Json{{"virorizeveze", {{"data", tk::Json::array({record})}}}, {"other", 1}}.dump()};
        }
        if (request.path == tagPath) {
            const long long below = before(request, newestTag);
            tk::Json data = tk::Json::array();
            if (below - 1 > 0)
                data.push_back({{"ID", below - 1},
                                {"Name", "标签" + std::to_string(below - 1)},
                                {"Key", "key" + std::to_string(below - 1)},
                                {"Cover", base() + "/tagpic/" + std::to_string(below - 1) + ".jpg"}});
            return {200, tk::Json{{"data", data}, {"lastid", std::to_string(below - 1)}}.dump()};
        }
        if (fields["type"] == "hprec") {
            tk::Json data = tk::Json::array();
            for (long long id = 9005; id > 9000; --id) {
                tk::Json record = article(id, 0, base());
                record["Title"] = "横幅" + fields["ch"] + std::to_string(id);
                data.push_back(record);
            }
            return {200, tk::Json{{"data", data}, {"lastid", 9001}}.dump()};
        }
        const long long below = before(request, newestArticle);
        tk::Json data = tk::Json::array();
        for (long long id = below - 1; id > below - 10 && id > 0; --id)
            data.push_back(article(id, nullCoverEvery, base()));
        const long long lastid = data.empty() ? 0 : data.back()["ID"].get<long long>();
        return {200, tk::Json{{"data", data}, {"lastid", lastid}}.dump()};
    }

    // Requests to a path, with what each asked for.
    std::vector<Request> listRequests() const
    {
        std::vector<Request> list;
        for (const auto& request : server.requestsTo(listPath))
            if (queryOf(request)["type"] != "hprec")
                list.push_back(request);
        return list;
    }
    std::vector<Request> bannerRequests() const
    {
        std::vector<Request> list;
        for (const auto& request : server.requests())
            if (request.path == configPath || queryOf(request)["type"] == "hprec")
                list.push_back(request);
        return list;
    }
    std::vector<Request> tagRequests() const { return server.requestsTo(tagPath); }
    static bool isContent(const Request& request)
    {
        return request.path == listPath || request.path == tagPath || request.path == configPath;
    }
    std::size_t contentRequestCount() const
    {
        return listRequests().size() + bannerRequests().size() + tagRequests().size();
    }

    test::TestHttpServer server;
};

class ChannelPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tk::Settings::shared().apiBase = content.base();
        tk::Settings::shared().configBase = content.base();
        tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
    }

    void TearDown() override
    {
        tk::Reachability::setOverride(std::nullopt);
        settle();
    }

    // Makes the page with `mark` as the root of a navigation stack in a
    // visible window: it loads and appears.
    std::shared_ptr<PageDetailController> open(long long mark)
    {
        page = std::make_shared<PageDetailController>();
        page->setMark(mark);
        navigation = std::make_shared<tk::NavigationController>(page);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        return page;
    }

    // Runs until every request has been answered and handled.
    static bool settle(tk::Seconds realTimeout = 10)
    {
        return tk::RunLoop::main().runUntil(
            [] {
                return HttpClient::shared().requestsInFlight() == 0 && ImageLoader::shared().decodesInFlight() == 0 &&
                       !tk::RunLoop::main().hasPostedTasks();
            },
            realTimeout);
    }
    static void advance(tk::Seconds seconds) { tk::RunLoop::main().advance(seconds); }

    // Lets the automatic pull-down of the first appearance run and be answered.
    void firstPullDown()
    {
        settle();
        advance(0.5);
        settle();
    }
    // Lets the tip finish (1.0 s down, 1.2 s back up).
    void waitOutTip()
    {
        advance(2.3);
    }

    tk::Point tableTopInWindow() const { return page->tableView()->frameInWindow().origin; }

    // The list is moved to its top, then a finger pulls it down past the
    // header's arming distance (the header shows "松开立即刷新") and lets go.
    void pullDown()
    {
        auto* table = page->tableView();
        table->layoutIfNeeded();
        table->setContentOffset(table->minimumContentOffset());
        const double x = W / 2;
        const double y = tableTopInWindow().y + 40;
        drag({x, y}, {x, y + 3 * RefreshHeader::height}, *page->refreshHeader());
    }

    // The list is moved to its end, then a finger pulls it up past the
    // footer's arming distance and lets go.
    void pullUp()
    {
        auto* table = page->tableView();
        table->layoutIfNeeded();
        table->setContentOffset(table->maximumContentOffset());
        const double x = W / 2;
        const double y = H - 40;
        drag({x, y}, {x, y - 100 - 3 * RefreshFooter::height}, *page->refreshFooter());
    }

    // A slow drag that must arm `component` before the finger lifts.
    void drag(tk::Point from, tk::Point to, RefreshComponent& component)
    {
        finger.down(from);
        const int steps = 10;
        for (int i = 1; i <= steps; ++i) {
            tk::TouchDriver::wait(0.03);
            finger.move({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        }
        EXPECT_EQ(component.state(), RefreshComponent::State::Armed) << component.stateLabel()->text();
        tk::TouchDriver::wait(0.03);
        finger.up();
    }

    const double W = tk::Screen::size().width;
    const double H = tk::Screen::size().height;
    ContentServer content;
    std::shared_ptr<tk::Window> window = std::make_shared<tk::Window>();
    std::shared_ptr<tk::NavigationController> navigation;
    std::shared_ptr<PageDetailController> page;
    tk::TouchDriver finger{*window};
};

inline std::vector<long long> ids(const tk::Json& array)
{
    std::vector<long long> out;
    for (const auto& id : array)
        out.push_back(tk::toInteger(id, -1));
    return out;
}

inline std::vector<long long> idRange(long long first, long long count)
{
    std::vector<long long> out;
    for (long long i = 0; i < count; ++i)
        out.push_back(first - i);
    return out;
}

} // namespace channelpage
