/*
 * Shows one shared image inside the view's bounds and plays animated pictures without storing a
 * current frame: each frame is derived from the main run loop's clock minus the time animation
 * started. setImage starts playback for animated images, and startAnimating adds the view to a
 * process-wide list of weak references. anyAnimatingInWindow prunes that list and reports whether
 * any playing view is in a window with no hidden ancestor. imageRect places the image according to
 * the content mode.
 */
#include "ui/ImageView.h"

#include "foundation/RunLoop.h"
#include "ui/ViewDescription.h"
#include "ui/Window.h"

#include <algorithm>

namespace tk {

namespace {
// Views that started animating, held weakly so destroyed views drop out; stopped views are removed
// lazily by anyAnimatingInWindow.
std::vector<WeakRef<ImageView>>& players()
{
    static std::vector<WeakRef<ImageView>> list;
    return list;
}
} // namespace

ImageView::ImageView()
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const Rect& frame)
    : ImageView()
{
    setFrame(frame);
}

ImageView::ImageView(ImageRef image)
    : ImageView()
{
    if (image)
        setFrame(Rect(Point{}, image->size()));
    setImage(std::move(image));
}

void ImageView::setImage(ImageRef image)
{
    // Only the same shared pointer is skipped; another Image object holding the same picture still
    // restarts playback.
    if (image == image_)
        return;
    image_ = std::move(image);
    // Cleared first so that startAnimating's isAnimating() check does not return early when a new
    // animated image replaces one that is playing.
    animating_ = false;
    if (image_ && image_->isAnimated())
        startAnimating();
    setNeedsDisplay();
}

bool ImageView::isAnimating() const
{
    return animating_ && image_ && image_->isAnimated();
}

void ImageView::startAnimating()
{
    if (isAnimating() || !image_ || !image_->isAnimated())
        return;
    animating_ = true;
    startTime_ = RunLoop::main().now();
    auto& list = players();
    // Dead entries are pruned on every start, and the check below keeps each view in the list at
    // most once.
    std::erase_if(list, [](const WeakRef<ImageView>& r) { return !r.get(); });
    if (std::none_of(list.begin(), list.end(), [&](const auto& r) { return r.get() == this; }))
        list.push_back(WeakRef<ImageView>(this));
    setNeedsDisplay();
}

void ImageView::stopAnimating()
{
    if (!animating_)
        return;
    animating_ = false;
    setNeedsDisplay();
}

std::size_t ImageView::currentFrameIndex() const
{
    if (!isAnimating())
        return 0;
    // Nothing advances a stored frame; each call maps the elapsed time through the image's looping
    // delays.
    return image_->frameIndexAt(RunLoop::main().now() - startTime_);
}

bool ImageView::anyAnimatingInWindow()
{
    auto& list = players();
    // A stopped view is dropped here and re-registers on its next startAnimating.
    std::erase_if(list, [](const WeakRef<ImageView>& r) { return !r.get() || !r.get()->isAnimating(); });
    return std::any_of(list.begin(), list.end(), [](const auto& r) {
        const ImageView* v = r.get();
        if (!v || !v->window())
            return false;
        // The view counts only if it and every ancestor are visible.
        for (const View* p = v; p; p = p->superview())
            if (p->isHidden())
                return false;
        return true;
    });
}

Size ImageView::sizeThatFits(Size) const
{
    return image_ ? image_->size() : Size{};
}

Rect ImageView::imageRect() const
{
    Rect b = bounds();
    if (!image_)
        return {};
    Size s = image_->size();
    if (s.width <= 0 || s.height <= 0)
        return {};
    // Example: bounds 200x100 and image 50x50 give fx 4 and fy 2; fit uses 2 for a 100x100 rect at
    // x 50, while fill uses 4 for 200x200 at y -50, overflowing vertically.
    double fx = b.width() / s.width;
    double fy = b.height() / s.height;
    auto centred = [&](double w, double h) {
        return Rect(b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h);
    };
    switch (contentMode()) {
    case ContentMode::ScaleToFill: return b;
    case ContentMode::ScaleAspectFit: {
        double f = std::min(fx, fy);
        return centred(s.width * f, s.height * f);
    }
    case ContentMode::ScaleAspectFill: {
        double f = std::max(fx, fy);
        return centred(s.width * f, s.height * f);
    }
    case ContentMode::Center: return centred(s.width, s.height);
    case ContentMode::Top: return Rect(b.x() + (b.width() - s.width) / 2, b.y(), s.width, s.height);
    case ContentMode::Bottom:
        return Rect(b.x() + (b.width() - s.width) / 2, b.maxY() - s.height, s.width, s.height);
    case ContentMode::Left: return Rect(b.x(), b.y() + (b.height() - s.height) / 2, s.width, s.height);
    case ContentMode::Right:
        return Rect(b.maxX() - s.width, b.y() + (b.height() - s.height) / 2, s.width, s.height);
    }
    // Reached only for a content mode outside the cases above, which then fills the bounds.
    return b;
}

void ImageView::describe(ViewDescription& d) const
{
    View::describe(d);
    d.addImage("image", image_);
    if (isAnimating())
        d.addFlag("animating");
}

} // namespace tk
