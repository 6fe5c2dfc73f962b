#pragma once

#include "ui/Color.h"
#include "ui/Image.h"

namespace tk {

class View;

// The drawing attributes of a view beyond its background colour: a picture
// that fills the bounds, rounded corners, a border and clipping. Every view
// owns exactly one layer (View::layer()); a view's clipsToBounds and its
// layer's masksToBounds are the same flag.
class Layer {
public:
    explicit Layer(View& view) : view_(view) {}
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // A picture stretched over the view's bounds, under its subviews; null clears it.
    const ImageRef& contents() const { return contents_; }
    void setContents(ImageRef image);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color color);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    // A hint for the host: the view paints every pixel of its bounds.
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);

    View& view() const { return view_; }

private:
    View& view_;
    ImageRef contents_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    bool masksToBounds_ = false;
    bool opaque_ = false;
};

} // namespace tk
