/*
 * Stores a view's layer attributes; every setter writes its field and then asks the owning view to
 * redraw.
 */
#include "ui/Layer.h"

#include "ui/View.h"

namespace tk {

void Layer::setContents(ImageRef image)
{
    contents_ = std::move(image);
    view_.setNeedsDisplay();
}

void Layer::setCornerRadius(double radius)
{
    // Negative radius and border width are clamped to 0; for example -2 becomes 0.
    cornerRadius_ = radius < 0 ? 0 : radius;
    view_.setNeedsDisplay();
}

void Layer::setBorderWidth(double width)
{
    borderWidth_ = width < 0 ? 0 : width;
    view_.setNeedsDisplay();
}

void Layer::setBorderColor(Color color)
{
    borderColor_ = color;
    view_.setNeedsDisplay();
}

void Layer::setMasksToBounds(bool masks)
{
    masksToBounds_ = masks;
    view_.setNeedsDisplay();
}

void Layer::setOpaque(bool opaque)
{
    opaque_ = opaque;
    view_.setNeedsDisplay();
}

} // namespace tk
