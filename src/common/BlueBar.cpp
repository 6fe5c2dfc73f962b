/*
 * Builds the parts of the blue title bar for screens that draw their own. Each function only makes
 * and styles views; the caller adds them, places them and attaches actions.
 */
#include "common/BlueBar.h"

#include "ui/Image.h"

namespace BlueBar {

std::shared_ptr<tk::ImageView> make(double width)
{
    auto bar = std::make_shared<tk::ImageView>(tk::Rect{0, 0, width, 64});
    bar->setBackgroundColor(tk::Color::rgb(1, 175, 234));
    // Without touches on, the bar would not pass taps to the buttons placed on it.
    bar->setUserInteractionEnabled(true);
    return bar;
}

std::shared_ptr<tk::Label> addTitle(tk::View& bar, const std::string& text, const tk::Rect& frame, double fontSize)
{
    // The label is returned so that the caller can change its text later.
    auto title = std::make_shared<tk::Label>(frame);
    title->setText(text);
    title->setFont(tk::Font::systemFont(fontSize));
    title->setTextColor(tk::Color::white());
    title->setTextAlignment(tk::TextAlignment::Center);
    bar.addSubview(title);
    return title;
}

std::shared_ptr<tk::Button> makeBackButton()
{
    auto back = tk::Button::make(tk::Button::Type::Custom);
    back->setFrame({0, 20, 44, 44});
    back->setImage(tk::Image::named("back_b"), tk::Control::Normal);
    // The insets leave a 20 by 10 image area inside the 44-point button, while the whole 44 by 44
    // frame takes taps.
    back->setImageEdgeInsets({12, 17, 12, 17});
    return back;
}

} // namespace BlueBar
