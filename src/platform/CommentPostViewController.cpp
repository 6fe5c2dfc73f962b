/*
 * Implements the post-comment screen: viewDidLoad builds the bar, text view, placeholder and
 * message line, send checks and posts the text through HttpClient, and close dismisses the screen,
 * deferring to viewDidAppear while another screen sits on top. sending_ blocks overlapping sends
 * and closeWhenShown_ carries a pending close until the screen is back in front.
 */
#include "platform/CommentPostViewController.h"

#include "foundation/Log.h"
#include "foundation/Reachability.h"
#include "platform/HttpClient.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"

#include <algorithm>

namespace {

bool isBlank(const std::string& text)
{
    // Counts only space, tab, newline and carriage return as blank, so an empty text is blank but
    // other whitespace characters are not.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
}

std::shared_ptr<tk::Button> barButton(const tk::Rect& frame, const std::string& title)
{
    auto button = std::make_shared<tk::Button>(frame);
    button->setTitle(title);
    button->setTitleColor(tk::Color::white());
    button->titleLabel()->setFont(tk::Font::systemFont(16));
    return button;
}

} // namespace

CommentPostViewController::CommentPostViewController(CommentTopic topic) : topic_(std::move(topic)) { }

void CommentPostViewController::viewDidLoad()
{
    const double width = tk::Screen::bounds().width();
    view()->setBackgroundColor(tk::Color::white());

    auto bar = std::make_shared<tk::View>(tk::Rect{0, 0, width, 64});
    bar->setBackgroundColor(tk::Color::rgb(0, 122, 255));
    view()->addSubview(bar);
    auto title = std::make_shared<tk::Label>(tk::Rect{70, 20, width - 140, 44});
    title->setText("发表评论");
    title->setTextColor(tk::Color::white());
    title->setFont(tk::Font::boldSystemFont(17));
    title->setTextAlignment(tk::TextAlignment::Center);
    bar->addSubview(title);
    cancel_ = barButton({5, 20, 60, 44}, "取消");
    cancel_->addTarget(this, &CommentPostViewController::close, tk::Control::TouchUpInside);
    bar->addSubview(cancel_);
    send_ = barButton({width - 65, 20, 60, 44}, "发送");
    send_->addTarget(this, &CommentPostViewController::send, tk::Control::TouchUpInside);
    bar->addSubview(send_);

    // Layout stacks under the 64-point bar: the text view starts at 64 + 10 = 74, the placeholder
    // sits just inside it at 80, and the message line at 74 + 150 + 10 = 234.
    textView_ = std::make_shared<tk::TextView>(tk::Rect{10, 74, width - 20, 150});
    textView_->setFont(tk::Font::systemFont(15));
    textView_->layer().setBorderWidth(0.5);
    textView_->layer().setBorderColor(tk::Color::rgb(200, 200, 200));
    textView_->setDelegate(this);
    view()->addSubview(textView_);
    placeholder_ = std::make_shared<tk::Label>(tk::Rect{15, 80, width - 30, 20});
    placeholder_->setText(topic_.placeholder);
    placeholder_->setFont(tk::Font::systemFont(15));
    placeholder_->setTextColor(tk::Color::rgb(170, 170, 170));
    view()->addSubview(placeholder_);
    message_ = std::make_shared<tk::Label>(tk::Rect{10, 234, width - 20, 20});
    message_->setFont(tk::Font::systemFont(14));
    message_->setTextColor(tk::Color::rgb(200, 50, 50));
    view()->addSubview(message_);
}

void CommentPostViewController::textViewDidChange(tk::TextView& view)
{
    // Hides the placeholder as soon as the text is non-empty, including text that is only spaces.
    placeholder_->setHidden(!view.text().empty());
}

void CommentPostViewController::send()
{
    // A tap while a send is in flight is ignored, so the same text is not posted a second time.
    if (sending_)
        return;
    const std::string content = textView_->text();
    if (isBlank(content)) {
        showMessage("请输入评论内容");
        return;
    }
    // The login is read again on each send, so a logout made after the screen opened is caught
    // here.
    const auto account = CommentKit::shared().account();
    if (!account) {
        showMessage("请先登录");
        return;
    }
    if (tk::Reachability::currentStatus() == tk::NetworkStatus::NotReachable) {
        showMessage("网络连接失败，请检查网络");
        return;
    }
    sending_ = true;
    // Clears any message left from an earlier refusal or failure.
    showMessage("");
    const HttpClient::Params fields{{"topic_url", topic_.topicURL}, {"topic_source_id", topic_.topicSourceId},
        {"content", content}, {"nickname", account->nickname}, {"platform", std::to_string(account->platform)}};
    // The callback holds only a weak reference, so a screen released before the answer is not kept
    // alive and the answer is then ignored.
    std::weak_ptr<tk::ViewController> weak = weak_from_this();
    HttpClient::shared().postForm(CommentKit::origin(topic_.topicURL) + "/kit/comment/post", fields, sendTimeout,
        [weak](std::optional<std::string>, std::optional<HttpError> error) {
            auto self = std::static_pointer_cast<CommentPostViewController>(weak.lock());
            if (!self)
                return;
            // sending_ is reset before either branch so a failed send can be retried; the typed
            // text is left as it was.
            self->sending_ = false;
            if (error) {
                tk::log("CommentPostViewController: send failed: " + error->message);
                self->showMessage("发送失败，请稍后重试");
                return;
            }
            self->close();
        });
}

void CommentPostViewController::close()
{
    textView_->resignFirstResponder();
    // A screen presented over this one (an article opened from a push) is
    // the user's now: dismissing from here would take that one away. The
    // comment screen goes once it is back in front.
    if (presentedViewController()) {
        closeWhenShown_ = true;
        return;
    }
    closeWhenShown_ = false;
    dismissViewControllerAnimated(true);
}

void CommentPostViewController::viewDidAppear(bool animated)
{
    tk::ViewController::viewDidAppear(animated);
    // Finishes a close that was put off while another screen was on top.
    if (closeWhenShown_)
        close();
}

void CommentPostViewController::showMessage(const std::string& text)
{
    message_->setText(text);
}
