#pragma once

#include "foundation/Clock.h"
#include "ui/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace tk {

class Image;
// Images are immutable and shared.
using ImageRef = std::shared_ptr<const Image>;

// A decoded picture: PNG, JPEG, GIF (all frames, with their delays) through
// gdk-pixbuf, or SVG through librsvg (kept as a vector, drawn at any scale).
// Sizes are in points: pixels divided by the scale (2 for a "@2x" file); an
// SVG's points are its intrinsic CSS pixels.
//
// What a picture may cost is checked before its pixels are allocated
// (gdk-pixbuf tells the size before it allocates, librsvg gives the intrinsic
// size): width x height x frames at most pixelBudget, and neither side over
// largestSide, what a Cairo image surface can hold. A picture over either is
// refused like bytes that do not decode (null), so a few bytes on the wire can
// never become gigabytes once decoded.
//
// Threads: fromRasterData() may run on any thread (the image loader decodes on
// a worker); the other factories, named() and clearCache() on the main thread
// only (a shared cache; the screen's scale). An image is never used by two
// threads: the one that made it may prepare() it, then hands it over (the
// loader posts it to the main thread), and from then on only the main thread
// draws it. Its lazily built parts (an animation's frames, an SVG's raster,
// the scaled copies) are built without locks.
class Image {
public:
    // A resource by name from Paths::resources(). "top" tries top@2x.png,
    // top.png, top@3x.png, top.svg, top.gif, top.jpg in that order (the
    // screen's scale first, as the phone picks its files); "error.png" tries
    // error@2x.png, then error.png. Other extensions are taken as given.
    // Unknown or undecodable names give null (logged once), never a crash.
    // Named images are cached for the life of the process.
    static ImageRef named(const std::string& name);
    // The same lookup inside a component's own folder of the resources
    // ("hud" for the HUD's "error.png"). Names and folders never leave the
    // resources folder: a "/" in a name or ".." in a folder gives null.
    static ImageRef named(const std::string& name, const std::string& folder);
    // A file by path (the same formats); null when missing or undecodable. Not cached.
    static ImageRef fromFile(const std::string& path);
    // Encoded bytes of any supported format; null when they do not decode.
    // `scale` is pixels per point. `name` is what dumps show.
    static ImageRef fromData(std::string_view bytes, double scale = 1.0, std::string name = {});
    // PNG, JPEG or GIF only: pictures from outside. An SVG's cost is not
    // bounded by its size: a few kilobytes of nested <use> take seconds and
    // gigabytes to render, whatever size it is drawn at.
    static ImageRef fromRasterData(std::string_view bytes, double scale = 1.0, std::string name = {});
    // Forgets the named-image cache (tests that swap the resources folder).
    static void clearCache();

    // Pixels one picture may decode to, every frame counted: 16 MiB of ARGB.
    // Covers and banners are a few hundred pixels wide (a 640 x 320 banner is
    // a twentieth of it); the largest picture the app ships is a quarter of
    // it; and the memory cache still holds four pictures at the budget.
    static constexpr std::int64_t pixelBudget = 2048 * 2048;
    static constexpr int largestSide = 32767;

    // Made only by the factories above (the key is private).
    class Key {
        friend class Image;
        Key() = default;
    };
    explicit Image(Key);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The resource name ("top"), the file path, or the name given to fromData.
    const std::string& name() const { return name_; }
    Size size() const { return size_; }
    double scale() const { return scale_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    bool isVector() const { return svg_ != nullptr; }

    // Frames: 1 for still images. An animated GIF loops forever through its
    // frames; each frame shows for its delay.
    std::size_t frameCount() const { return frames_.empty() ? 1 : frames_.size(); }
    bool isAnimated() const { return frames_.size() > 1; }
    Seconds frameDelay(std::size_t index) const;
    Seconds loopDuration() const { return loopDuration_; }
    // The frame on show `elapsed` seconds after playback started.
    std::size_t frameIndexAt(Seconds elapsed) const;

    // Builds now what the first draw would build (an animation's frames), on
    // the thread that holds the image, so that drawing it costs no decoding.
    void prepare() const;

    // The frame's pixels as a Cairo ARGB32 surface (premultiplied), owned by
    // the image. An SVG is rasterised at its point size times Screen::scale().
    cairo_surface_t* surface(std::size_t frame = 0) const;
    // Draws the frame stretched over `rect` (points, in cr's user space) and
    // nothing outside it, whatever the source's size: edge pixels are
    // extended, never blurred past the rectangle. SVGs are rendered as
    // vectors at the target size.
    //
    // Drawn into an image surface without rotation or flip, a still image
    // lands on whole device pixels (the rectangle's edges rounded to the
    // nearest pixel boundary) from a copy scaled once to that many pixels;
    // the last couple of sizes are kept with the image, so a list redrawn
    // frame after frame scales each picture once. An image is immutable, so
    // a copy never goes stale: another picture is another image.
    void draw(cairo_t* cr, const Rect& rect, std::size_t frame = 0) const;

private:
    struct Frame {
        cairo_surface_t* surface = nullptr;
        Seconds delay = 0;
    };
    struct SvgHandle;
    struct ScaledCopies;
    struct PendingFrames;
    static ImageRef decode(std::string_view bytes, double scale, std::string name, bool rasterOnly);
    // An animation's frames are composited into surfaces when one is first
    // drawn: a picture that is put up and taken down before it shows (the
    // loading picture of a warm start) costs no more than its parse.
    void compositeFrames() const;

    std::string name_;
    Size size_;
    double scale_ = 1;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    mutable std::vector<Frame> frames_; // an animation's surfaces are null until compositeFrames()
    mutable std::unique_ptr<PendingFrames> pending_;
    Seconds loopDuration_ = 0;
    std::unique_ptr<SvgHandle> svg_;
    mutable cairo_surface_t* svgRaster_ = nullptr;
    bool opaque_ = false; // a still raster picture with no transparent pixel
    std::unique_ptr<ScaledCopies> scaled_;

    // Draws into cr as it stands (clip to `rect` included), no copy involved.
    void drawDirect(cairo_t* cr, const Rect& rect, std::size_t frame) const;
    bool drawScaledCopy(cairo_t* cr, const Rect& rect, std::size_t frame) const;
};

} // namespace tk
