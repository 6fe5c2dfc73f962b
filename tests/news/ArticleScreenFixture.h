#pragma once

// The article and comments screens on WebKit, in a window, pushed on a
// navigation stack over a plain root screen, against the stand-in site on
// loopback. Every test process starts WebKit (about 1.5 s), so each test
// walks through several related cases.

#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "foundation/UserDefaults.h"
#include "news/DetailViewController.h"
#include "news/ScreenFactory.h"
#include "platform/HttpClient.h"
#include "site/Pages.h"
#include "site/Site.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "web/WebKitBackend.h"

#include "support/RealPointer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace articlescreen {

constexpr double kWait = 20; // real seconds for anything WebKit or the site does

class ArticleScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(tk::web::installWebKitEngine(&error)) << error;
        ASSERT_TRUE(site.start(&error)) << error;
        tk::Settings::shared().apiBase = site.apiBase();
        tk::Reachability::setOverride(tk::NetworkStatus::ReachableViaWiFi);
        window->makeKeyAndVisible();
        window->setRootViewController(navigation);
    }

    void TearDown() override
    {
        ScreenFactory::setTagsMaker(nullptr);
        tk::Reachability::setOverride(std::nullopt);
    }

    // --- The site's articles ---
    std::string apiBase() const { return site.apiBase(); }
    const site::Article& article(long long id) const
    {
        const site::Article* a = site.catalog().article(id);
        if (!a)
            throw std::runtime_error("no article " + std::to_string(id));
        return *a;
    }
    // An article whose page has pictures, tag links and links to other articles.
    const site::Article& linkedArticle(std::size_t skip = 0) const
    {
        for (const auto& a : site.catalog().articles())
            if (a.tags.size() >= 1 && a.related.size() >= 2 && !a.pictures.empty() && skip-- == 0)
                return a;
        throw std::runtime_error("the catalog has too few linked articles");
    }
    const site::Article& articleWithoutCover() const
    {
        for (const auto& a : site.catalog().articles())
            if (a.cover < 0)
                return a;
        throw std::runtime_error("every article has a cover");
    }
    ArticleHandOver handOver(const site::Article& a) const
    {
        const tk::Json r = site::Catalog::articleRecord(a, apiBase());
        return {r["ID"], r["Title"], r["Descript"], r["CommentsCount"], r["Cover"], r["Type"]};
    }
    // Requests the site has had for a path (and, when given, a query).
    std::size_t requestCount(const std::string& path, const std::string& query = "") const
    {
        const auto requests = site.requests();
        return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
            return r.path == path && (query.empty() || r.query == query);
        }));
    }

    // --- Screens ---
    // Pushes a new article screen for `a`, not animated: it loads at once.
    std::shared_ptr<DetailViewController> open(const site::Article& a)
    {
        auto detail = std::make_shared<DetailViewController>();
        detail->setHandOver(handOver(a));
        navigation->pushViewController(detail, false);
        return detail;
    }

    // Waits for the page on show to have finished loading (the spinner is
    // hidden again) and for the scripts run at its finish to have been
    // answered (answers come in call order).
    bool waitForPage(DetailViewController& detail)
    {
        return waitFor([&] {
            return detail.WebV && detail.loadingView->isHidden() && eval(detail, "document.readyState") == "complete";
        });
    }
    std::string heading(DetailViewController& detail)
    {
        return eval(detail, "document.querySelector('h1') ? document.querySelector('h1').textContent : ''");
    }

    std::string eval(DetailViewController& detail, const std::string& script)
    {
        return eval(*detail.WebV, script);
    }
    std::string eval(tk::WebView& webView, const std::string& script)
    {
        std::optional<std::string> result;
        webView.stringByEvaluatingJavaScript(script, [&](const std::string& r) { result = r; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << script;
        return result.value_or("<no answer>");
    }
    // A click in the page from a script that the app runs, which WebKit takes
    // for the user's (see tk::WebNavigationInitiator). Tests of who clicked
    // use the real pointer (ArticleScreenInWindowTest::tap).
    void click(DetailViewController& detail, const std::string& selector)
    {
        eval(detail, "document.querySelector('" + selector + "').click(), 1");
    }

    static bool waitFor(const std::function<bool()>& done, double seconds = kWait)
    {
        return tk::RunLoop::main().runUntil(done, seconds);
    }
    // Lets the run loop turn for a while of real time.
    static void pause(double seconds) { tk::RunLoop::main().runUntil([] { return false; }, seconds); }
    static void advance(tk::Seconds seconds) { tk::RunLoop::main().advance(seconds); }

    static std::string stored(const std::string& key) { return tk::UserDefaults::standard().stringForKey(key); }

    // "[title | message]" of each alert on show, oldest first.
    static std::string alerts()
    {
        std::string text;
        for (const auto& alert : tk::AlertView::visibleAlerts())
            text += "[" + alert->title() + " | " + alert->message() + "]";
        return text;
    }

    static bool isOn(const std::shared_ptr<tk::View>& view, const tk::ViewController& screen)
    {
        return view && view->superview() == screen.viewIfLoaded();
    }

    const double W = tk::Screen::size().width;
    const double H = tk::Screen::size().height;
    site::Site site{site::SiteOptions::fromSettings(tk::Settings::shared(), true)};
    std::shared_ptr<tk::Window> window = std::make_shared<tk::Window>();
    std::shared_ptr<tk::ViewController> root = std::make_shared<tk::ViewController>();
    std::shared_ptr<tk::NavigationController> navigation = std::make_shared<tk::NavigationController>(root);
    tk::TouchDriver finger{*window};
};

// The same, with the web pages in a desktop window (a GTK window that holds
// the web view's widget, as the app's window does), so that the real pointer
// clicks in a page as the user's mouse does.
class ArticleScreenInWindowTest : public ArticleScreenTest {
protected:
    void SetUp() override
    {
        ArticleScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        desktopWindow = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(desktopWindow), static_cast<int>(W), static_cast<int>(H));
        tk::web::setNativeWidgetHooks({[this](const tk::View&, GtkWidget* widget) {
                                           gtk_window_set_child(GTK_WINDOW(desktopWindow), widget);
                                       },
                                       [this](GtkWidget* widget) {
                                           if (gtk_window_get_child(GTK_WINDOW(desktopWindow)) == widget)
                                               gtk_window_set_child(GTK_WINDOW(desktopWindow), nullptr);
                                       }});
        gtk_window_present(GTK_WINDOW(desktopWindow));
    }
    void TearDown() override
    {
        tk::web::setNativeWidgetHooks({});
        if (desktopWindow)
            gtk_window_destroy(GTK_WINDOW(desktopWindow));
        ArticleScreenTest::TearDown();
    }

    // Taps, with the real pointer, the middle of what `selector` finds in the
    // page, once it has been scrolled to the middle of the page's view.
    void tap(DetailViewController& detail, const std::string& selector)
    {
        GtkWidget* page = tk::web::nativeWidget(*detail.WebV);
        ASSERT_TRUE(waitFor([&] {
            return page && gtk_widget_get_mapped(page) && gtk_widget_get_width(page) == static_cast<int>(W);
        })) << "the page is not on show";
        std::istringstream at(eval(detail, "(function () { var e = document.querySelector('" + selector +
                                               "'); if (!e) return ''; e.scrollIntoView({block: 'center'});"
                                               " var r = e.getBoundingClientRect();"
                                               " return (r.left + r.width / 2) + ' ' + (r.top + r.height / 2); })()"));
        double x = 0;
        double y = 0;
        ASSERT_TRUE(at >> x >> y) << "nothing in the page for " << selector;
        std::string error;
        ASSERT_TRUE(test::clickWithRealPointer(page, x, y, &error)) << error;
    }

    GtkWidget* desktopWindow = nullptr;
};

} // namespace articlescreen
