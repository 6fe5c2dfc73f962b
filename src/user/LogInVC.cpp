/*
 * Builds the login screen and runs the third-party login. loadView registers the interface factory
 * if needed and loads its root view; buildResource lays out the bar and fills the Icon and
 * nameLabel outlets. viewDidLoad asks the comment kit for the profile, and creatUI adds the
 * dividers and the two login buttons and fills the avatar and name from the user defaults. A
 * button's tag picks platform_, thirdPartLoginButtonClick hands it to the kit, and a successful
 * login shows the kit's message and leaves through backBtn. The profile is fetched again on each
 * disappearance.
 */
#include "common/BlueBar.h"
#include "user/LogInVC.h"

#include "app/AppDelegate.h"
#include "app/LeftSlideViewController.h"
#include "platform/CommentKit.h"
#include "platform/ImageLoader.h"

#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/Screen.h"

namespace {

constexpr const char* kCaption = "使用第三方账号登录";

// Factory for the resource: owner is the screen passed to loadFirst. When it is not a LogInVC, the
// views are still built, but the back control gets no target and the outlets stay unset.
tk::Nib::Objects buildResource(tk::Object* owner)
{
    const double W = tk::Screen::size().width;
    const double H = tk::Screen::size().height;
    auto* screen = dynamic_cast<LogInVC*>(owner);

    auto root = std::make_shared<tk::View>(tk::Rect{0, 0, W, H});
    root->setBackgroundColor(tk::Color::white());

    auto bar = BlueBar::make(W);
    root->addSubview(bar);
    BlueBar::addTitle(*bar, "登录", {W / 2 - 40, 33, 80, 18}, 18);
    auto back = BlueBar::makeBackButton();
    if (screen)
        back->addTarget(screen, &LogInVC::backBtn, tk::Control::TouchUpInside);
    bar->addSubview(back);

    // Centred: x is (W - 80) / 2, which is 120 on a 320-point screen.
    auto icon = std::make_shared<tk::ImageView>(tk::Rect{(W - 80) / 2, 94, 80, 80});
    icon->setBackgroundColor(tk::Color::white());
    root->addSubview(icon);
    auto name = std::make_shared<tk::Label>(tk::Rect{20, 184, W - 40, 24});
    name->setFont(tk::Font::systemFont(16));
    name->setTextAlignment(tk::TextAlignment::Center);
    root->addSubview(name);
    // Between the dividers that creatUI lays at y 244.
    auto caption = std::make_shared<tk::Label>(tk::Rect{W / 2 - 50, 236, 103, 16});
    caption->setText(kCaption);
    caption->setFont(tk::Font::systemFont(11));
    caption->setTextColor(tk::Color::rgb(150, 150, 150));
    caption->setTextAlignment(tk::TextAlignment::Center);
    root->addSubview(caption);

    if (screen) {
        screen->Icon = icon;
        screen->nameLabel = name;
    }
    return {root};
}

std::shared_ptr<tk::Button> loginButton(const tk::Rect& frame, const char* image, int tag)
{
    auto button = tk::Button::make(tk::Button::Type::Custom);
    button->setFrame(frame);
    button->setImage(tk::Image::named(image), tk::Control::Normal);
    // The tag is the only thing LogInBy uses to tell the two buttons apart.
    button->setTag(tag);
    return button;
}

std::shared_ptr<tk::View> divider(const tk::Rect& frame)
{
    auto line = std::make_shared<tk::View>(frame);
    line->setBackgroundColor(tk::Color::rgb(200, 200, 200));
    return line;
}

void showLoginAlert(const std::string& message)
{
    auto alert = std::make_shared<tk::AlertView>("登录", message, nullptr, "确定");
    alert->show();
}

} // namespace

void LogInVC::registerResource()
{
    tk::Nib::registerFactory(resourceName, buildResource);
}

void LogInVC::loadView()
{
    // Registration is lazy and happens the first time a screen loads without a factory.
    if (!tk::Nib::hasFactory(resourceName))
        registerResource();
    // this is passed as owner, which buildResource uses to wire the back control and the outlets.
    if (auto root = tk::Nib::loadFirst<tk::View>(resourceName, this)) {
        setView(std::move(root));
        return;
    }
    // The fallback view has no bar, avatar or name; creatUI then skips the empty outlets and adds
    // only the dividers and the buttons.
    tk::log("LogInVC: no interface resource; an empty screen");
    ViewController::loadView();
}

void LogInVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    getUserInfo();
    creatUI();
}

void LogInVC::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // Fetching again on leaving keeps the store current after a login made while the screen was
    // up.
    getUserInfo();
}

void LogInVC::didReceiveMemoryWarning()
{
    ViewController::didReceiveMemoryWarning();
}

void LogInVC::creatUI()
{
    const double W = tk::Screen::size().width;
    UserDefaults = &tk::UserDefaults::standard();

    // Icon and nameLabel are empty when the resource did not load, and are skipped then.
    if (auto* icon = Icon.get()) {
        icon->layer().setMasksToBounds(true);
        icon->layer().setBorderWidth(0.5);
        icon->layer().setCornerRadius(40);
        const auto stored = UserDefaults->objectForKey("icon");
        // An absent "icon" becomes an empty address, just as an absent "name" becomes an empty
        // label below.
        ImageLoader::shared().setImageWithURL(*icon, stored ? tk::toText(*stored) : std::string(), "malvet");
    }
    if (auto* name = nameLabel.get()) {
        const auto stored = UserDefaults->objectForKey("name");
        name->setText(stored ? tk::toText(*stored) : std::string());
    }

    liftLine = divider({10, 244, W / 2 - 60, 1});
    // The right divider starts at W/2 + 53, the caption's right edge. With width W/2 - 63 it ends
    // 10 points from the edge, mirroring the left one. For W = 320: left 10 to 110, caption 110 to
    // 213, right 213 to 310.
    rightLine = divider({W / 2 + 53, 244, W / 2 - 63, 1});
    // The two 80-point buttons split the rest into three equal gaps. For W = 320 the gap is 53.3,
    // QQ sits at 53.3 and Sina at 186.7.
    const double gap = (W - 160) / 3;
    SinaLogIn = loginButton({2 * gap + 80, 300, 80, 80}, "sina", SinaTag);
    QQLogIn = loginButton({gap, 300, 80, 80}, "qq", QQTag);
    SinaLogIn->addTarget(this, &LogInVC::LogInBy, tk::Control::TouchUpInside);
    QQLogIn->addTarget(this, &LogInVC::LogInBy, tk::Control::TouchUpInside);
    for (const auto& v : {liftLine, rightLine, std::static_pointer_cast<tk::View>(SinaLogIn),
             std::static_pointer_cast<tk::View>(QQLogIn)})
        view()->addSubview(v);
}

void LogInVC::LogInBy(tk::Button* sender)
{
    // The network is checked before the sender or its tag.
    if (!checkNet()) {
        showAlert("请检查网络");
        return;
    }
    if (!sender)
        return;
    // An unknown tag keeps the previous platform_ (0 at first) and still goes to the kit.
    if (sender->tag() == QQTag)
        platform_ = static_cast<std::int32_t>(CommentLoginPlatform::QQ);
    else if (sender->tag() == SinaTag)
        platform_ = static_cast<std::int32_t>(CommentLoginPlatform::SinaWeibo);
    thirdPartLoginButtonClick();
}

void LogInVC::thirdPartLoginButtonClick()
{
    auto& kit = CommentKit::shared();
    // Already logged in: alert, then leave without a new login.
    if (kit.isLoggedIn()) {
        showLoginAlert("已登录");
        backBtn();
        return;
    }
    // The closure keeps the screen until the kit has answered.
    auto self = std::static_pointer_cast<LogInVC>(shared_from_this());
    kit.loginWithPlatform(platform_, [self](int status, const std::string& message) {
        // A failed login shows nothing and the screen stays for another try.
        if (status != CommentKit::Success)
            return;
        showLoginAlert(message);
        self->backBtn();
    });
}

void LogInVC::getUserInfo()
{
    auto self = std::static_pointer_cast<LogInVC>(shared_from_this());
    CommentKit::shared().getUserInfo([self](int, const std::string& text) { self->takeUserInfo(text); });
}

void LogInVC::takeUserInfo(const std::string& text)
{
    const auto json = tk::parseJson(text);
    const bool isObject = json && json->is_object();
    const tk::Json* name = isObject ? tk::member(*json, "nickname") : nullptr;
    const tk::Json* image = isObject ? tk::member(*json, "img_url") : nullptr;
    // The store and the label take text only: anything else counts as absent.
    nickname = name && name->is_string() ? std::optional(name->get<std::string>()) : std::nullopt;
    img_url = image && image->is_string() ? std::optional(image->get<std::string>()) : std::nullopt;
    if (!nickname)
        return;
    auto& store = tk::UserDefaults::standard();
    store.setObject(tk::Json(*nickname), "name");
    // Without an address "icon" is removed, so an avatar from an earlier profile does not stay
    // next to the new name.
    if (img_url)
        store.setObject(tk::Json(*img_url), "icon");
    else
        store.removeObjectForKey("icon");
    // The store is synchronised once, after both changes.
    store.synchronize();
}

void LogInVC::backBtn(tk::Button*)
{
    // Only the drawer's presenter reopens the drawer. From anywhere else the screen just
    // dismisses, without animation.
    if (conTNUM == "SetViewController") {
        if (auto* delegate = AppDelegate::shared(); delegate && delegate->LeftSlideVC())
            delegate->LeftSlideVC()->openLeftView();
    }
    dismissViewControllerAnimated(false);
}
