#pragma once

#include "foundation/Clock.h"
#include "ui/Image.h"
#include "ui/View.h"

namespace tk {

// Shows an image in its bounds according to contentMode (ScaleToFill by
// default). Takes no touches by default (userInteractionEnabled NO).
//
// Animated GIFs play on the run loop's clock: setting an animated image starts
// playback from its first frame; the frame on show is computed from the clock
// (currentFrameIndex), looping forever, until stopAnimating.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    explicit ImageView(ImageRef image);
    const char* className() const override { return "ImageView"; }

    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image);

    // Playing means: an animated image is set and playback was not stopped.
    bool isAnimating() const;
    void startAnimating();
    void stopAnimating();
    // The frame to draw now (0 when still or stopped).
    std::size_t currentFrameIndex() const;
    // True while any image view inside a window plays (the host keeps drawing).
    static bool anyAnimatingInWindow();

    // The image's size.
    Size sizeThatFits(Size size) const override;
    // Where the image lands inside the bounds under contentMode.
    Rect imageRect() const;
    void describe(ViewDescription& description) const override;

private:
    ImageRef image_;
    bool animating_ = false;
    Seconds startTime_ = 0;
};

} // namespace tk
