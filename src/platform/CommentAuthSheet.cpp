/*
 * Builds a modal yes/no sheet: a dimmed full-frame backdrop holding a centred panel with a title,
 * an account line and two buttons. Both buttons, and removal from the window, lead into answer,
 * which hands the stored callback its result at most once and takes the sheet off its window.
 */
#include "platform/CommentAuthSheet.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace {

std::shared_ptr<tk::Label> makeLabel(const tk::Rect& frame, const std::string& text, const tk::Font& font)
{
    auto label = std::make_shared<tk::Label>(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextAlignment(tk::TextAlignment::Center);
    return label;
}

std::shared_ptr<tk::Button> makeButton(const tk::Rect& frame, const std::string& title)
{
    auto button = std::make_shared<tk::Button>(frame);
    button->setTitle(title);
    button->setTitleColor(tk::Color::rgb(0, 122, 255));
    button->titleLabel()->setFont(tk::Font::systemFont(17));
    button->setBackgroundColor(tk::Color::white());
    return button;
}

} // namespace

CommentAuthSheet::CommentAuthSheet(const tk::Rect& frame, const std::string& accountText, Answer answer)
    : tk::View(frame), answer_(std::move(answer))
{
    setBackgroundColor(tk::Color::black().withAlpha(0.4));

    // Centres the panel in the frame; on a 320x568 frame it sits at x = (320 - 270) / 2 = 25, y =
    // (568 - 150) / 2 = 209.
    panel_ = std::make_shared<tk::View>(tk::Rect{(frame.width() - panelWidth) / 2,
        (frame.height() - panelHeight) / 2, panelWidth, panelHeight});
    panel_->setBackgroundColor(tk::Color::rgb(220, 220, 220));
    panel_->layer().setCornerRadius(8);
    panel_->setClipsToBounds(true);
    addSubview(panel_);

    title_ = makeLabel({0, 15, panelWidth, 25}, "授权登录", tk::Font::boldSystemFont(17));
    panel_->addSubview(title_);
    account_ = makeLabel({0, 50, panelWidth, 40}, accountText, tk::Font::systemFont(15));
    panel_->addSubview(account_);

    // Leaves a one-point gap between the buttons where the grey panel shows through: half = (270 -
    // 1) / 2 = 134.5, so confirm starts at 135.5.
    const double half = (panelWidth - 1) / 2;
    cancel_ = makeButton({0, panelHeight - 44, half, 44}, "取消");
    cancel_->addTarget(this, &CommentAuthSheet::cancel, tk::Control::TouchUpInside);
    panel_->addSubview(cancel_);
    confirm_ = makeButton({half + 1, panelHeight - 44, half, 44}, "确定");
    confirm_->addTarget(this, &CommentAuthSheet::confirm, tk::Control::TouchUpInside);
    panel_->addSubview(confirm_);
}

void CommentAuthSheet::show(tk::Window& window)
{
    window.addSubview(retained());
}

void CommentAuthSheet::cancel()
{
    answer(false);
}

void CommentAuthSheet::confirm()
{
    answer(true);
}

void CommentAuthSheet::answer(bool confirmed)
{
    if (!answer_)
        return;
    // Taking the sheet off the window may release it: keep it for the rest of the call.
    auto keep = retained();
    // The callback is cleared before removeFromSuperview, so the didMoveToWindow that removal
    // triggers finds it empty and cannot report a second, false answer.
    Answer answer = std::move(answer_);
    answer_ = nullptr;
    removeFromSuperview();
    answer(confirmed);
}

void CommentAuthSheet::didMoveToWindow()
{
    tk::View::didMoveToWindow();
    // window() is null once the sheet has left its window; an answer already given has cleared
    // answer_, so only an unanswered sheet reports a refusal here.
    if (!window() && answer_)
        answer(false);
}
