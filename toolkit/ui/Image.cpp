#include "ui/Image.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "ui/Screen.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace tk {

struct Image::SvgHandle {
    RsvgHandle* handle = nullptr;
    ~SvgHandle()
    {
        if (handle)
            g_object_unref(handle);
    }
};

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

std::map<std::string, ImageRef>& cache()
{
    static std::map<std::string, ImageRef> images;
    return images;
}

void logOnce(const std::string& what)
{
    static std::set<std::string> logged;
    if (logged.insert(what).second)
        log(what);
}

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool looksLikeSvg(std::string_view bytes)
{
    std::size_t i = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])))
        ++i;
    if (i >= bytes.size() || bytes[i] != '<')
        return false;
    return bytes.substr(i, 4096).find("<svg") != std::string_view::npos;
}

// The gdk-pixbuf loader for the three formats an Image takes from it; null
// for anything else, which its other loaders (SVG among them, rendered at any
// declared size) are not handed.
const char* rasterType(std::string_view b)
{
    if (b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return "png";
    if (b.substr(0, 3) == "\xFF\xD8\xFF")
        return "jpeg";
    if (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")
        return "gif";
    return nullptr;
}

bool withinBudget(std::int64_t width, std::int64_t height, std::int64_t frames = 1)
{
    return width > 0 && height > 0 && frames > 0 && width <= Image::largestSide && height <= Image::largestSide &&
           width * height <= Image::pixelBudget / frames;
}

void logRefused(const std::string& name, std::int64_t width, std::int64_t height, std::int64_t frames)
{
    log("image: refused " + name + ": " + std::to_string(width) + " x " + std::to_string(height) + " pixels x " +
        std::to_string(frames) + " frames is over the budget");
}

// Frames in a GIF, counted by walking its blocks; gdk-pixbuf composes them but
// does not say how many there are. 0 when the data is no GIF.
std::size_t gifFrameCount(std::string_view b)
{
    auto u = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() < 13 || (b.substr(0, 6) != "GIF87a" && b.substr(0, 6) != "GIF89a"))
        return 0;
    std::size_t pos = 13;
    if (u(10) & 0x80)
        pos += 3u * (1u << ((u(10) & 7) + 1));
    auto skipSubBlocks = [&]() {
        while (pos < b.size()) {
            std::size_t n = u(pos++);
            if (n == 0)
                return true;
            pos += n;
        }
        return false;
    };
    std::size_t frames = 0;
    while (pos < b.size()) {
        unsigned char kind = u(pos++);
        if (kind == 0x21) {
            if (pos >= b.size())
                break;
            ++pos; // label
            if (!skipSubBlocks())
                break;
        } else if (kind == 0x2C) {
            if (pos + 9 > b.size())
                break;
            unsigned char packed = u(pos + 8);
            pos += 9;
            if (packed & 0x80)
                pos += 3u * (1u << ((packed & 7) + 1));
            ++pos; // LZW minimum code size
            if (!skipSubBlocks())
                break;
            ++frames;
        } else {
            break; // 0x3B trailer, or garbage
        }
    }
    return frames;
}

// A new ARGB32 surface, or null where Cairo refuses one: it then gives an
// error surface with no pixels behind it.
cairo_surface_t* newSurface(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !cairo_image_surface_get_data(surface)) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// gdk-pixbuf's straight RGB(A) bytes to Cairo's premultiplied native ARGB32;
// null when Cairo cannot hold them.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf)
{
    int w = gdk_pixbuf_get_width(pixbuf);
    int h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4) || !src)
        return nullptr;
    cairo_surface_t* surface = newSurface(w, h);
    if (!surface)
        return nullptr;
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    int dstStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const guchar* s = src + static_cast<std::ptrdiff_t>(y) * srcStride;
        auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstStride);
        if (channels != 4) {
            // Opaque: premultiplying by 255 leaves every channel as it is.
            for (int x = 0; x < w; ++x, s += channels)
                d[x] = 0xFF000000u | (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
            continue;
        }
        for (int x = 0; x < w; ++x, s += channels) {
            std::uint32_t a = channels == 4 ? s[3] : 255;
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            d[x] = (a << 24) | (pre(s[0]) << 16) | (pre(s[1]) << 8) | pre(s[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

bool everyPixelOpaque(cairo_surface_t* surface)
{
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x)
            if ((row[x] >> 24) != 0xFF)
                return false;
    }
    return true;
}

double scaleFromFileName(const std::string& path)
{
    std::string stem = std::filesystem::path(path).stem().string();
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0)
        return 3;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0)
        return 2;
    return 1;
}

} // namespace

// Copies of a still image scaled to a whole number of device pixels, most
// recently used first, keyed by the frame and that size: where the picture
// stands does not matter, so a list moving by any amount reuses one copy.
struct Image::ScaledCopies {
    struct Copy {
        std::size_t frame = 0;
        int width = 0, height = 0; // pixels
        cairo_surface_t* surface = nullptr;
    };
    static constexpr std::size_t kept = 2;
    static constexpr double largestArea = 2048.0 * 2048.0; // pixels; larger pictures are drawn directly

    std::vector<Copy> copies;

    ~ScaledCopies()
    {
        for (auto& c : copies)
            cairo_surface_destroy(c.surface);
    }
};


// The parsed animation whose frames are not composited yet.
struct Image::PendingFrames {
    GdkPixbufAnimation* animation = nullptr; // referenced

    ~PendingFrames()
    {
        if (animation)
            g_object_unref(animation);
    }
};

Image::Image(Key)
    : scaled_(std::make_unique<ScaledCopies>())
{
}

Image::~Image()
{
    for (auto& f : frames_)
        if (f.surface)
            cairo_surface_destroy(f.surface);
    if (svgRaster_)
        cairo_surface_destroy(svgRaster_);
}

ImageRef Image::decode(std::string_view bytes, double scale, std::string name, bool rasterOnly)
{
    if (bytes.empty())
        return nullptr;
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    auto image = std::make_shared<Image>(Key{});
    image->name_ = std::move(name);

    if (looksLikeSvg(bytes)) {
        if (rasterOnly)
            return nullptr;
        GError* raw = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &raw);
        std::unique_ptr<GError, ErrorFree> error(raw);
        if (!handle)
            return nullptr;
        image->svg_ = std::make_unique<SvgHandle>();
        image->svg_->handle = handle;
        double w = 0, h = 0;
        if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
            gboolean hasViewBox = FALSE;
            RsvgRectangle viewBox{};
            rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);
            if (!hasViewBox)
                return nullptr;
            w = viewBox.width;
            h = viewBox.height;
        }
        if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h))
            return nullptr;
        // Its raster is made at the screen's scale: that is what must fit.
        const double pixelsWide = std::ceil(w * Screen::scale()), pixelsHigh = std::ceil(h * Screen::scale());
        if (!(pixelsWide <= largestSide && pixelsHigh <= largestSide) ||
            !withinBudget(static_cast<std::int64_t>(pixelsWide), static_cast<std::int64_t>(pixelsHigh))) {
            log("image: refused " + image->name_ + ": its declared size is over the budget");
            return nullptr;
        }
        image->size_ = {w, h};
        image->scale_ = 1;
        image->pixelWidth_ = static_cast<int>(pixelsWide);
        image->pixelHeight_ = static_cast<int>(pixelsHigh);
        return image;
    }

    const char* type = rasterType(bytes);
    if (!type)
        return nullptr;
    // gdk-pixbuf composites a GIF's frames as it reads them, at the size of
    // its logical screen: the frames are counted first.
    if (std::string_view(type) == "gif") {
        auto u16 = [&](std::size_t i) {
            return static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        };
        const std::int64_t width = bytes.size() >= 10 ? u16(6) : 0, height = bytes.size() >= 10 ? u16(8) : 0;
        const auto frames = static_cast<std::int64_t>(gifFrameCount(bytes));
        if (width > 0 && height > 0 && !withinBudget(width, height, std::max<std::int64_t>(frames, 1))) {
            logRefused(image->name_, width, height, frames);
            return nullptr;
        }
    }
    std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(gdk_pixbuf_loader_new_with_type(type, nullptr));
    if (!loader)
        return nullptr;
    // The loader tells the size before it allocates a pixel; a size of 0 x 0
    // asked for then makes it stop with an error. A GIF tells its logical
    // screen, which every frame is composited into.
    struct Announced {
        int width = 0, height = 0;
        bool refused = false;
    } announced;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer data) {
                         auto* a = static_cast<Announced*>(data);
                         a->width = w;
                         a->height = h;
                         if (!withinBudget(w, h)) {
                             a->refused = true;
                             gdk_pixbuf_loader_set_size(l, 0, 0);
                         }
                     }),
                     &announced);
    GError* raw = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &raw);
    std::unique_ptr<GError, ErrorFree> writeError(raw);
    raw = nullptr;
    bool closed = gdk_pixbuf_loader_close(loader.get(), &raw);
    std::unique_ptr<GError, ErrorFree> closeError(raw);
    if (announced.refused) {
        logRefused(image->name_, announced.width, announced.height, 1);
        return nullptr;
    }
    if (!ok || !closed)
        return nullptr;
    GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader.get());
    if (!animation)
        return nullptr;

    const int width = gdk_pixbuf_animation_get_width(animation), height = gdk_pixbuf_animation_get_height(animation);
    std::size_t frames = gdk_pixbuf_animation_is_static_image(animation) ? 1 : gifFrameCount(bytes);
    if (!withinBudget(width, height, static_cast<std::int64_t>(std::max<std::size_t>(frames, 1)))) {
        logRefused(image->name_, width, height, static_cast<std::int64_t>(frames));
        return nullptr;
    }
    if (frames <= 1) {
        GdkPixbuf* still = gdk_pixbuf_animation_get_static_image(animation);
        if (!still || !withinBudget(gdk_pixbuf_get_width(still), gdk_pixbuf_get_height(still)))
            return nullptr;
        cairo_surface_t* surface = surfaceFromPixbuf(still);
        if (!surface)
            return nullptr;
        image->frames_.push_back({surface, 0});
        image->opaque_ = !gdk_pixbuf_get_has_alpha(still) || everyPixelOpaque(surface);
        image->pixelWidth_ = cairo_image_surface_get_width(surface);
        image->pixelHeight_ = cairo_image_surface_get_height(surface);
    } else {
        // The frames' timing now, from the library's own iterator through one
        // loop of the animation; their pixels when first drawn.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GTimeVal t{1000, 0};
        std::unique_ptr<GdkPixbufAnimationIter, GObjectUnref> iter(gdk_pixbuf_animation_get_iter(animation, &t));
        for (std::size_t i = 0; i < frames; ++i) {
            int delayMs = gdk_pixbuf_animation_iter_get_delay_time(iter.get());
            image->frames_.push_back({nullptr, delayMs < 0 ? 0 : delayMs / 1000.0});
            if (delayMs < 0)
                break;
            g_time_val_add(&t, static_cast<glong>(delayMs) * 1000);
            gdk_pixbuf_animation_iter_advance(iter.get(), &t);
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        for (const auto& f : image->frames_)
            image->loopDuration_ += f.delay;
        if (image->loopDuration_ <= 0)
            image->frames_.resize(1); // no timing: show the first frame still
        image->pixelWidth_ = width;
        image->pixelHeight_ = height;
        image->pending_ = std::make_unique<PendingFrames>();
        image->pending_->animation = GDK_PIXBUF_ANIMATION(g_object_ref(animation));
    }
    image->scale_ = scale;
    image->size_ = {image->pixelWidth_ / scale, image->pixelHeight_ / scale};
    return image;
}

ImageRef Image::fromData(std::string_view bytes, double scale, std::string name)
{
    return decode(bytes, scale, std::move(name), false);
}

ImageRef Image::fromRasterData(std::string_view bytes, double scale, std::string name)
{
    return decode(bytes, scale, std::move(name), true);
}

ImageRef Image::fromFile(const std::string& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return nullptr;
    return decode(*bytes, scaleFromFileName(path), path, false);
}

ImageRef Image::named(const std::string& name)
{
    return named(name, {});
}

ImageRef Image::named(const std::string& name, const std::string& folder)
{
    if (name.empty())
        return nullptr;
    const std::string key = folder.empty() ? name : folder + "/" + name;
    auto& images = cache();
    if (auto it = images.find(key); it != images.end())
        return it->second;

    // A name is a file of the resources folder, never a path out of it.
    bool escapes = name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
                   folder.find("..") != std::string::npos || (!folder.empty() && folder.front() == '/');
    if (escapes) {
        logOnce("image: refused resource name " + key);
        return nullptr;
    }
    std::string dir = Paths::resources();
    if (!folder.empty())
        dir += "/" + folder;

    std::vector<std::string> candidates;
    std::filesystem::path asPath(name);
    std::string ext = asPath.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png") {
        std::string stem = asPath.stem().string();
        candidates = {stem + "@2x" + asPath.extension().string(), name};
    } else if (ext == ".svg" || ext == ".gif" || ext == ".jpg" || ext == ".jpeg") {
        candidates = {name};
    } else {
        for (const char* suffix : {"@2x.png", ".png", "@3x.png", ".svg", ".gif", ".jpg"})
            candidates.push_back(name + suffix);
    }
    for (const auto& file : candidates) {
        std::string path = dir + "/" + file;
        auto bytes = readFile(path);
        if (!bytes)
            continue;
        auto image = decode(*bytes, scaleFromFileName(path), name, false);
        if (!image) {
            logOnce("image: cannot decode resource " + key);
            return nullptr;
        }
        images.emplace(key, image);
        return image;
    }
    logOnce("image: no resource named " + key);
    return nullptr;
}

void Image::clearCache()
{
    cache().clear();
}

Seconds Image::frameDelay(std::size_t index) const
{
    return index < frames_.size() ? frames_[index].delay : 0;
}

std::size_t Image::frameIndexAt(Seconds elapsed) const
{
    if (!isAnimated() || loopDuration_ <= 0 || !(elapsed > 0))
        return 0;
    Seconds t = std::fmod(elapsed, loopDuration_);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        // A small tolerance so that a clock exactly on a boundary shows the next frame.
        if (t + 1e-9 < frames_[i].delay)
            return i;
        t -= frames_[i].delay;
    }
    return 0;
}

cairo_surface_t* Image::surface(std::size_t frame) const
{
    if (svg_) {
        if (!svgRaster_) {
            svgRaster_ = newSurface(pixelWidth_, pixelHeight_);
            if (!svgRaster_)
                return nullptr;
            cairo_t* cr = cairo_create(svgRaster_);
            drawDirect(cr, Rect(0, 0, pixelWidth_, pixelHeight_), 0);
            cairo_destroy(cr);
        }
        return svgRaster_;
    }
    if (frames_.empty())
        return nullptr;
    prepare();
    return frames_[std::min(frame, frames_.size() - 1)].surface;
}

void Image::prepare() const
{
    if (pending_)
        compositeFrames();
}

void Image::compositeFrames() const
{
    std::unique_ptr<PendingFrames> pending = std::move(pending_);
    // Steps the library's own compositor through the frames, with the delays
    // read at decoding.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal t{1000, 0};
    std::unique_ptr<GdkPixbufAnimationIter, GObjectUnref> iter(gdk_pixbuf_animation_get_iter(pending->animation, &t));
    cairo_surface_t* previous = nullptr;
    for (auto& frame : frames_) {
        GdkPixbuf* pixbuf = gdk_pixbuf_animation_iter_get_pixbuf(iter.get());
        if (pixbuf)
            frame.surface = surfaceFromPixbuf(pixbuf);
        if (!frame.surface && previous)
            frame.surface = cairo_surface_reference(previous); // a frame the library cannot give: the last one stays
        else if (!frame.surface)
            frame.surface = newSurface(pixelWidth_, pixelHeight_); // null only when memory runs out: nothing drawn
        previous = frame.surface;
        g_time_val_add(&t, static_cast<glong>(frame.delay * 1000.0 + 0.5) * 1000);
        gdk_pixbuf_animation_iter_advance(iter.get(), &t);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void Image::draw(cairo_t* cr, const Rect& rect, std::size_t frame) const
{
    if (rect.isEmpty() || !std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height()))
        return;
    if (drawScaledCopy(cr, rect, frame))
        return;
    drawDirect(cr, rect, frame);
}

void Image::drawDirect(cairo_t* cr, const Rect& rect, std::size_t frame) const
{
    cairo_save(cr);
    // The picture covers the rectangle and nothing else: sampling filters
    // reach past the source's edge (by half a source pixel, which is far for
    // a tiny picture stretched large), so the edge is padded and cut here.
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    if (svg_) {
        // librsvg keeps the document's aspect ratio inside a viewport; the
        // stretch is ours, so the viewport is the document's own size.
        cairo_translate(cr, rect.x(), rect.y());
        cairo_scale(cr, rect.width() / size_.width, rect.height() / size_.height);
        RsvgRectangle viewport{0, 0, size_.width, size_.height};
        rsvg_handle_render_document(svg_->handle, cr, &viewport, nullptr);
    } else if (cairo_surface_t* s = surface(frame)) {
        cairo_translate(cr, rect.x(), rect.y());
        cairo_scale(cr, rect.width() / pixelWidth_, rect.height() / pixelHeight_);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

bool Image::drawScaledCopy(cairo_t* cr, const Rect& rect, std::size_t frame) const
{
    if (isAnimated())
        return false; // frames change too often for copies to pay
    // Only an axis-aligned, unflipped placement on a whole-pixel grid.
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (ctm.xy != 0 || ctm.yx != 0 || !(ctm.xx > 0) || !(ctm.yy > 0))
        return false;
    // Pixels only where they are final: a recording (a window's drawing,
    // replayed later at the screen's scale) takes the picture itself.
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    double sx = 1, sy = 1, ox = 0, oy = 0;
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_surface_get_device_offset(target, &ox, &oy);
    if (!(sx > 0) || !(sy > 0) || ox != std::floor(ox) || oy != std::floor(oy))
        return false;
    // The rectangle in the target's pixels (before the whole-pixel device
    // offset), its edges on the nearest pixel boundaries: the picture lands
    // on whole pixels, as the platform places its image layers.
    const double x0 = (ctm.xx * rect.x() + ctm.x0) * sx, y0 = (ctm.yy * rect.y() + ctm.y0) * sy;
    const double x1 = (ctm.xx * rect.maxX() + ctm.x0) * sx, y1 = (ctm.yy * rect.maxY() + ctm.y0) * sy;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1)}) > 1e7)
        return false;
    const double left = std::round(x0), top = std::round(y0);
    const int width = static_cast<int>(std::round(x1) - left), height = static_cast<int>(std::round(y1) - top);
    if (width <= 0 || height <= 0 || static_cast<double>(width) * height > ScaledCopies::largestArea)
        return false; // less than a pixel, or too large to keep

    auto& copies = scaled_->copies;
    auto found = std::find_if(copies.begin(), copies.end(), [&](const ScaledCopies::Copy& c) {
        return c.frame == frame && c.width == width && c.height == height;
    });
    if (found == copies.end()) {
        // An opaque picture covers every pixel of its copy: no alpha to keep,
        // and the copy is then laid down as it is instead of blended.
        cairo_surface_t* copy =
            cairo_image_surface_create(opaque_ ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(copy);
            return false;
        }
        cairo_t* painter = cairo_create(copy);
        drawDirect(painter, Rect(0, 0, width, height), frame);
        cairo_destroy(painter);
        cairo_surface_flush(copy);
        if (copies.size() >= ScaledCopies::kept) {
            cairo_surface_destroy(copies.back().surface);
            copies.pop_back();
        }
        copies.insert(copies.begin(), {frame, width, height, copy});
        found = copies.begin();
    } else if (found != copies.begin()) {
        std::rotate(copies.begin(), found, found + 1);
        found = copies.begin();
    }

    // One pixel of the copy onto one pixel of the target.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_scale(cr, 1 / sx, 1 / sy);
    cairo_set_source_surface(cr, found->surface, left, top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, left, top, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

} // namespace tk
