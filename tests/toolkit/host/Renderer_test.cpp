/*
 * Checks the toolkit's Cairo renderer by drawing a 200 × 200 white window to an image and reading
 * its pixels back. Each test adds views with backgrounds, clipping, alpha, transforms, corner
 * radii, text, images or controls. It then takes a shot through Screenshot::render after a layout
 * pass and compares pixels at window points, read at scale 2 by default, either exactly or within
 * a tolerance. Test images are drawn with Cairo and sent through PNG and Image::fromData, so they
 * arrive as the image loader would give them. Two tests call Renderer directly to count views
 * drawn, and one writes PNG files.
 */
#include "host/Renderer.h"
#include "host/Screenshot.h"

#include "foundation/RunLoop.h"
#include "support/TestEnvironment.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

using namespace tk;
using tk::host::Renderer;
using tk::host::Screenshot;

namespace {

// Channels are ints from 0 to 255; equality is member by member, so comparisons are exact unless
// near is used.
struct Pixel {
    int r, g, b, a;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Lets gtest print a pixel in failure messages.
std::ostream& operator<<(std::ostream& os, const Pixel& p)
{
    return os << "rgba(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// The pixel at window point (x, y) of a picture drawn at `scale`.
Pixel pixelAt(cairo_surface_t* surface, double x, double y, double scale = 2)
{
    // Point to pixel: (20, 20) at scale 2 is pixel (40, 40), and truncation maps a half point such
    // as 59.5 to pixel 119.
    int px = static_cast<int>(x * scale);
    int py = static_cast<int>(y * scale);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // An ARGB32 pixel is one native-endian 32-bit word with alpha in the top byte, then red, green
    // and blue; Cairo stores colour premultiplied, so only opaque pixels read back their plain
    // colour, and callers must keep the point inside the surface.
    auto v = *reinterpret_cast<const std::uint32_t*>(data + py * stride + px * 4);
    return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF),
            static_cast<int>(v >> 24)};
}

// Each channel may differ by up to tolerance, 3 by default, for places where blending rounds.
bool near(const Pixel& p, const Pixel& q, int tolerance = 3)
{
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance &&
           std::abs(p.a - q.a) <= tolerance;
}

const Pixel white{255, 255, 255, 255};
const Pixel red{255, 0, 0, 255};
const Pixel blue{0, 0, 255, 255};

std::shared_ptr<View> box(const Rect& frame, Color color)
{
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(color);
    return v;
}

// The surface as a PNG at scale 1, decoded as the image loader would.
ImageRef pngImage(cairo_surface_t* surface, const std::string& name)
{
    std::string png;
    // Cairo hands the PNG bytes to the callback in pieces, each appended to png; returning success
    // lets the writing go on.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    // Decoded at scale 1, so one image pixel is one point.
    return Image::fromData(png, 1, name);
}

// A 20 × 10 point PNG at scale 1: left half red, right half blue.
ImageRef twoColourImage()
{
    // A Cairo ARGB32 image filled as two 10 × 10 squares.
    host::CairoSurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 10));
    host::CairoPtr cr(cairo_create(s.get()));
    cairo_set_source_rgb(cr.get(), 1, 0, 0);
    cairo_rectangle(cr.get(), 0, 0, 10, 10);
    cairo_fill(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 1);
    cairo_rectangle(cr.get(), 10, 0, 10, 10);
    cairo_fill(cr.get());
    return pngImage(s.get(), "twoColour");
}

// A PNG of `width` × `height` pixels in one colour, as the image loader would decode it.
ImageRef solidImage(int width, int height, double r, double g, double b, const std::string& name)
{
    host::CairoSurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    host::CairoPtr cr(cairo_create(s.get()));
    cairo_set_source_rgb(cr.get(), r, g, b);
    // cairo_paint fills the whole surface with the source colour.
    cairo_paint(cr.get());
    return pngImage(s.get(), name);
}

// Steps of half a point visit each pixel of the area once at scale 2; a pixel counts as dark when
// all three colour channels are below 128.
int darkPixels(cairo_surface_t* surface, const Rect& area, double scale = 2)
{
    int count = 0;
    for (double y = area.y(); y < area.maxY(); y += 0.5)
        for (double x = area.x(); x < area.maxX(); x += 0.5) {
            Pixel p = pixelAt(surface, x, y, scale);
            if (p.r < 128 && p.g < 128 && p.b < 128)
                ++count;
        }
    return count;
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<Window>(Rect(0, 0, 200, 200));
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
    }
    // layoutIfNeeded applies pending layout first, so the picture shows current frames; at scale 2
    // the 200-point window becomes 400 × 400 pixels.
    host::CairoSurfacePtr shot(double scale = 2)
    {
        window->layoutIfNeeded();
        return Screenshot::render(*window, scale);
    }
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(RendererTest, BackgroundsClippingAlphaTransformAndScrollOffset)
{
    // A red square spanning 10 to 40 on both axes: (20, 20) is inside, (5, 5) outside.
    window->addSubview(box(Rect(10, 10, 30, 30), Color::rgb(255, 0, 0)));

    // A clipping parent cuts its child at its edge; a non-clipping one does not.
    auto clip = box(Rect(50, 10, 40, 40), Color::white());
    // Each child at (20, 20) in its 40-point parent reaches 40 points past the parent's right and
    // bottom edges; for clip that is window x 70 to 130, cut at 90.
    clip->setClipsToBounds(true);
    clip->addSubview(box(Rect(20, 20, 60, 60), Color::rgb(0, 0, 255)));
    window->addSubview(clip);
    auto open = box(Rect(110, 10, 40, 40), Color::white());
    open->addSubview(box(Rect(20, 20, 60, 60), Color::rgb(0, 0, 255)));
    window->addSubview(open);

    // Half-transparent green over white.
    auto faded = box(Rect(10, 100, 30, 30), Color::rgb(0, 255, 0));
    // Half green over white blends to about (128, 255, 128).
    faded->setAlpha(0.5);
    window->addSubview(faded);

    // Scaled to half about its centre: (60,100)-(100,140) shows (70,110)-(90,130).
    auto scaled = box(Rect(60, 100, 40, 40), Color::rgb(255, 0, 0));
    scaled->setTransform(AffineTransform::scale(0.5, 0.5));
    window->addSubview(scaled);

    // A scroll offset of 20 shows the child 20 points higher.
    auto scroller = std::make_shared<View>(Rect(110, 100, 60, 60));
    // A bounds origin of y 20 shifts content up: the child at y 30 to 40 shows at window y 110 to
    // 120, so (140, 112) is blue and (140, 132) white.
    scroller->setClipsToBounds(true);
    scroller->addSubview(box(Rect(0, 30, 60, 10), Color::rgb(0, 0, 255)));
    scroller->setBounds(Rect(0, 20, 60, 60));
    window->addSubview(scroller);

    auto surface = shot();
    EXPECT_EQ(pixelAt(surface.get(), 20, 20), red);
    EXPECT_EQ(pixelAt(surface.get(), 5, 5), white);
    EXPECT_EQ(pixelAt(surface.get(), 80, 40), blue);
    EXPECT_EQ(pixelAt(surface.get(), 95, 40), white) << "clipped away";
    EXPECT_EQ(pixelAt(surface.get(), 155, 40), blue) << "no clipping";
    EXPECT_TRUE(near(pixelAt(surface.get(), 20, 110), Pixel{128, 255, 128, 255})) << pixelAt(surface.get(), 20, 110);
    EXPECT_EQ(pixelAt(surface.get(), 62, 102), white);
    EXPECT_EQ(pixelAt(surface.get(), 80, 120), red);
    EXPECT_EQ(pixelAt(surface.get(), 140, 112), blue);
    EXPECT_EQ(pixelAt(surface.get(), 140, 132), white);
}

TEST_F(RendererTest, CornerRadiusAndBorder)
{
    auto rounded = box(Rect(20, 20, 100, 100), Color::rgb(255, 0, 0));
    // A radius of 30 leaves (22, 22) outside the curve; the 4-point border runs from y 20 to 24,
    // so (70, 21) lies in it.
    rounded->layer().setCornerRadius(30);
    rounded->layer().setBorderWidth(4);
    rounded->layer().setBorderColor(Color::rgb(0, 0, 255));
    window->addSubview(rounded);
    auto surface = shot();
    EXPECT_EQ(pixelAt(surface.get(), 22, 22), white) << "outside the rounded corner";
    EXPECT_EQ(pixelAt(surface.get(), 70, 21), blue) << "border along the top edge";
    EXPECT_EQ(pixelAt(surface.get(), 70, 70), red);
}

TEST_F(RendererTest, PresentedValuesShowWhileAnimating)
{
    auto mover = box(Rect(0, 0, 20, 20), Color::rgb(255, 0, 0));
    window->addSubview(mover);
    Animation::Options options;
    options.duration = 1;
    options.curve = AnimationCurve::Linear;
    // Linear motion over 1 s, from x 0 to x 100.
    Animation::animate(options, [&] { mover->setFrame(Rect(100, 0, 20, 20)); });
    // After 0.5 s the presented x is 50, so the box covers 50 to 70 while the model position, 100
    // to 120, is still blank.
    RunLoop::main().advance(0.5);
    auto surface = shot();
    EXPECT_EQ(pixelAt(surface.get(), 60, 10), red) << "half way";
    EXPECT_EQ(pixelAt(surface.get(), 110, 10), white) << "the model value is not drawn yet";
    // 0.6 s more passes the 1 s end, so the final frame shows.
    RunLoop::main().advance(0.6);
    surface = shot();
    EXPECT_EQ(pixelAt(surface.get(), 110, 10), red);
}

TEST_F(RendererTest, LabelsDrawTheirTextWithinTheirBounds)
{
    auto label = std::make_shared<Label>(Rect(10, 10, 180, 30));
    label->setText("新闻测试");
    label->setFont(Font::systemFont(20));
    window->addSubview(label);

    auto coloured = std::make_shared<Label>(Rect(10, 50, 180, 30));
    coloured->setText("红色");
    coloured->setTextColor(Color::rgb(255, 0, 0));
    coloured->setTextAlignment(TextAlignment::Right);
    window->addSubview(coloured);

    auto surface = shot();
    // Dark pixels must appear in the left half of the first label's area and none in the 10-point
    // gap between the labels.
    EXPECT_GT(darkPixels(surface.get(), Rect(10, 10, 90, 30)), 50) << "left-aligned text starts at the left";
    EXPECT_EQ(darkPixels(surface.get(), Rect(10, 40, 180, 10)), 0);
    int reddish = 0;
    // Every clearly red pixel of the second label must lie right of x 100, the label's middle.
    for (double x = 10; x < 190; x += 0.5)
        for (double y = 50; y < 80; y += 0.5) {
            Pixel p = pixelAt(surface.get(), x, y);
            if (p.r > 200 && p.g < 100 && p.b < 100) {
                ++reddish;
                EXPECT_GT(x, 100) << "right-aligned";
            }
        }
    EXPECT_GT(reddish, 20);
}

TEST_F(RendererTest, ImagesFollowTheirContentMode)
{
    auto image = twoColourImage();
    ASSERT_TRUE(image);
    // Aspect fit in a 100 × 100 view: 100 × 50 centred vertically.
    auto fit = std::make_shared<ImageView>(Rect(0, 0, 100, 100));
    // The 20 × 10 image scaled to 100 wide is 50 tall at y 25 to 75: (50, 10) is letterbox, (20,
    // 50) is the red half and (80, 50) the blue half.
    fit->setContentMode(ContentMode::ScaleAspectFit);
    fit->setImage(image);
    window->addSubview(fit);
    // Aspect fill in a clipped 50 × 50 view: 100 × 50, only the middle shows.
    auto fill = std::make_shared<ImageView>(Rect(120, 0, 50, 50));
    // Filling 50 × 50 scales the image by 5 to 100 × 50, centred, so it spans window x 95 to 195
    // with the colour change at 145; clipping keeps only 120 to 170.
    fill->setContentMode(ContentMode::ScaleAspectFill);
    fill->setClipsToBounds(true);
    fill->setImage(image);
    window->addSubview(fill);

    auto surface = shot();
    EXPECT_EQ(pixelAt(surface.get(), 50, 10), white) << "letterbox";
    EXPECT_EQ(pixelAt(surface.get(), 20, 50), red);
    EXPECT_EQ(pixelAt(surface.get(), 80, 50), blue);
    EXPECT_EQ(pixelAt(surface.get(), 125, 25), red);
    EXPECT_EQ(pixelAt(surface.get(), 165, 25), blue);
    EXPECT_EQ(pixelAt(surface.get(), 110, 25), white) << "clipped overflow";
}

TEST_F(RendererTest, ButtonsShowTheirStateAndSwitchesTheirPosition)
{
    auto button = std::make_shared<Button>(Rect(10, 10, 80, 40));
    // The 20 × 10 image stretched to 80 × 40: red on x 10 to 50, blue on x 50 to 90.
    button->setBackgroundImage(twoColourImage(), Control::Normal);
    window->addSubview(button);
    auto selected = std::make_shared<Button>(Rect(100, 10, 80, 40));
    selected->setBackgroundColor(Color::white());
    selected->setTitle("关", Control::Normal);
    selected->setTitle("开", Control::Selected);
    selected->setTitleColor(Color::black(), Control::Normal);
    // Being selected makes the Selected title current, and its text must draw dark on the white
    // button.
    selected->setSelected(true);
    window->addSubview(selected);

    auto on = std::make_shared<Switch>(Rect(10, 100, 51, 31));
    on->setOn(true);
    window->addSubview(on);
    auto off = std::make_shared<Switch>(Rect(100, 100, 51, 31));
    window->addSubview(off);

    auto surface = shot();
    EXPECT_EQ(pixelAt(surface.get(), 20, 30), red);
    EXPECT_EQ(pixelAt(surface.get(), 80, 30), blue);
    EXPECT_EQ(selected->currentTitle(), "开");
    EXPECT_GT(darkPixels(surface.get(), Rect(100, 10, 80, 40)), 20);

    Pixel onTrack = pixelAt(surface.get(), 16, 115);
    // A track pixel of the on switch, compared with a wider tolerance of 10.
    EXPECT_TRUE(near(onTrack, Pixel{76, 217, 100, 255}, 10)) << onTrack;
    EXPECT_EQ(pixelAt(surface.get(), 145, 115), white) << "off: white track right of the thumb";

    // A held custom button darkens its picture.
    button->setHighlighted(true);
    // Red drops below 200 while green stays at 0: the picture is darkened, not tinted.
    surface = shot();
    Pixel held = pixelAt(surface.get(), 20, 30);
    EXPECT_LT(held.r, 200);
    EXPECT_EQ(held.g, 0);
}

TEST_F(RendererTest, TextFieldShowsPlaceholderThenText)
{
    auto field = std::make_shared<TextField>(Rect(10, 10, 180, 30));
    field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    field->setPlaceholder("昵称");
    // On a black window the white field and grey placeholder stand out; grey here means red equal
    // to green and between 120 and 230.
    window->setBackgroundColor(Color::black());
    window->addSubview(field);
    auto surface = shot();
    EXPECT_EQ(pixelAt(surface.get(), 100, 25), white) << "rounded field is white inside";
    int placeholderGrey = 0;
    for (double x = 10; x < 60; x += 0.5)
        for (double y = 10; y < 40; y += 0.5) {
            Pixel p = pixelAt(surface.get(), x, y);
            placeholderGrey += p.r > 120 && p.r < 230 && p.r == p.g;
        }
    EXPECT_GT(placeholderGrey, 10);
    // Setting text replaces the placeholder with dark text.
    field->setText("abc");
    surface = shot();
    EXPECT_GT(darkPixels(surface.get(), Rect(12, 12, 40, 26)), 10);
}

TEST_F(RendererTest, ScreenshotIsAPngOfTheWindowAtTheScale)
{
    window->addSubview(box(Rect(0, 0, 100, 100), Color::rgb(255, 0, 0)));
    // At scale 2 each side doubles from 200 points to 400 pixels; pixelAt's default scale 2 reads
    // the 100-point red square at pixel (100, 100).
    std::string path = test::dataFolder() + "/shot.png";
    std::string error;
    ASSERT_TRUE(Screenshot::writePng(*window, path, 2, &error)) << error;
    host::CairoSurfacePtr png(cairo_image_surface_create_from_png(path.c_str()));
    ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png.get()), 400);
    EXPECT_EQ(cairo_image_surface_get_height(png.get()), 400);
    EXPECT_EQ(pixelAt(png.get(), 50, 50), red);
    EXPECT_EQ(pixelAt(png.get(), 150, 150), white);

    ASSERT_TRUE(Screenshot::writePng(*window, path, 1, &error)) << error;
    png.reset(cairo_image_surface_create_from_png(path.c_str()));
    EXPECT_EQ(cairo_image_surface_get_width(png.get()), 200);

    // A path under missing folders fails with a message containing "cannot write" and must not
    // create the folders.
    EXPECT_FALSE(Screenshot::writePng(*window, test::dataFolder() + "/no/such/folder/x.png", 2, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(test::dataFolder() + "/no/such/folder"));
}

TEST_F(RendererTest, ScrollIndicatorsShowWhileTheUserScrollsThenFade)
{
    // 100 points of a 400-point list, at (50, 50): the bar is 36 points long
    // (a quarter of the 95-point track is less), in the column at x = 146.
    auto list = std::make_shared<ScrollView>(Rect(50, 50, 100, 100));
    // Scroll range is 400 less 100, that is 300 points.
    list->setBackgroundColor(Color::white());
    list->setContentSize(Size{100, 400});
    window->addSubview(list);
    // The rows of the bar's column that are drawn darker than the white.
    auto bar = [&](double x = 146) {
        auto surface = shot();
        std::vector<double> rows;
        for (double y = 50; y < 150; y += 0.5)
            if (pixelAt(surface.get(), x, y).r < 230)
                rows.push_back(y);
        return rows;
    };

    // A jump without animation and without a touch stays free of indicators.
    list->setContentOffset(Point{0, 100}, false);
    EXPECT_TRUE(bar().empty()) << "a programmatic jump shows no indicator";

    TouchDriver finger(*window);
    finger.down({100, 140});
    // Moving the finger up 40 points in two steps scrolls from 100 to 140.
    finger.move({100, 120});
    finger.move({100, 100});
    auto rows = bar();
    ASSERT_FALSE(rows.empty()) << "shown while dragging";
    // The first marked row gives the bar's top inside the list, and half a point is added for the
    // last row; 59 is the 95-point track less the 36-point bar, so 140 of 300 puts the top near
    // 2.5 + 27.5, about 30.
    double top = rows.front() - 50, length = rows.back() - rows.front() + 0.5;
    EXPECT_NEAR(length, 36, 1.5);
    // 140 of the 300 points of scrolling: 140/300 of the way down the track.
    EXPECT_NEAR(top, 2.5 + (95 - 36) * 140.0 / 300, 1.5);
    EXPECT_TRUE(bar(130).empty()) << "a thin bar at the right edge";

    finger.up();
    // Two seconds let any deceleration finish and the indicators fade.
    TouchDriver::wait(2);
    ASSERT_FALSE(list->isDecelerating());
    EXPECT_TRUE(bar().empty()) << "gone once the list has stopped";

    // A flash shows them for the hold, then they fade.
    list->flashScrollIndicators();
    // Samples the bar's middle: track start 2.5, plus its position along the 59 free points, plus
    // half of 36.
    auto full = pixelAt(shot().get(), 146, 50 + 2.5 + (95 - 36) * list->contentOffset().y / 300 + 18);
    TouchDriver::wait(Renderer::indicatorHold + Renderer::indicatorFade / 2);
    auto fading = pixelAt(shot().get(), 146, 50 + 2.5 + (95 - 36) * list->contentOffset().y / 300 + 18);
    // Fading raises red toward white, so mid-fade red is above full strength but still short of
    // 255.
    EXPECT_LT(full.r, fading.r);
    EXPECT_LT(fading.r, 255);
    // After the rest of the fade nothing remains.
    TouchDriver::wait(Renderer::indicatorFade);
    EXPECT_TRUE(bar().empty());

    // An axis with nothing to scroll, or a hidden indicator, shows no bar.
    list->setShowsVerticalScrollIndicator(false);
    // The content is exactly the view's width, so vertical is the only scrolling axis, and with
    // its indicator hidden a flash draws nothing.
    list->flashScrollIndicators();
    EXPECT_TRUE(bar().empty());
}

TEST_F(RendererTest, ImagesOfAnySizeStayInsideTheirViewInEveryContentMode)
{
    // A 1 × 1 cover stretched over a 100 × 62 row picture once bled a blur
    // far past the view; odd sizes and every mode must keep to the bounds.
    struct Case {
        const char* what;
        int width, height;
        ContentMode mode;
        bool clips;
    };
    // Sizes from 1 × 1 to 500 × 310 against a 100 × 62 view; the aspect-fill and centre cases
    // clip.
    const Case cases[] = {
        {"1x1 stretched", 1, 1, ContentMode::ScaleToFill, false},
        {"1x1 aspect fit", 1, 1, ContentMode::ScaleAspectFit, false},
        {"1x1 aspect fill, clipped", 1, 1, ContentMode::ScaleAspectFill, true},
        {"3x7 stretched", 3, 7, ContentMode::ScaleToFill, false},
        {"3x7 aspect fit", 3, 7, ContentMode::ScaleAspectFit, false},
        {"7x3 aspect fill, clipped", 7, 3, ContentMode::ScaleAspectFill, true},
        {"5x5 centred, clipped", 5, 5, ContentMode::Center, true},
        {"500x310 stretched", 500, 310, ContentMode::ScaleToFill, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->setBackgroundColor(Color::white());
        // Copies the subviews first, because removing from the superview changes the list being
        // walked.
        for (const auto& sub : std::vector<std::shared_ptr<View>>(window->subviews().begin(), window->subviews().end()))
            sub->removeFromSuperview();
        auto view = std::make_shared<ImageView>(Rect(50, 60, 100, 62));
        view->setContentMode(c.mode);
        view->setClipsToBounds(c.clips);
        view->setImage(solidImage(c.width, c.height, 1, 0, 0, c.what));
        window->addSubview(view);

        // Samples half a point outside each edge: y 59.5 above the top at 60, y 122 at the bottom
        // edge, x 49.5 left and x 150 right.
        auto surface = shot();
        // Just outside each edge, along its whole length: untouched.
        for (double x = 46; x < 154; x += 0.5) {
            EXPECT_EQ(pixelAt(surface.get(), x, 59.5), white) << "above, x " << x;
            EXPECT_EQ(pixelAt(surface.get(), x, 122), white) << "below, x " << x;
        }
        for (double y = 56; y < 126; y += 0.5) {
            EXPECT_EQ(pixelAt(surface.get(), 49.5, y), white) << "left, y " << y;
            EXPECT_EQ(pixelAt(surface.get(), 150, y), white) << "right, y " << y;
        }
        // Inside the picture's own rectangle: its colour, up to the edges.
        Rect picture = view->imageRect().intersection(view->bounds());
        // The centre of the visible part of the picture, moved into window coordinates, must be
        // red.
        Point origin = view->frame().origin;
        EXPECT_EQ(pixelAt(surface.get(), origin.x + picture.midX(), origin.y + picture.midY()), red);
        // Stretching fills the view, so its first pixel and its last, half a point in from the far
        // corner, must be red.
        if (c.mode == ContentMode::ScaleToFill) {
            EXPECT_EQ(pixelAt(surface.get(), 50, 60), red) << "first pixel";
            EXPECT_EQ(pixelAt(surface.get(), 149.5, 121.5), red) << "last pixel";
        }
        if (c.mode == ContentMode::ScaleAspectFit) {
            // The letterbox beside a fitted picture stays empty too.
            Rect fitted = view->imageRect();
            // On each axis where the picture falls short of the view, sample one point before its
            // edge, otherwise use the middle: a 1 × 1 picture fits as 62 × 62 at x 19, giving
            // window x 68 at mid-height.
            double besideX = fitted.width() < 99 ? origin.x + fitted.x() - 1 : origin.x + 50;
            double besideY = fitted.height() < 61 ? origin.y + fitted.y() - 1 : origin.y + 31;
            EXPECT_EQ(pixelAt(surface.get(), besideX, besideY), white);
        }
    }
}

TEST_F(RendererTest, RedrawsFollowChangedTextImagesAndSizes)
{
    // Shaped text and scaled pictures are kept between frames: a change must
    // show at the next frame all the same.
    auto label = std::make_shared<Label>(Rect(10, 10, 180, 30));
    label->setFont(Font::systemFont(20));
    label->setText("一");
    window->addSubview(label);
    auto picture = std::make_shared<ImageView>(Rect(10, 100, 40, 40));
    picture->setImage(solidImage(30, 30, 1, 0, 0, "red"));
    window->addSubview(picture);

    auto surface = shot();
    // A single 20-point character leaves x 60 onward free of dark pixels.
    EXPECT_EQ(darkPixels(surface.get(), Rect(60, 10, 130, 30)), 0) << "one character, at the left";
    EXPECT_EQ(pixelAt(surface.get(), 30, 120), red);

    label->setText("一二三四五六七八");
    // Same size, new colour: a copy kept from the earlier frame would still show red.
    picture->setImage(solidImage(30, 30, 0, 0, 1, "blue"));
    surface = shot();
    EXPECT_GT(darkPixels(surface.get(), Rect(60, 10, 130, 30)), 50) << "the longer text shows";
    EXPECT_EQ(pixelAt(surface.get(), 30, 120), blue) << "the new picture, not the old one's copy";

    // The same picture at another size, then a colour change of the same text.
    picture->setFrame(Rect(10, 100, 80, 80));
    label->setTextColor(Color::rgb(255, 0, 0));
    surface = shot();
    // 80 × 80 from (10, 100) ends at x 90, so (85, 175) is inside and (95, 175) outside.
    EXPECT_EQ(pixelAt(surface.get(), 85, 175), blue) << "drawn at the new size";
    EXPECT_EQ(pixelAt(surface.get(), 95, 175), white);
    // Once the text is red, no dark pixels remain.
    EXPECT_EQ(darkPixels(surface.get(), Rect(10, 10, 180, 30)), 0) << "no longer black";
    int reddish = 0;
    for (double x = 10; x < 190; x += 0.5)
        for (double y = 10; y < 40; y += 0.5) {
            Pixel p = pixelAt(surface.get(), x, y);
            reddish += p.r > 200 && p.g < 100 && p.b < 100;
        }
    EXPECT_GT(reddish, 50);
}

TEST_F(RendererTest, CoveredAndOffScreenViewsAreSkippedUntilTheyShow)
{
    // A drawer of many views under an opaque page, as the side menu keeps it.
    auto drawer = box(Rect(0, 0, 200, 200), Color::rgb(255, 0, 0));
    // Twenty blue stripes across the drawer, each 8 points tall and placed every 10 points.
    for (int i = 0; i < 20; ++i)
        drawer->addSubview(box(Rect(10, 10 * i, 100, 8), Color::rgb(0, 0, 255)));
    window->addSubview(drawer);
    auto page = box(Rect(0, 0, 200, 200), Color::white());
    window->addSubview(page);
    // Placed at x 500, wholly outside the 200-point window.
    auto away = box(Rect(500, 0, 50, 50), Color::rgb(0, 0, 255));
    window->addSubview(away);

    // A 400 × 400 surface drawn with a scale of 2 matches the reading scale of pixelAt; one
    // renderer draws each frame onto the same surface.
    host::CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 400));
    Renderer renderer;
    auto frame = [&] {
        window->layoutIfNeeded();
        host::CairoPtr cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), 2, 2);
        renderer.draw(cr.get(), *window);
    };
    frame();
    EXPECT_EQ(pixelAt(surface.get(), 50, 5), white);
    // The opaque page covers the drawer and all its stripes, and the away view is off-screen, so
    // of the 24 views only the window and the page are drawn.
    EXPECT_EQ(renderer.viewsDrawn(), 2u) << "the window and the page only";

    // The page slides aside: what it uncovers shows at once.
    page->setFrame(Rect(120, 0, 200, 200));
    // The page now covers x 120 onward: the first stripe (x 10 to 110, y 0 to 8) shows at (50, 5)
    // and bare drawer at (115, 5).
    frame();
    EXPECT_EQ(pixelAt(surface.get(), 50, 5), blue);
    EXPECT_EQ(pixelAt(surface.get(), 115, 5), red);
    EXPECT_EQ(pixelAt(surface.get(), 150, 5), white);

    // A translucent or rounded page hides nothing.
    page->setFrame(Rect(0, 0, 200, 200));
    // Half white over a blue stripe gives about (128, 128, 255).
    page->setAlpha(0.5);
    frame();
    Pixel through = pixelAt(surface.get(), 50, 5);
    EXPECT_TRUE(near(through, Pixel{128, 128, 255, 255})) << through;
    page->setAlpha(1);
    // A radius of 20 leaves the page's corners open, so the red drawer shows at (1, 199) near the
    // bottom-left corner.
    page->layer().setCornerRadius(20);
    frame();
    EXPECT_EQ(pixelAt(surface.get(), 1, 199), red) << "the drawer in the rounded corner";
    EXPECT_EQ(pixelAt(surface.get(), 100, 100), white);
}

TEST_F(RendererTest, SubviewsOutsideTheirParentShowWhenTheParentIsCoveredOrTranslucent)
{
    // The parent lies under an opaque view, its child reaches out beyond it.
    auto parent = box(Rect(10, 10, 50, 50), Color::rgb(255, 0, 0));
    // The child at x 60 in a parent at x 10 spans window x 70 to 110, past the white cover that
    // ends at 65.
    parent->addSubview(box(Rect(60, 0, 40, 40), Color::rgb(0, 0, 255)));
    window->addSubview(parent);
    window->addSubview(box(Rect(0, 0, 65, 65), Color::white()));
    // A translucent parent whose child stands outside its bounds: the
    // group holds the child too.
    auto faded = box(Rect(10, 120, 30, 30), Color::rgb(0, 255, 0));
    faded->setAlpha(0.5);
    // The black child sits at window x 110 to 140, outside the faded parent; drawn in the same
    // half-alpha group, it shows as mid grey over white.
    faded->addSubview(box(Rect(100, 0, 30, 30), Color::rgb(0, 0, 0)));
    window->addSubview(faded);

    auto surface = shot();
    EXPECT_EQ(pixelAt(surface.get(), 30, 30), white) << "the parent is covered";
    EXPECT_EQ(pixelAt(surface.get(), 90, 30), blue) << "its child is not";
    EXPECT_TRUE(near(pixelAt(surface.get(), 20, 130), Pixel{128, 255, 128, 255})) << pixelAt(surface.get(), 20, 130);
    EXPECT_TRUE(near(pixelAt(surface.get(), 120, 130), Pixel{128, 128, 128, 255})) << pixelAt(surface.get(), 120, 130);
}
