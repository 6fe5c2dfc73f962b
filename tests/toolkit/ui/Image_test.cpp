#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "support/PictureBytes.h"
#include "support/TestEnvironment.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

using namespace tk;

namespace {

// A two-frame 1 × 1 GIF: a white frame for 0.1 s, then a black one for 0.2 s.
std::string twoFrameGif()
{
    const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, // screen 1x1, 2-colour table
        0xFF, 0xFF, 0xFF, 0, 0, 0,                          // white, black
        0x21, 0xF9, 4, 0, 10, 0, 0, 0,                      // 10/100 s
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,  // pixel 0 (white)
        0x21, 0xF9, 4, 0, 20, 0, 0, 0,                      // 20/100 s
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,  // pixel 1 (black)
        0x3B};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void writePng(const std::string& path, int w, int h)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::uint32_t pixel(cairo_surface_t* s, int x, int y)
{
    cairo_surface_flush(s);
    auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<std::uint32_t*>(row)[x];
}

struct ImageFixture : ::testing::Test {
    std::string folder = test::dataFolder() + "/resources";
    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        Settings::shared().resourcesDir = folder;
        Image::clearCache();
        writePng(folder + "/top.png", 20, 30);
        writePng(folder + "/back_a@2x.png", 40, 60);
        writeFile(folder + "/logo.svg",
                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="88" height="22" viewBox="0 0 88 22">)"
                  R"(<rect width="88" height="22" fill="#00ff00"/></svg>)");
        writeFile(folder + "/loading.gif", twoFrameGif());
        writeFile(folder + "/broken.png", "not a png");
        std::filesystem::create_directories(folder + "/hud");
        writePng(folder + "/hud/error.png", 37, 37);
        writePng(folder + "/hud/error@2x.png", 74, 74);
    }
    void TearDown() override
    {
        Settings::shared().resourcesDir.clear();
        Image::clearCache();
    }
};

} // namespace

TEST_F(ImageFixture, NamedImagesInEachFormatWithSizesInPoints)
{
    struct Case {
        const char* name;
        Size size;
        double scale;
        std::size_t frames;
    };
    const Case cases[] = {
        {"top", {20, 30}, 1, 1},
        {"back_a", {20, 30}, 2, 1}, // @2x: half the pixels in points
        {"logo", {88, 22}, 1, 1},
        {"loading", {1, 1}, 1, 2},
        {"top.png", {20, 30}, 1, 1},
    };
    for (const auto& c : cases) {
        auto image = Image::named(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), c.size) << c.name;
        EXPECT_EQ(image->scale(), c.scale) << c.name;
        EXPECT_EQ(image->frameCount(), c.frames) << c.name;
        EXPECT_EQ(image->name(), c.name);
    }
    EXPECT_EQ(Image::named("top"), Image::named("top")); // cached

    // A component's own folder; the screen's scale is picked first.
    auto error = Image::named("error.png", "hud");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->scale(), 2);
    EXPECT_EQ(error->size(), (Size{37, 37}));
    EXPECT_EQ(Image::named("error.png"), nullptr);
    EXPECT_TRUE(Image::named("logo")->isVector());
    EXPECT_EQ(pixel(Image::named("top")->surface(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(Image::named("logo")->surface(), 3, 3), 0xFF00FF00u);
}

TEST_F(ImageFixture, UnknownBrokenOrEscapingNamesGiveNull)
{
    EXPECT_EQ(Image::named("nothing"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);
    EXPECT_EQ(Image::named("broken"), nullptr);
    EXPECT_EQ(Image::named("../resources/top"), nullptr);
    EXPECT_EQ(Image::named("top", "../resources"), nullptr);
    EXPECT_EQ(Image::fromFile(folder + "/missing.png"), nullptr);
    EXPECT_EQ(Image::fromData(""), nullptr);
    EXPECT_EQ(Image::fromData("<svg"), nullptr);
    EXPECT_TRUE(LogSink::contains("image: no resource named nothing"));
}

TEST_F(ImageFixture, FromFileAndDrawing)
{
    auto image = Image::fromFile(folder + "/back_a@2x.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{20, 30}));

    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 50, 50);
    cairo_t* cr = cairo_create(target);
    Image::named("logo")->draw(cr, Rect(0, 0, 44, 11));
    image->draw(cr, Rect(10, 20, 10, 10));
    cairo_destroy(cr);
    EXPECT_EQ(pixel(target, 5, 5), 0xFF00FF00u);   // the SVG, scaled to half
    EXPECT_EQ(pixel(target, 45, 5), 0u);           // beyond it nothing
    EXPECT_EQ(pixel(target, 15, 25), 0xFFFF0000u); // the PNG
    cairo_surface_destroy(target);
}

// Both kinds stretch over the rectangle they are given, whatever its shape: a
// 4:1 SVG drawn into a square fills the square, corner to corner, as a
// scale-to-fill image view expects (no letterboxing).
TEST_F(ImageFixture, DrawingStretchesToTheRectangle)
{
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(target);
    Image::named("logo")->draw(cr, Rect(0, 0, 20, 20));
    Image::fromFile(folder + "/back_a@2x.png")->draw(cr, Rect(20, 20, 20, 5));
    cairo_destroy(cr);
    EXPECT_EQ(pixel(target, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(pixel(target, 18, 18), 0xFF00FF00u);
    EXPECT_EQ(pixel(target, 10, 21), 0u);
    EXPECT_EQ(pixel(target, 39, 21), 0xFFFF0000u);
    EXPECT_EQ(pixel(target, 39, 26), 0u);
    cairo_surface_destroy(target);
}

TEST_F(ImageFixture, GifFramesAdvanceOnTheRunLoopClock)
{
    auto gif = Image::named("loading");
    ASSERT_TRUE(gif && gif->isAnimated());
    EXPECT_DOUBLE_EQ(gif->frameDelay(0), 0.1);
    EXPECT_DOUBLE_EQ(gif->frameDelay(1), 0.2);
    EXPECT_DOUBLE_EQ(gif->loopDuration(), 0.3);
    EXPECT_EQ(pixel(gif->surface(0), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(gif->surface(1), 0, 0), 0xFF000000u);
    // Frames are composited when first drawn; drawn last frame first, each
    // still gets its own pixels and the timing is the same.
    auto again = Image::fromData(twoFrameGif());
    ASSERT_TRUE(again && again->isAnimated());
    EXPECT_EQ(again->size(), (Size{1, 1}));
    EXPECT_DOUBLE_EQ(again->loopDuration(), 0.3);
    EXPECT_EQ(pixel(again->surface(1), 0, 0), 0xFF000000u);
    EXPECT_EQ(pixel(again->surface(0), 0, 0), 0xFFFFFFFFu);

    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto view = std::make_shared<ImageView>(Rect(0, 0, 250, 80));
    view->setImage(gif);
    EXPECT_TRUE(view->isAnimating()); // an animated image plays by itself
    EXPECT_FALSE(ImageView::anyAnimatingInWindow());
    window->addSubview(view);
    EXPECT_TRUE(Animation::isAnimatingAnything());

    auto& loop = RunLoop::main();
    EXPECT_EQ(view->currentFrameIndex(), 0u);
    loop.advance(0.1);
    EXPECT_EQ(view->currentFrameIndex(), 1u);
    loop.advance(0.15);
    EXPECT_EQ(view->currentFrameIndex(), 1u);
    loop.advance(0.05);
    EXPECT_EQ(view->currentFrameIndex(), 0u); // looped
    loop.advance(0.45); // 0.75 s: half-way through the second loop's black frame
    EXPECT_EQ(view->currentFrameIndex(), 1u);

    view->stopAnimating();
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->currentFrameIndex(), 0u);
    EXPECT_FALSE(Animation::isAnimatingAnything());
    view->setImage(Image::named("top"));
    view->startAnimating(); // a still image does not play
    EXPECT_FALSE(view->isAnimating());
}

void expectNear(const Rect& a, const Rect& b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
    EXPECT_NEAR(a.width(), b.width(), 1e-9);
    EXPECT_NEAR(a.height(), b.height(), 1e-9);
}

TEST_F(ImageFixture, ImageViewPlacesTheImageByContentMode)
{
    auto view = std::make_shared<ImageView>(Rect(0, 0, 100, 100));
    view->setImage(Image::named("logo")); // 88 x 22
    EXPECT_EQ(view->imageRect(), Rect(0, 0, 100, 100));
    view->setContentMode(ContentMode::ScaleAspectFit);
    expectNear(view->imageRect(), Rect(0, 37.5, 100, 25));
    view->setContentMode(ContentMode::Center);
    expectNear(view->imageRect(), Rect(6, 39, 88, 22));
    view->sizeToFit();
    EXPECT_EQ(view->frame().size, (Size{88, 22}));
}

TEST(ShippedResources, EveryResourceDecodesByItsName)
{
    Image::clearCache();
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::sourceDir() + "/resources")) {
        auto ext = entry.path().extension().string();
        if (ext != ".png" && ext != ".svg" && ext != ".gif")
            continue;
        auto folder = std::filesystem::relative(entry.path().parent_path(), test::sourceDir() + "/resources");
        std::string stem = entry.path().stem().string();
        if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0)
            stem.resize(stem.size() - 3);
        auto image = Image::named(stem, folder == "." ? std::string() : folder.string());
        ASSERT_TRUE(image) << entry.path();
        EXPECT_GT(image->size().width, 0) << entry.path();
        if (ext == ".gif") {
            EXPECT_TRUE(image->isAnimated()) << entry.path();
        }
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no resources in this checkout";
}

namespace {

long peakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// Each of these took gigabytes once decoded, or crashed the app in Cairo (a
// side over 32767 gives an error surface with no pixels). Refused, they cost
// next to nothing: the size is read before any pixel is allocated.
TEST(ImageBudget, PicturesOverTheBudgetAreRefusedBeforeTheirPixelsExist)
{
    ASSERT_EQ(Screen::scale(), 2.0);
    struct Case {
        const char* what;
        std::string bytes;
        bool raster;
    };
    const Case cases[] = {
        {"PNG 32768 x 1, 1-bit grey", test::greyPng(32768, 1), true},
        {"PNG 20000 x 20000", test::greyPng(20000, 20000), true},
        {"PNG one column over 2048 x 2048", test::greyPng(2049, 2048), true},
        {"JPEG declaring 40000 x 40000", test::jpegDeclaring(40000, 40000), true},
        {"GIF 40000 x 1", test::dotsGif(40000, 1, 1), true},
        {"GIF of a 65535 x 65535 screen", test::dotsGif(65535, 65535, 1), true},
        {"GIF 2000 x 2000, 200 one-pixel frames", test::dotsGif(2000, 2000, 200), true},
        {"GIF 205 x 205, 100 frames", test::dotsGif(205, 205, 100), true},
        {"SVG declared 1e30 wide", test::sizedSvg("1e30", "1e30"), false},
        {"SVG declared 1025 x 1024 points (2050 x 2048 pixels)", test::sizedSvg("1025", "1024"), false},
        {"SVG declared 20000 x 1 points", test::sizedSvg("20000", "1"), false},
    };
    EXPECT_EQ(cases[0].bytes.size(), 83u);
    // The libraries' own set-up (gdk-pixbuf's GIF module, librsvg) is paid first.
    for (const auto& small : {test::greyPng(2, 2), test::dotsGif(2, 2, 2), test::jpegDeclaring(16, 9), test::sizedSvg("2", "2")})
        ASSERT_TRUE(Image::fromData(small));
    const long before = peakMemoryKiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Image::fromData(c.bytes, 1.0, c.what), nullptr);
        if (c.raster) {
            EXPECT_EQ(Image::fromRasterData(c.bytes, 1.0, c.what), nullptr);
        }
    }
    EXPECT_LT(peakMemoryKiB() - before, 32 * 1024);
    EXPECT_TRUE(LogSink::contains("image: refused PNG 32768 x 1, 1-bit grey: 32768 x 1 pixels x 1 frames is over the budget"));
    EXPECT_TRUE(LogSink::contains("image: refused GIF 2000 x 2000, 200 one-pixel frames: 2000 x 2000 pixels x 200 frames "
                                  "is over the budget"));
}

// Up to the budget and Cairo's largest side, pictures decode and draw.
TEST(ImageBudget, PicturesAtTheLimitsDecodeAndDraw)
{
    struct Case {
        const char* what;
        std::string bytes;
        Size size;
        std::size_t frames;
        int dot; // where the last frame shows `colour`, on the diagonal
        std::uint32_t colour;
        Rect drawn; // empty: at its own size, pixel for pixel
        Point probe;
    };
    const Case cases[] = {
        {"PNG 2048 x 2048", test::greyPng(2048, 2048), {2048, 2048}, 1, 100, 0xFF000000u, {}, {100, 100}},
        {"PNG 32767 x 1", test::greyPng(32767, 1), {32767, 1}, 1, 0, 0xFF000000u, {0, 0, 80, 60}, {40, 30}},
        {"GIF 200 x 200, 104 frames", test::dotsGif(200, 200, 104), {200, 200}, 104, 103, 0xFFFFFFFFu, {}, {103, 103}},
        {"SVG 1024 x 1024 points", test::sizedSvg("1024", "1024"), {1024, 1024}, 1, 9, 0xFFFF0000u, {}, {9, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = Image::fromData(c.bytes, 1.0, c.what);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.size);
        EXPECT_EQ(image->frameCount(), c.frames);
        image->prepare();
        cairo_surface_t* surface = image->surface(c.frames - 1);
        ASSERT_TRUE(surface);
        ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(pixel(surface, c.dot, c.dot), c.colour);

        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 128, 128);
        cairo_t* cr = cairo_create(target);
        image->draw(cr, c.drawn.isEmpty() ? Rect(Point{}, c.size) : c.drawn, c.frames - 1);
        cairo_destroy(cr);
        EXPECT_EQ(pixel(target, static_cast<int>(c.probe.x), static_cast<int>(c.probe.y)), c.colour);
        cairo_surface_destroy(target);
    }
}

// Pictures from outside are PNG, JPEG or GIF: an SVG's cost lies in its
// drawing, which its size does not bound (this one, 10^9 drawings in a
// couple of kilobytes, would hold the screen for hours), and gdk-pixbuf's
// other loaders (its own SVG one among them) are not used.
TEST(ImageBudget, PicturesFromOutsideAreRasterOnly)
{
    const std::string bomb = test::nestedUseSvg(10);
    EXPECT_LT(bomb.size(), 3000u);
    EXPECT_EQ(Image::fromRasterData(bomb), nullptr);
    EXPECT_EQ(Image::fromRasterData(test::sizedSvg("30", "20")), nullptr);
    EXPECT_EQ(Image::fromRasterData("<?xml version=\"1.0\"?>" + std::string(5000, ' ') + test::sizedSvg("30", "20")),
              nullptr);
    EXPECT_EQ(Image::fromRasterData("P1\n2 2\n0 1 1 0\n"), nullptr); // a PBM, which gdk-pixbuf reads
    // Resources are ours: an SVG among them decodes.
    EXPECT_TRUE(Image::fromData(test::sizedSvg("30", "20")));
    auto png = Image::fromRasterData(test::greyPng(3, 2));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), (Size{3, 2}));
    auto gif = Image::fromRasterData(test::dotsGif(3, 2, 2));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frameCount(), 2u);
}
