/*
 * Gives the shared set-up of the app's screens: viewDidLoad builds the blue title bar with its
 * settings button and logo, a white loading cover, a dimmed full-screen error view and a small
 * loading image, then reads the network state. These views are only built here; this code adds to
 * the view only the error view (showErrorViewAt) and the loading cover (refreshNet). The screen
 * also shares articles through ShareKit, reporting each result in an alert, and sends the settings
 * tap to others as the "SET" notification.
 */
#include "common/ViewController.h"

#include "foundation/NotificationCenter.h"
#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "platform/ShareKit.h"
#include "platform/ShareParams.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"

namespace {

constexpr const char* coverPlaceholder = "rollpic_default";

void showResultAlert(const std::string& title, const std::string& message, const std::string& button)
{
    auto alert = std::make_shared<tk::AlertView>(title, message, nullptr, button);
    alert->show();
}

// An empty text when the kit gave no error.
std::string errorText(const std::optional<ShareError>& error) { return error ? error->description : std::string(); }

// The one picture a share carries: the cover's URL, or the local placeholder
// when the article has none (the kit needs an element, never a null).
std::string shareImage(const tk::Json& img)
{
    // A non-string value or an empty string both fall back to the placeholder name.
    if (img.is_string()) {
        const std::string& text = img.get_ref<const std::string&>();
        if (!text.empty())
            return text;
    }
    return coverPlaceholder;
}

} // namespace

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

void ViewController::viewDidLoad()
{
    tk::ViewController::viewDidLoad();
    view()->setBackgroundColor(tk::Color::white());
    creatTitle();
    creatLoadingV();
    creatErrorView();
    checkNet();
    setLoadingView();
    // The screen becomes the delegate of the navigation stack's swipe-back gesture; the weak
    // reference ends with the screen's lifetime.
    if (auto* navigation = navigationController())
        if (auto* swipe = navigation->interactivePopGestureRecognizer())
            swipe->setDelegate(tk::WeakRef<tk::GestureRecognizerDelegate>(this, lifetime()));
    setAutomaticallyAdjustsScrollViewInsets(false);
}

void ViewController::viewWillAppear(bool animated)
{
    tk::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        // Hidden at every appearance, because these screens show their own title bar instead.
        navigation->setNavigationBarHidden(true);
        navigation->navigationBar().setTranslucent(false);
    }
}

void ViewController::didReceiveMemoryWarning() { tk::ViewController::didReceiveMemoryWarning(); }

void ViewController::creatTitle()
{
    const double W = tk::Screen::size().width;
    titleV = std::make_shared<tk::View>(tk::Rect{0, 0, W, titleBarHeight});
    titleV->setBackgroundColor(tk::Color::rgb(1, 175, 234));
    titleV->setUserInteractionEnabled(true);

    setBtn = tk::Button::make(tk::Button::Type::Custom);
    setBtn->setFrame({5, 20, 44, 44});
    setBtn->setImage(tk::Image::named("setting2"), tk::Control::Normal);
    setBtn->setImageEdgeInsets({9, 7, 9, 7});
    // A tap on the settings button runs setting(), which posts "SET".
    setBtn->addTarget(this, &ViewController::setting, tk::Control::TouchUpInside);
    titleV->addSubview(setBtn);

    // The logo is centred, 80 by 18: at W = 375 it starts at x 147.5.
    logo = std::make_shared<tk::ImageView>(tk::Rect{W / 2 - 40, 32, 80, 18});
    logo->setContentMode(tk::ContentMode::ScaleAspectFit);
    titleV->addSubview(logo);
}

void ViewController::creatLoadingV()
{
    const tk::Size screen = tk::Screen::size();
    const double W = screen.width;
    const double H = screen.height;
    // The cover starts under the 64-point bar and fills the rest of the screen.
    loadingV = std::make_shared<tk::ImageView>(tk::Rect{0, 64, W, H - 64});
    loadingV->setBackgroundColor(tk::Color::white());
    // The picture's 250-point width is centred across the screen; at W = 375 it starts at x 62.5.
    auto picture = std::make_shared<tk::ImageView>(tk::Rect{(W - 250) / 2, (H - 240) / 2, 250, 80});
    picture->setImage(tk::Image::named("loading"));
    loadingV->addSubview(picture);
}

void ViewController::creatErrorView()
{
    const tk::Size screen = tk::Screen::size();
    const double W = screen.width;
    const double H = screen.height;
    errorView = std::make_shared<tk::View>(tk::Rect{0, 0, W, H});
    errorView->setBackgroundColor(tk::Color::black().withAlpha(0.5));
    errorView->setUserInteractionEnabled(true);

    auto picture = std::make_shared<tk::ImageView>(tk::Rect{(W - 110) / 2, H / 2 - 75, 110, 150});
    picture->setImage(tk::Image::named("noNet"));
    errorView->addSubview(picture);

    auto retry = tk::Button::make(tk::Button::Type::Custom);
    // A transparent button over the whole error view, so a tap anywhere on it runs refreshNet.
    retry->setFrame({0, 0, W, H});
    retry->addTarget(this, &ViewController::refreshNet, tk::Control::TouchUpInside);
    errorView->addSubview(retry);

    auto label = std::make_shared<tk::Label>(tk::Rect{0, H / 2 + 75, W, 16});
    label->setText("出错了!  点击页面刷新!");
    label->setTextAlignment(tk::TextAlignment::Center);
    label->setTextColor(tk::Color::white());
    label->setFont(tk::Font::boldSystemFont(16));
    errorView->addSubview(label);
}

void ViewController::setLoadingView()
{
    const double W = tk::Screen::size().width;
    // This small image sits inside the title bar area, left of the centre; here it is only made,
    // not added.
    loadingView = std::make_shared<tk::ImageView>(tk::Rect{W / 2 - 80, 23, 35, 35});
    loadingView->setAlpha(0.93);
    loadingView->setBackgroundColor(tk::Color::clear());
    loadingView->setImage(tk::Image::named("loadImg1"));
}

bool ViewController::checkNet()
{
    // NotReachable leaves isWifi as it was.
    switch (tk::Reachability::currentStatus()) {
    case tk::NetworkStatus::NotReachable:
        return false;
    case tk::NetworkStatus::ReachableViaWiFi:
        isWifi = true;
        return true;
    case tk::NetworkStatus::ReachableViaWWAN:
        isWifi = false;
        return true;
    }
    // Reached only for a status outside the three cases, which counts as offline.
    return false;
}

void ViewController::refreshNet()
{
    if (checkNet()) {
        if (loadingV)
            view()->addSubview(loadingV);
        // Runs the load again, including any override, so the title bar, covers and error view are
        // made anew and the network is read once more.
        viewDidLoad();
    } else {
        showAlert("请检查网络");
    }
    if (loadingV)
        loadingV->removeFromSuperview();
}

void ViewController::showAlert(const std::string& message)
{
    auto alert = std::make_shared<tk::AlertView>("", message, nullptr, "");
    alert->show();
    // The block holds the alert, keeping it alive until it is dismissed without animation after
    // alertDuration.
    tk::RunLoop::main().after(alertDuration, [alert] { alert->dismissWithClickedButtonIndex(0, false); });
}

void ViewController::back()
{
    // Inside a navigation stack the screen is popped; otherwise it was presented and is dismissed,
    // without animation.
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(false);
}

void ViewController::setting() { tk::NotificationCenter::defaultCenter().post("SET"); }

void ViewController::sharewithTitle(const std::string& title, const std::string& text, const tk::Json& img,
                                    const std::string& url, const std::optional<std::string>& type)
{
    ShareParams params;
    params.enableUseClientShare();
    // The share always carries exactly one picture, from shareImage.
    params.setupShareParams(text, {shareImage(img)}, url, title, ShareContentType::Auto);

    auto& kit = ShareKit::shared();
    // With no type, the user picks the platform from the kit's sheet.
    if (!type) {
        kit.showShareActionSheet(params, &ViewController::shareSheetStateBlock);
        return;
    }
    std::optional<SharePlatform> platform;
    if (*type == "QQ")
        platform = SharePlatform::QQFriends;
    else if (*type == "sina")
        platform = SharePlatform::SinaWeibo;
    else if (*type == "Timeline")
        platform = SharePlatform::WeChatMoments;
    // A type other than "QQ", "sina" or "Timeline" shares nothing.
    if (platform)
        kit.share(*platform, params, &ViewController::shareStateBlock);
}

// Reports sheet results: success and failure each show an alert, and a cancel shows nothing.
void ViewController::shareSheetStateBlock(ShareState state, SharePlatform, const std::optional<ShareError>& error)
{
    switch (state) {
    case ShareState::Success:
        showResultAlert("分享成功", "", "确定");
        break;
    case ShareState::Fail:
        showResultAlert("分享失败", errorText(error), "OK");
        break;
    default:
        break;
    }
}

void ViewController::shareStateBlock(ShareState state, SharePlatform, const std::optional<ShareError>& error)
{
    // Unlike the sheet form, a cancel here shows its own alert.
    switch (state) {
    case ShareState::Success:
        showResultAlert("分享成功", "", "确定");
        break;
    case ShareState::Fail:
        showResultAlert("分享失败", errorText(error), "确定");
        break;
    case ShareState::Cancel:
        showResultAlert("分享已取消", "", "确定");
        break;
    default:
        break;
    }
}

void ViewController::showErrorViewAt(const tk::Rect& frame)
{
    // Takes off a different error view that is still shown, so at most one error view from this
    // screen is up at a time.
    if (errorShown_ && errorShown_ != errorView)
        errorShown_->removeFromSuperview();
    errorShown_ = errorView;
    // When errorView was never built, nothing is shown and errorShown_ stays null.
    if (!errorShown_)
        return;
    // Showing the same view again only moves it to the new frame and adds it to the view again.
    errorShown_->setFrame(frame);
    view()->addSubview(errorShown_);
}

void ViewController::hideErrorView()
{
    if (errorShown_)
        errorShown_->removeFromSuperview();
    // Cleared so that a later showErrorViewAt has nothing old to take off.
    errorShown_.reset();
}
