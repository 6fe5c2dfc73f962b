/*
 * Checks the app's picture resources on disk. Every named resource must resolve through tk::Paths
 * to exactly one file among PNG, SVG and GIF; SVGs must not contain text elements, and each file
 * must decode at the expected point size. GIFs must also keep animating. Raster files are decoded
 * with gdk-pixbuf and SVGs with librsvg. GLib objects and errors are held in unique_ptrs with
 * custom deleters, so they are released on every return path, including ASSERT early returns.
 */
#include "foundation/Paths.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Width and height are in points; the file's pixel size is divided by pixelsPerPoint. For example,
// an image 74 pixels wide with 2 pixels per point measures 37 points. SVGs ignore this field.
struct Resource {
    const char* name;
    double width; // points
    double height;
    double pixelsPerPoint = 1; // for PNG and GIF files
};

// Every picture the app refers to by name, at the size it is drawn in.
const Resource kResources[] = {
    {"rollpic_default", 100, 72}, {"top", 26, 26},
    {"shipin", 26, 15}, {"dujia", 26, 15},
    {"logo", 80, 18}, {"tit_b", 80, 18},
    {"setting2", 30, 26}, {"noNet", 110, 150},
    {"back_a", 12, 20}, {"back_b", 10, 20},
    {"brenlo", 100, 20}, {"colle", 25, 25},
    {"ntb_3_hover", 25, 25}, {"share", 25, 25},
    {"comtCount", 35, 21}, {"qq_share", 60, 60},
    {"weixin_share", 60, 60}, {"sina_share", 60, 60},
    {"malvet", 80, 80}, {"qq", 80, 80},
    {"sina", 80, 80}, {"collect", 183, 164},
    {"hud/error", 37, 37}, {"hud/error@2x", 37, 37, 2},
    // Read by path and stretched over the article view.
    {"loading8", 375, 667, 2},
    {"loading", 250, 80}, {"loadImg1", 35, 35},
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// caller rejects.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Points of a raster file, or of an SVG's intrinsic size.
bool pointSize(const std::string& path, const std::string& type, double ppp, double& w, double& h)
{
    // An SVG's intrinsic pixel size is used as-is, without pixelsPerPoint. librsvg returns false
    // when the document's size cannot be expressed in pixels.
    if (type == "svg") {
        GError* raw = nullptr;
        GRef<RsvgHandle> handle(rsvg_handle_new_from_file(path.c_str(), &raw));
        // Taking ownership right away frees the GError on every path; a null error is never passed
        // to the deleter.
        ErrorPtr error(raw);
        if (!handle) {
            ADD_FAILURE() << path << ": " << error->message;
            return false;
        }
        return rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h);
    }
    GError* raw = nullptr;
    // The animation loader also reads PNGs, so one path measures every raster type.
    GRef<GdkPixbufAnimation> image(gdk_pixbuf_animation_new_from_file(path.c_str(), &raw));
    ErrorPtr error(raw);
    if (!image) {
        ADD_FAILURE() << path << ": " << error->message;
        return false;
    }
    w = gdk_pixbuf_animation_get_width(image.get()) / ppp;
    h = gdk_pixbuf_animation_get_height(image.get()) / ppp;
    return true;
}

} // namespace

TEST(Resources, EveryNamedPictureHasOneFileThatDecodesAtItsPointSize)
{
    for (const auto& r : kResources) {
        SCOPED_TRACE(r.name);
        std::vector<std::pair<std::string, std::string>> found;
        // All three types are probed so that a duplicate in another format fails the single-file
        // check.
        for (const char* type : {"png", "svg", "gif"})
            if (auto path = tk::Paths::resourcePath(r.name, type); !path.empty())
                found.emplace_back(type, path);
        ASSERT_EQ(found.size(), 1u) << "one file among .png, .svg and .gif";
        const auto& [type, path] = found.front();

        const std::string bytes = contents(path);
        ASSERT_FALSE(bytes.empty());
        if (type == "svg") {
            // Text elements would depend on the fonts installed when the image is drawn.
            EXPECT_EQ(bytes.find("<text"), std::string::npos) << "text must be outlines, not fonts";
        }

        double w = 0, h = 0;
        ASSERT_TRUE(pointSize(path, type, r.pixelsPerPoint, w, h));
        EXPECT_DOUBLE_EQ(w, r.width);
        EXPECT_DOUBLE_EQ(h, r.height);
    }
}

TEST(Resources, GifsAreAnimatedAndLoopForever)
{
    for (const char* name : {"loading", "loadImg1"}) {
        SCOPED_TRACE(name);
        const auto path = tk::Paths::resourcePath(name, "gif");
        ASSERT_FALSE(path.empty());
        GError* raw = nullptr;
        GRef<GdkPixbufAnimation> gif(gdk_pixbuf_animation_new_from_file(path.c_str(), &raw));
        ErrorPtr error(raw);
        ASSERT_TRUE(gif) << error->message;
        EXPECT_FALSE(gdk_pixbuf_animation_is_static_image(gif.get()));

        // gdk-pixbuf's iterator still takes the old GTimeVal.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GTimeVal now{0, 0};
        // The iterator starts at time zero. Each step advances the clock by exactly the current
        // frame's delay.
        GRef<GdkPixbufAnimationIter> it(gdk_pixbuf_animation_get_iter(gif.get(), &now));
        int changes = 0;
        for (int step = 0; step < 100; ++step) {
            const int delay = gdk_pixbuf_animation_iter_get_delay_time(it.get());
            // gdk-pixbuf reports -1 for a frame that stays forever, so a delay that is not
            // positive means the animation has stopped.
            ASSERT_GT(delay, 0) << "stopped after " << step << " frames";
            // The delay is in milliseconds, and g_time_val_add takes microseconds.
            g_time_val_add(&now, delay * 1000L);
            changes += gdk_pixbuf_animation_iter_advance(it.get(), &now) ? 1 : 0;
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        EXPECT_EQ(changes, 100);
    }
}
