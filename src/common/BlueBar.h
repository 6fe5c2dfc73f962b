#pragma once

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>
#include <string>

// The 64-point bar of rgb(1,175,234) that screens without the base title bar
// build for themselves, with its back button at (0, 20, 44, 44) showing
// "back_b". Callers attach the button's action and place the parts.
namespace BlueBar {

// The bar at (0, 0, width, 64), taking touches so its buttons work.
std::shared_ptr<tk::ImageView> make(double width);
// A centred white title in the system font of `fontSize`, added to `bar`.
std::shared_ptr<tk::Label> addTitle(tk::View& bar, const std::string& text, const tk::Rect& frame,
                                    double fontSize);
// The back button, not yet added anywhere.
std::shared_ptr<tk::Button> makeBackButton();

} // namespace BlueBar
