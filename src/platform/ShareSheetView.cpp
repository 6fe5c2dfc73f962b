/*
 * Builds the share sheet: a full-window backdrop and a bottom panel of rows, laid out once in the
 * constructor. show() puts it on a window and slides it in. Every way of closing it, whether a
 * platform row, cancel, the backdrop or removal from the window, ends in choose(), which calls the
 * Choice at most once.
 */
#include "platform/ShareSheetView.h"

#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace {

std::shared_ptr<tk::Button> makeRow(const std::string& title, const tk::Rect& frame)
{
    auto button = std::make_shared<tk::Button>(frame);
    button->setTitle(title);
    button->setTitleColor(tk::Color::rgb(51, 51, 51));
    button->titleLabel()->setFont(tk::Font::systemFont(17));
    button->setBackgroundColor(tk::Color::white());
    return button;
}

} // namespace

ShareSheetView::ShareSheetView(const tk::Rect& frame, const std::vector<SharePlatform>& platforms, Choice choice)
    : tk::View(frame), choice_(std::move(choice))
{
    const double width = frame.width();
    const double height = frame.height();

    auto backdrop = tk::Button::make();
    backdrop->setFrame({0, 0, width, height});
    backdrop->setBackgroundColor(tk::Color::black().withAlpha(0.4));
    // A tap on the dimmed area cancels, like the cancel button.
    backdrop->addTarget(this, &ShareSheetView::cancel, tk::Control::TouchUpInside);
    backdrop_ = backdrop;
    addSubview(backdrop_);

    const auto rows = static_cast<double>(platforms.size());
    // Each platform row takes 51 including its separator. For example, three platforms give 3 * 51
    // + 5 + 50 = 208.
    panelHeight_ = rows * (rowHeight + separator) + cancelGap + rowHeight;
    panel_ = std::make_shared<tk::View>(tk::Rect{0, height - panelHeight_, width, panelHeight_});
    panel_->setBackgroundColor(tk::Color::rgb(230, 230, 230));
    addSubview(panel_);

    double y = 0;
    for (SharePlatform platform : platforms) {
        auto button = makeRow(sharePlatformName(platform), {0, y, width, rowHeight});
        button->addTarget(this, &ShareSheetView::onPlatform, tk::Control::TouchUpInside);
        panel_->addSubview(button);
        buttons_.emplace_back(button, platform);
        y += rowHeight + separator;
    }
    // After the loop y sits past the last row, so with three rows the cancel button starts at 153
    // + 5 = 158.
    cancelButton_ = makeRow("取消", {0, y + cancelGap, width, rowHeight});
    cancelButton_->addTarget(this, &ShareSheetView::cancel, tk::Control::TouchUpInside);
    panel_->addSubview(cancelButton_);
}

void ShareSheetView::show(tk::Window& window)
{
    window.addSubview(retained());
    const tk::Rect shown = panel_->frame();
    // The panel is first moved down by its own height, out of view, and the backdrop made clear,
    // so the animation below runs from there.
    tk::Animation::performWithoutAnimation([&] {
        panel_->setFrame(shown.offsetBy(0, panelHeight_));
        backdrop_->setAlpha(0);
    });
    tk::Animation::animate(showDuration, [&] {
        panel_->setFrame(shown);
        backdrop_->setAlpha(1);
    });
}

void ShareSheetView::cancel()
{
    choose(std::nullopt);
}

tk::Button* ShareSheetView::buttonFor(SharePlatform platform) const
{
    for (const auto& [button, p] : buttons_)
        if (p == platform)
            return button.get();
    return nullptr;
}

void ShareSheetView::onPlatform(tk::Button* sender)
{
    // A sender that is not one of the sheet's rows is ignored.
    for (const auto& [button, platform] : buttons_) {
        if (button.get() == sender) {
            choose(platform);
            return;
        }
    }
}

void ShareSheetView::choose(std::optional<SharePlatform> platform)
{
    // An empty choice_ marks the sheet as already chosen, so later taps or removals do nothing.
    if (!choice_)
        return;
    // Taking the sheet off the window may release it: keep it for the rest of the call.
    auto keep = retained();
    // The choice is cleared before removal because removal calls didMoveToWindow, which would
    // otherwise report a second, cancel choice.
    Choice choice = std::move(choice_);
    choice_ = nullptr;
    removeFromSuperview();
    choice(platform);
}

void ShareSheetView::didMoveToWindow()
{
    tk::View::didMoveToWindow();
    // A removal by anything other than choose() still reports cancel.
    if (!window() && choice_)
        choose(std::nullopt);
}
