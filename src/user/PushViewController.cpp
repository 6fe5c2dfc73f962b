/*
 * Builds the push-settings screen. viewDidLoad sets a white background and calls creatView, while
 * creatTitle provides the bar with its back button. creatView lays an underlined, wrapping hint
 * label and a button with no title or image over the same frame. The button's tap calls gotoSet,
 * which reads the system version and opens the URL that the two static helpers pick.
 * systemVersionValue parses the leading decimal number, and settingsURLForSystemVersion compares
 * it against 8.0.
 */
#include "common/BlueBar.h"
#include "user/PushViewController.h"

#include "app/AppDelegate.h"
#include "app/LeftSlideViewController.h"

#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/AttributedString.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <cctype>
#include <charconv>

void PushViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(tk::Color::white());
    creatView();
}

void PushViewController::creatTitle()
{
    const double W = tk::Screen::size().width;
    auto bar = BlueBar::make(W);
    view()->addSubview(bar);
    BlueBar::addTitle(*bar, "推送设置", {W / 2 - 40, 33, 80, 18}, 18);

    auto backButton = BlueBar::makeBackButton();
    backButton->addTarget(this, &PushViewController::pushBack, tk::Control::TouchUpInside);
    bar->addSubview(backButton);
}

void PushViewController::creatView()
{
    const double W = tk::Screen::size().width;
    const tk::Rect frame{10, 70, W - 20, 40};

    auto hint = std::make_shared<tk::Label>(frame);
    hint->setTextColor(tk::Color::rgb(76, 76, 76));
    hint->setFont(tk::Font::systemFont(13));
    hint->setTextAlignment(tk::TextAlignment::Center);
    hint->setLineBreakMode(tk::LineBreakMode::CharWrap);
    // Zero lines lets the hint take as many lines as it needs; char wrap may break between any two
    // characters.
    hint->setNumberOfLines(0);
    tk::TextAttributes underlined;
    underlined.underline = tk::UnderlineStyle::Single;
    hint->setAttributedText(tk::AttributedString(hintText, underlined));
    view()->addSubview(hint);

    // The whole frame takes the tap, also beside a short last line.
    auto link = tk::Button::make(tk::Button::Type::Custom);
    link->setFrame(frame);
    link->addTarget(this, &PushViewController::gotoSet, tk::Control::TouchUpInside);
    // The button is added after the label, so it lies on top and takes the taps.
    view()->addSubview(link);
}

void PushViewController::pushBack()
{
    // The drawer opens first, so the pop ends in it.
    if (auto* app = AppDelegate::shared())
        if (auto* menu = app->LeftSlideVC())
            menu->openLeftView();
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void PushViewController::gotoSet()
{
    tk::Application::shared().openURL(settingsURLForSystemVersion(tk::Device::systemVersion()));
}

void PushViewController::didReceiveMemoryWarning() { ViewController::didReceiveMemoryWarning(); }

double PushViewController::systemVersionValue(std::string_view version)
{
    std::size_t start = 0;
    // Leading blanks and one '+' are skipped, because from_chars accepts neither.
    while (start < version.size() && std::isspace(static_cast<unsigned char>(version[start])))
        ++start;
    if (start < version.size() && version[start] == '+')
        ++start;
    double value = 0;
    // from_chars reads no locale, so "9.3" never becomes 9 under a comma locale.
    const char* first = version.data() + start;
    const char* last = version.data() + version.size();
    // The fixed format reads digits with an optional fraction and no exponent, and stops at the
    // second dot: "9.3.2" reads 9.3. An empty or non-numeric string fails and gives 0.
    if (std::from_chars(first, last, value, std::chars_format::fixed).ec != std::errc())
        return 0;
    return value;
}

std::string PushViewController::settingsURLForSystemVersion(std::string_view version)
{
    // For example, "7.1.2" reads 7.1 and gets the legacy URL; "8.0" gets the system's own settings
    // page; "" reads 0 and gets the legacy URL.
    return systemVersionValue(version) >= 8.0 ? tk::Application::openSettingsURLString
                                              : legacyNotificationSettingsURL;
}
