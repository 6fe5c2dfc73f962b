/*
 * Keeps per-state maps of title, title colour, image and background image, and mirrors the values
 * for the control's current state into three internal subviews. Every setter and each state change
 * goes through refresh. refresh pushes the looked-up values into the parts, hides the parts with
 * nothing to show and asks for layout. layoutSubviews then stretches the background over the
 * bounds and places the image and title as one row inside the content insets. lookup supplies
 * every getter's fallback chain.
 */
#include "ui/Button.h"

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TextMeasure.h"
#include "ui/ViewDescription.h"

#include <algorithm>

namespace tk {

namespace {
// Tries the exact state first, then Selected when the state carries the Selected bit plus others
// (for example Selected|Highlighted), then Normal. It returns null when none of these is set, and
// each caller turns that into its own default.
template <class Map>
auto lookup(const Map& map, unsigned state) -> const typename Map::mapped_type*
{
    if (auto it = map.find(state); it != map.end())
        return &it->second;
    // Highlighted while selected falls back to selected before normal.
    if ((state & Control::Selected) && state != Control::Selected)
        if (auto it = map.find(Control::Selected); it != map.end())
            return &it->second;
    if (auto it = map.find(Control::Normal); it != map.end())
        return &it->second;
    return nullptr;
}
} // namespace

// The parts are internal: dumps show them on the button's own line.
class ButtonPart : public ImageView {
public:
    ButtonPart() { setInternal(true); }
};

class ButtonTitle : public Label {
public:
    ButtonTitle() { setInternal(true); }
};

Button::Button()
{
    backgroundView_ = std::make_shared<ButtonPart>();
    imageView_ = std::make_shared<ButtonPart>();
    titleLabel_ = std::make_shared<ButtonTitle>();
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    addSubview(backgroundView_);
    addSubview(imageView_);
    addSubview(titleLabel_);
    // refresh reads the three parts, so it can only run after they are made and added.
    refresh();
}

Button::Button(const Rect& frame)
    : Button()
{
    setFrame(frame);
}

std::shared_ptr<Button> Button::make(Type type)
{
    auto button = std::make_shared<Button>();
    button->type_ = type;
    // The blue is set for Normal, so through lookup it shows in every state that has no colour of
    // its own.
    if (type == Type::System)
        button->setTitleColor(Color::rgb(0, 122, 255));
    return button;
}

void Button::setTitle(const std::string& title, unsigned state)
{
    titles_[state] = title;
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const
{
    if (const auto* t = lookup(titles_, state))
        return *t;
    return std::nullopt;
}

void Button::setTitleColor(Color color, unsigned state)
{
    titleColors_[state] = color;
    refresh();
}

Color Button::titleColorForState(unsigned state) const
{
    const auto* c = lookup(titleColors_, state);
    // Without any matching or Normal entry the title is white.
    return c ? *c : Color::white();
}

void Button::setImage(ImageRef image, unsigned state)
{
    // A null image removes the entry instead of storing null, so that state falls back through
    // lookup again.
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    refresh();
}

ImageRef Button::imageForState(unsigned state) const
{
    const auto* i = lookup(images_, state);
    return i ? *i : nullptr;
}

void Button::setBackgroundImage(ImageRef image, unsigned state)
{
    if (image)
        backgrounds_[state] = std::move(image);
    else
        backgrounds_.erase(state);
    refresh();
}

ImageRef Button::backgroundImageForState(unsigned state) const
{
    const auto* i = lookup(backgrounds_, state);
    return i ? *i : nullptr;
}

std::string Button::currentTitle() const
{
    return titleForState(state()).value_or(std::string());
}

Color Button::currentTitleColor() const
{
    return titleColorForState(state());
}

ImageRef Button::currentImage() const
{
    return imageForState(state());
}

ImageRef Button::currentBackgroundImage() const
{
    return backgroundImageForState(state());
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    titleInsets_ = insets;
    setNeedsLayout();
}

// Control calls this whenever enabled, selected or highlighted actually changes, so the parts
// switch to the new state's values.
void Button::stateDidChange()
{
    refresh();
}

void Button::refresh()
{
    auto background = currentBackgroundImage();
    backgroundView_->setImage(background);
    backgroundView_->setHidden(!background);
    auto image = currentImage();
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    std::string title = currentTitle();
    titleLabel_->setText(title);
    titleLabel_->setTextColor(currentTitleColor());
    // An empty title, including one with no entry in any fallback state, hides the label.
    titleLabel_->setHidden(title.empty());
    setNeedsLayout();
}

Size Button::titleSize() const
{
    // An empty title measures as zero, so it takes no room in layoutSubviews or sizeThatFits.
    if (titleLabel_->text().empty())
        return {};
    return TextMeasure::measure(titleLabel_->attributedText(), titleLabel_->font(), 0, 1,
                                titleLabel_->lineBreakMode());
}

void Button::layoutSubviews()
{
    Rect b = bounds();
    backgroundView_->setFrame(b);
    Rect content = b.inset(contentInsets_);
    Size imageSize = currentImage() ? currentImage()->size() : Size{};
    Size textSize = titleSize();

    // before is this item's offset inside the row of width total, and the alignment positions the
    // whole row, so the image (before 0) and the title (before imageWidth) stay adjacent. For
    // example, Center in an area at x 0 and width 100, with image 20 and title 40: total is 60,
    // the image x is 50-30+0 = 20 and the title x is 20+20 = 40. Width and height are clipped to
    // the area and never go negative.
    auto place = [&](const Rect& area, Size mine, double before, double total) {
        double w = std::min(mine.width, std::max(0.0, area.width()));
        double h = std::min(mine.height, std::max(0.0, area.height()));
        double x = area.x();
        switch (contentHorizontalAlignment()) {
        case HorizontalAlignment::Center: x = area.midX() - total / 2 + before; break;
        case HorizontalAlignment::Left:
        case HorizontalAlignment::Fill: x = area.x() + before; break;
        case HorizontalAlignment::Right: x = area.maxX() - total + before; break;
        }
        double y = area.y();
        switch (contentVerticalAlignment()) {
        case VerticalAlignment::Center: y = area.midY() - h / 2; break;
        case VerticalAlignment::Top: y = area.y(); break;
        case VerticalAlignment::Bottom: y = area.maxY() - h; break;
        // Fill stretches only the height; the width stays the clipped size of the item.
        case VerticalAlignment::Fill:
            y = area.y();
            h = std::max(0.0, area.height());
            break;
        }
        return Rect(x, y, w, h);
    };

    Rect imageArea = content.inset(imageInsets_);
    Rect titleArea = content.inset(titleInsets_);
    double imageWidth = std::min(imageSize.width, std::max(0.0, imageArea.width()));
    // The title only gets the width its area has left after the image, so a wide image squeezes
    // the title first.
    double titleWidth = std::min(textSize.width, std::max(0.0, titleArea.width() - imageWidth));
    double total = imageWidth + titleWidth;
    imageView_->setFrame(place(imageArea, imageSize, 0, total));
    Rect title = place(titleArea, Size{titleWidth, textSize.height}, imageWidth, total);
    // With Fill, the title runs from its start to the right edge of its area.
    if (contentHorizontalAlignment() == HorizontalAlignment::Fill)
        title.size.width = std::max(0.0, titleArea.maxX() - title.x());
    titleLabel_->setFrame(title);
}

Size Button::sizeThatFits(Size) const
{
    Size imageSize = currentImage() ? currentImage()->size() : Size{};
    Size textSize = titleSize();
    // The size passed in is ignored: the result is the content insets plus the image and title
    // side by side, at the taller of the two. Image and title edge insets are not counted.
    return {contentInsets_.left + contentInsets_.right + imageSize.width + textSize.width,
            contentInsets_.top + contentInsets_.bottom + std::max(imageSize.height, textSize.height)};
}

void Button::describe(ViewDescription& d) const
{
    Control::describe(d);
    std::string title = currentTitle();
    // Only a non-empty title gets a title entry in the dump.
    if (!title.empty())
        d.add("title", title);
    d.addImage("image", currentImage());
    d.addImage("background", currentBackgroundImage());
}

} // namespace tk
