/*
 * Builds the feedback form and sends it. viewDidLoad calls creatUI, which lays out the device line
 * and the text view with its placeholder label and then focuses the text view; creatTitle, an
 * override of the base bar, adds the back and send buttons. textViewDidChange keeps isEditing and
 * the placeholder's visibility in step with whether the text view holds text, and postFeedBack
 * refuses to send while isEditing is false. The HTTP answer reaches sendFinished, which on success
 * resets the form and schedules fbBack. fbBack only opens the drawer and pops while this screen is
 * still the top of its navigation stack.
 */
#include "common/BlueBar.h"
#include "user/FeedBackController.h"

#include "app/AppDelegate.h"
#include "app/LeftSlideViewController.h"
#include "platform/HttpClient.h"

#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

void FeedBackController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(tk::Color::white());
    creatUI();
}

void FeedBackController::creatTitle()
{
    const double W = tk::Screen::size().width;
    auto bar = BlueBar::make(W);
    view()->addSubview(bar);
    BlueBar::addTitle(*bar, "反馈", {W / 2 - 40, 33, 80, 18}, 18);

    auto backButton = BlueBar::makeBackButton();
    backButton->addTarget(this, &FeedBackController::fbBack, tk::Control::TouchUpInside);
    bar->addSubview(backButton);

    auto send = tk::Button::make(tk::Button::Type::Custom);
    send->setFrame({W - 50, 20, 44, 44});
    send->setTitle("发送", tk::Control::Normal);
    send->titleLabel()->setFont(tk::Font::boldSystemFont(15));
    send->setTitleColor(tk::Color::white(), tk::Control::Normal);
    send->addTarget(this, &FeedBackController::postFeedBack, tk::Control::TouchUpInside);
    view()->addSubview(send);
}

void FeedBackController::creatUI()
{
    const tk::Size screen = tk::Screen::size();
    const double W = screen.width;
    const double H = screen.height;
    // The version read here is both shown in the info line and sent as the "version" field, so
    // creatUI must run before any send.
    appVersion = tk::Device::shortVersionString();

    infoLab_ = std::make_shared<tk::Label>(tk::Rect{10, 66, W - 20, 15});
    infoLab_->setTextColor(tk::Color::rgb(115, 115, 115));
    infoLab_->setFont(tk::Font::systemFont(11));
    infoLab_->setTextAlignment(tk::TextAlignment::Center);
    infoLab_->setText("设备:" + tk::Device::name() + "  系统:" + tk::Device::systemVersion()
                      + "  客户端版本:" + appVersion);
    view()->addSubview(infoLab_);

    // The height scales with the screen's height: 100 points on a 568-point screen, about 117 on a
    // 667-point one.
    fbView = std::make_shared<tk::TextView>(tk::Rect{10, 84, W - 20, H * 100 / 568});
    fbView->setBackgroundColor(tk::Color::white());
    fbView->layer().setCornerRadius(2);
    fbView->layer().setBorderWidth(1);
    fbView->layer().setBorderColor(tk::Color::rgb(220, 220, 220));
    fbView->setFont(tk::Font::systemFont(14));
    fbView->setDelegate(tk::WeakRef<tk::TextViewDelegate>(this, lifetime()));
    view()->addSubview(fbView);

    // The placeholder sits inside the text view, at 5,10 in its coordinates. It is hidden by
    // alpha, not removed, so textViewDidChange and sendFinished can show it again.
    placeLab = std::make_shared<tk::Label>(tk::Rect{5, 10, W - 30, 15});
    placeLab->setText("请留下您的反馈,我们将不断改进");
    placeLab->setTextColor(tk::Color::rgb(210, 210, 210));
    placeLab->setFont(tk::Font::systemFont(13));
    placeLab->setBackgroundColor(tk::Color::clear());
    fbView->addSubview(placeLab);

    fbView->becomeFirstResponder();
}

void FeedBackController::textViewDidChange(tk::TextView& view)
{
    // Any character counts, blanks included: a single space hides the placeholder and lets a send
    // through.
    const bool hasText = !view.text().empty();
    placeLab->setAlpha(hasText ? 0 : 1);
    isEditing = hasText;
}

void FeedBackController::postFeedBack(tk::Button* /*sender*/)
{
    name = "test";
    const std::string content = fbView ? fbView->text() : std::string();
    // The gate is isEditing, set by textViewDidChange and sendFinished, not the content read just
    // above.
    if (!isEditing) {
        showAlert("写点吧!");
        return;
    }

    const HttpClient::Params fields{{"version", appVersion}, {"content", content}, {"name", name}};
    // The completion keeps the screen until the answer is in, also after the user has left it.
    auto self = std::static_pointer_cast<FeedBackController>(shared_from_this());
    // The address is apiBase followed by feedbackPath. The answer's body is ignored; only the
    // error decides the outcome.
    HttpClient::shared().postForm(tk::Settings::shared().apiBase + feedbackPath, fields, 0,
                                  [self](std::optional<std::string>, std::optional<HttpError> error) {
                                      self->sendFinished(error);
                                  });
}

void FeedBackController::sendFinished(const std::optional<HttpError>& error)
{
    // On failure the text, isEditing and the focus stay as they were, so the user can send again.
    if (error) {
        tk::log(std::string("feedback not sent: ") + HttpError::kindName(error->kind) + " " + error->message);
        showAlert("发送失败!请检查网络.");
        return;
    }
    // The placeholder and isEditing are reset directly, to match the now empty text.
    fbView->setText("");
    placeLab->setAlpha(1);
    isEditing = false;
    showAlert("发送成功!");
    fbView->resignFirstResponder();
    // The timer keeps the screen until it fires.
    auto self = std::static_pointer_cast<FeedBackController>(shared_from_this());
    // fbBack runs feedbackReturnDelay (one second) later and returns early if the user has already
    // left.
    tk::RunLoop::main().after(feedbackReturnDelay, [self] { self->fbBack(); });
}

void FeedBackController::fbBack()
{
    // Focus is given up before the check, so it happens even when no pop follows.
    if (fbView)
        fbView->resignFirstResponder();
    // A return due after the user has already left (the back swipe while a
    // send ran) must not open the drawer over whatever is on show now.
    auto* navigation = navigationController();
    if (!navigation || navigation->topViewController() != this)
        return;
    // The drawer opens before the pop, so the user lands in it.
    if (auto* app = AppDelegate::shared())
        if (auto* menu = app->LeftSlideVC())
            menu->openLeftView();
    navigation->popViewControllerAnimated(true);
}

void FeedBackController::didReceiveMemoryWarning() { ViewController::didReceiveMemoryWarning(); }
