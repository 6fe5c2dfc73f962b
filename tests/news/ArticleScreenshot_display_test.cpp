// Screenshots of the article screen in the desktop window show the web page,
// as the window does, with the bars drawn over it.
#include "host/Screenshot.h"
#include "host/gtk/HostWindow.h"
#include "host/gtk/NativeOverlays.h"
#include "news/ArticleScreenFixture.h"

#include <gtk/gtk.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace articlescreen {
namespace {

using Rgb = std::array<int, 3>;

// Flushes first so that drawing still pending on the surface is in the bytes read. Returns red,
// green, blue with alpha dropped. There is no bounds check, so callers must stay inside the
// surface.
Rgb pixel(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto* p = data + static_cast<std::ptrdiff_t>(y) * stride + x * 4; // B G R A, opaque here
    return {p[2], p[1], p[0]};
}

// Each channel may differ by up to `tolerance`. For example (211,224,206) is near (209,225,209),
// since the differences are 2, 1 and 3.
bool near(const Rgb& a, const Rgb& b, int tolerance = 3)
{
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

// Formats a colour for failure messages.
std::string text(const Rgb& c)
{
    return "rgb(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

// Dark pixels (text) in a rectangle of window points, at scale 1.
int darkPixels(cairo_surface_t* surface, const tk::Rect& r)
{
    // A pixel counts only when all three channels are below 110. The bounds are truncated to whole
    // pixels, which matches window points only at scale 1.
    int dark = 0;
    for (int y = static_cast<int>(r.y()); y < static_cast<int>(r.maxY()); ++y)
        for (int x = static_cast<int>(r.x()); x < static_cast<int>(r.maxX()); ++x) {
            Rgb c = pixel(surface, x, y);
            dark += c[0] < 110 && c[1] < 110 && c[2] < 110;
        }
    return dark;
}

// Adds a GTK host window, and web view widgets go into its overlays. Screenshots can then hold the
// real page rather than only the drawn view tree.
class ArticleScreenshotTest : public ArticleScreenTest {
protected:
    void SetUp() override
    {
        ArticleScreenTest::SetUp();
        std::string error;
        // GTK must be initialized before the host window is made.
        ASSERT_TRUE(tk::host::HostWindow::initializeGtk(error)) << error;
        host = std::make_unique<tk::host::HostWindow>("test");
        host->present();
        // Each web view's native widget goes to the current overlays; with none current, the
        // widget is not attached.
        tk::web::setNativeWidgetHooks({[](const tk::View& view, GtkWidget* widget) {
                                           if (auto* overlays = tk::host::NativeOverlays::current())
                                               overlays->attach(view, widget);
                                       },
                                       [](GtkWidget* widget) {
                                           if (auto* overlays = tk::host::NativeOverlays::current())
                                               overlays->detach(widget);
                                       }});
    }
    void TearDown() override
    {
        // The hooks are cleared before the host goes, so no widget is handed to overlays of a
        // destroyed window.
        tk::web::setNativeWidgetHooks({});
        host.reset();
        ArticleScreenTest::TearDown();
    }

    // The window's screenshot, once the page's picture has come.
    tk::host::CairoSurfacePtr shot(double scale)
    {
        // Lays out first so that the bars and the page stand where the window puts them.
        window->layoutIfNeeded();
        // The callback holds the slot by shared pointer, so an answer that comes after a timeout
        // still writes to live storage.
        auto picture = std::make_shared<std::optional<tk::host::CairoSurfacePtr>>();
        tk::host::Screenshot::capture(*window, scale, [picture](tk::host::CairoSurfacePtr p) { *picture = std::move(p); });
        EXPECT_TRUE(waitFor([&] { return picture->has_value(); })) << "no screenshot";
        // Null when no screenshot came in time.
        return picture->has_value() ? std::move(**picture) : nullptr;
    }

    // What GTK renders of the whole window now, at its own scale.
    tk::host::CairoSurfacePtr windowPicture() const
    {
        // Snapshots the root widget into a render node and has the window's renderer turn it into
        // a texture. The texture is then copied into an ARGB32 Cairo surface. It yields null when
        // nothing has been drawn yet.
        GtkWidget* root = GTK_WIDGET(host->gtkWindow());
        GdkPaintable* paintable = gtk_widget_paintable_new(root);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(root), gtk_widget_get_height(root));
        g_object_unref(paintable);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        if (!node)
            return nullptr;
        GdkTexture* texture =
            gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(host->gtkWindow())), node, nullptr);
        gsk_render_node_unref(node);
        tk::host::CairoSurfacePtr picture(cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture), gdk_texture_get_height(texture)));
        // The surface's own stride is passed so the texture's rows land where Cairo expects them.
        gdk_texture_download(texture, cairo_image_surface_get_data(picture.get()),
                             static_cast<gsize>(cairo_image_surface_get_stride(picture.get())));
        // Cairo must be told that its data was written behind its back.
        cairo_surface_mark_dirty(picture.get());
        g_object_unref(texture);
        return picture;
    }

    std::unique_ptr<tk::host::HostWindow> host;
};

TEST_F(ArticleScreenshotTest, TheScreenshotShowsTheArticlePageUnderTheBarsAsTheWindowDoes)
{
    const auto& a = linkedArticle();
    auto detail = open(a);
    ASSERT_TRUE(waitForPage(*detail));

    {
        SCOPED_TRACE("the article's text shows where the page stands; the tree alone has only white there");
        const tk::Rect headingArea{0, 64, W, 120};
        // Shots are retaken until the page's text has drawn more than 50 dark pixels. Rendering
        // only the view tree must give none there.
        ASSERT_TRUE(waitFor([&] { return darkPixels(shot(1).get(), headingArea) > 50; }));
        EXPECT_EQ(darkPixels(tk::host::Screenshot::render(*window, 1).get(), headingArea), 0);
    }

    // The page turns one colour, so that pixels can be told exactly.
    eval(*detail, "var d = document.createElement('div'); d.style.cssText = 'position:fixed;left:0;top:0;"
                  "width:100%;height:100%;background:rgb(0,160,0);z-index:99999'; document.body.appendChild(d); 1");
    const Rgb green{0, 160, 0};
    const tk::Point inPage{W / 2, H / 2};
    // Waits until the overlay has painted, so later reads find pure green at the centre.
    ASSERT_TRUE(waitFor([&] { return near(pixel(shot(1).get(), static_cast<int>(inPage.x), static_cast<int>(inPage.y)), green); }))
        << text(pixel(shot(1).get(), static_cast<int>(inPage.x), static_cast<int>(inPage.y)));

    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        auto picture = shot(scale);
        auto at = [&](double x, double y) {
            // Points are scaled and floored to pixels; at scale 2 the point (W/2, 30) is read at
            // pixel (W, 60).
            return pixel(picture.get(), static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y * scale)));
        };
        EXPECT_TRUE(near(at(inPage.x, inPage.y), green)) << text(at(inPage.x, inPage.y));
        // The top bar is opaque white.
        EXPECT_TRUE(near(at(W / 2, 30), {255, 255, 255})) << "the top bar: " << text(at(W / 2, 30));
        // The bottom bar, rgb(232,232,232) at alpha 0.9, lies over the page.
        EXPECT_TRUE(near(at(W - 10, H - 3), {209, 225, 209})) << "the bottom bar: " << text(at(W - 10, H - 3));
    }

    SCOPED_TRACE("the same pixels as the window's own rendering, once that shows the page");
    // This local hides the fixture's `window` for the rest of the test.
    tk::host::CairoSurfacePtr window;
    // GTK's own rendering is retried until it too shows the green page.
    ASSERT_TRUE(waitFor([&] {
        window = windowPicture();
        return window && near(pixel(window.get(), static_cast<int>(inPage.x), static_cast<int>(inPage.y)), green);
    }));
    auto picture = shot(1);
    // Compares the page centre, the top bar, the bottom bar and one more point against GTK's
    // rendering, all at scale 1.
    for (tk::Point p : {inPage, tk::Point{W / 2, 30}, tk::Point{W - 10, H - 3}, tk::Point{20, 100}}) {
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        EXPECT_TRUE(near(pixel(picture.get(), x, y), pixel(window.get(), x, y)))
            << p.x << "," << p.y << ": " << text(pixel(picture.get(), x, y)) << " vs " << text(pixel(window.get(), x, y));
    }
}

} // namespace
} // namespace articlescreen
