/*
 * Shows a progress panel over a host view, filling its bounds. The centred panel holds either a
 * twelve-dot spinner or a custom view, plus an optional label. show and hide toggle showing_,
 * visibility and alpha, and hide can be delayed by a timer. updateSpinning runs the spinner timer
 * only while the panel is showing, in indeterminate mode and in a window, and each of those
 * changes calls it. layoutSubviews sizes the panel to its content.
 */
#include "ui/ProgressHUD.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Label.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tk {

namespace {

constexpr double outerMargin = 20;
constexpr double padding = 20;
constexpr double spacing = 8;
constexpr double indicatorSize = 37;
constexpr int dotCount = 12;
constexpr double dotSize = 5;
// Twelve dots stepped every 1/12 s make one full turn per second.
constexpr Seconds spinInterval = 1.0 / 12.0;

} // namespace

ProgressHUD::ProgressHUD() { build(); }

ProgressHUD::ProgressHUD(const Rect& frame) : View(frame) { build(); }

ProgressHUD::~ProgressHUD()
{
    if (hideTimer_)
        hideTimer_->invalidate();
    if (spinTimer_)
        spinTimer_->invalidate();
}

void ProgressHUD::build()
{
    setBackgroundColor(Color::clear());
    setHidden(true);

    panel_ = std::make_shared<View>();
    panel_->setBackgroundColor(Color::black().withAlpha(0.8));
    panel_->layer().setCornerRadius(10);
    addSubview(panel_);

    indicator_ = std::make_shared<View>(Rect{0, 0, indicatorSize, indicatorSize});
    // The radius is 18.5 - 2.5 - 1 = 15. Dot 0 sits at angle -pi/2, centred at (18.5, 3.5).
    double radius = indicatorSize / 2 - dotSize / 2 - 1;
    for (int i = 0; i < dotCount; ++i) {
        double angle = 2 * std::numbers::pi * i / dotCount - std::numbers::pi / 2;
        auto dot = std::make_shared<View>(Rect{0, 0, dotSize, dotSize});
        dot->setCenter({indicatorSize / 2 + radius * std::cos(angle), indicatorSize / 2 + radius * std::sin(angle)});
        dot->setBackgroundColor(Color::white());
        dot->layer().setCornerRadius(dotSize / 2);
        indicator_->addSubview(dot);
    }
    panel_->addSubview(indicator_);
    turnIndicator();

    label_ = std::make_shared<Label>();
    label_->setTextColor(Color::white());
    label_->setFont(Font::boldSystemFont(16));
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(LineBreakMode::WordWrap);
    panel_->addSubview(label_);
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(View* view, bool animated)
{
    // A null host means the last entry of Window::allWindows. With no windows at all, nothing is
    // shown and the result is null.
    if (!view) {
        auto windows = Window::allWindows();
        view = windows.empty() ? nullptr : windows.back();
    }
    if (!view)
        return nullptr;
    auto hud = std::make_shared<ProgressHUD>(view->bounds());
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

ProgressHUD* ProgressHUD::HUDForView(View* view)
{
    if (!view) {
        auto windows = Window::allWindows();
        view = windows.empty() ? nullptr : windows.back();
    }
    if (!view)
        return nullptr;
    const auto& subviews = view->subviews();
    // Searches from the topmost subview down and skips a HUD that is hiding or fading out.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto* hud = dynamic_cast<ProgressHUD*>(it->get()); hud && hud->isShowing())
            return hud;
    return nullptr;
}

bool ProgressHUD::hideHUDForView(View* view, bool animated)
{
    ProgressHUD* hud = HUDForView(view);
    if (!hud)
        return false;
    hud->hide(animated);
    return true;
}

ImageRef ProgressHUD::imageNamed(const std::string& name)
{
    return name.empty() ? nullptr : Image::named(name, "hud");
}

const std::string& ProgressHUD::labelText() const
{
    return label_->text();
}

void ProgressHUD::setLabelText(const std::string& text)
{
    label_->setText(text);
    // The panel size depends on the content, so each content setter asks for layout.
    setNeedsLayout();
}

void ProgressHUD::setCustomView(std::shared_ptr<View> view)
{
    if (customView_)
        customView_->removeFromSuperview();
    customView_ = std::move(view);
    if (customView_)
        panel_->addSubview(customView_);
    setNeedsLayout();
}

void ProgressHUD::setMode(ProgressHUDMode mode)
{
    mode_ = mode;
    updateSpinning();
    setNeedsLayout();
}

void ProgressHUD::setDimBackground(bool dim)
{
    dim_ = dim;
    setBackgroundColor(dim ? Color::black().withAlpha(0.5) : Color::clear());
}

void ProgressHUD::show(bool animated)
{
    // Showing cancels any pending delayed hide.
    if (hideTimer_) {
        hideTimer_->invalidate();
        hideTimer_.reset();
    }
    showing_ = true;
    setHidden(false);
    setNeedsLayout();
    // Lays out before fading in, so the panel has its size when it becomes visible.
    layoutIfNeeded();
    if (animated) {
        Animation::performWithoutAnimation([&] { setAlpha(0); });
        Animation::animate(fadeDuration, [this] { setAlpha(1); });
    } else {
        Animation::performWithoutAnimation([&] { setAlpha(1); });
    }
    updateSpinning();
}

void ProgressHUD::hide(bool animated, Seconds afterDelay)
{
    // A new hide replaces any pending delayed one. The timer holds the HUD weakly, so a HUD
    // destroyed before it fires is not touched.
    if (hideTimer_) {
        hideTimer_->invalidate();
        hideTimer_.reset();
    }
    if (afterDelay > 0) {
        hideTimer_ = RunLoop::main().after(afterDelay, [self = WeakRef<ProgressHUD>(this), animated] {
            if (ProgressHUD* hud = self.get())
                hud->hideNow(animated);
        });
        return;
    }
    hideNow(animated);
}

void ProgressHUD::hideNow(bool animated)
{
    hideTimer_.reset();
    // Returns early when the HUD is already hidden, so a second hide does nothing.
    if (!showing_)
        return;
    showing_ = false;
    if (!animated) {
        finishHiding();
        return;
    }
    // keep holds the HUD through the fade. The completion finishes hiding only if show has not run
    // again during the fade.
    auto keep = retained();
    Animation::animate(fadeDuration, [this] { setAlpha(0); }, [keep](bool) {
        auto* hud = static_cast<ProgressHUD*>(keep.get());
        if (!hud->showing_)
            hud->finishHiding();
    });
}

void ProgressHUD::finishHiding()
{
    // The result of retained() is held until this method returns, across removeFromSuperview.
    auto keep = retained();
    setHidden(true);
    updateSpinning();
    if (removeOnHide_)
        removeFromSuperview();
}

void ProgressHUD::layoutSubviews()
{
    View::layoutSubviews();
    Rect b = bounds();
    indicator_->setHidden(mode_ != ProgressHUDMode::Indeterminate);
    if (customView_)
        customView_->setHidden(mode_ != ProgressHUDMode::CustomView);

    View* top = nullptr;
    if (mode_ == ProgressHUDMode::Indeterminate)
        top = indicator_.get();
    else if (mode_ == ProgressHUDMode::CustomView && customView_) {
        // A custom view with empty bounds is sized to fit before it is measured.
        if (customView_->bounds().isEmpty())
            customView_->sizeToFit();
        top = customView_.get();
    }
    Size topSize = top ? top->bounds().size : Size{};

    // A host 320 wide leaves 320 - 40 - 40 = 240 for the text.
    double maxText = std::max(0.0, b.width() - 2 * outerMargin - 2 * padding);
    bool hasText = !label_->text().empty();
    label_->setHidden(!hasText);
    Size textSize = hasText ? label_->sizeThatFits({maxText, 100000}) : Size{};
    textSize = {std::ceil(std::min(textSize.width, maxText)), std::ceil(textSize.height)};

    double contentWidth = std::max(topSize.width, textSize.width);
    // The spacing applies only when both a top view and text exist. An indicator of 37 and text 20
    // high give 65, so the panel is 105 high.
    double contentHeight = topSize.height + textSize.height + (top && hasText ? spacing : 0);
    double w = contentWidth + 2 * padding;
    double h = contentHeight + 2 * padding;
    // The panel origin is rounded to whole points while its size is kept as computed.
    Rect panel{std::round(b.midX() - w / 2), std::round(b.midY() - h / 2), w, h};
    panel_->setFrame(panel);
    double y = padding;
    if (top) {
        top->setFrame({std::round((w - topSize.width) / 2), y, topSize.width, topSize.height});
        y += topSize.height + (hasText ? spacing : 0);
    }
    if (hasText)
        label_->setFrame({std::round((w - textSize.width) / 2), y, textSize.width, textSize.height});
}

void ProgressHUD::didMoveToWindow()
{
    View::didMoveToWindow();
    // Gaining or losing a window starts or stops the spinner.
    updateSpinning();
}

void ProgressHUD::turnIndicator()
{
    const auto& dots = indicator_->subviews();
    for (std::size_t i = 0; i < dots.size(); ++i) {
        // age is the number of steps since the dot was the head; the second modulo keeps a
        // negative remainder in range. With spinStep_ 0 and i 1, age is 11 and alpha is 0.25,
        // while the head has alpha 1.
        int age = ((spinStep_ - static_cast<int>(i)) % dotCount + dotCount) % dotCount;
        dots[i]->setAlpha(1.0 - 0.75 * age / (dotCount - 1));
    }
}

void ProgressHUD::updateSpinning()
{
    bool spin = showing_ && mode_ == ProgressHUDMode::Indeterminate && window();
    if (spin && !spinTimer_) {
        // The timer holds the HUD weakly and invalidates itself once the HUD has died.
        spinTimer_ = RunLoop::main().scheduleTimer(spinInterval, true, [self = WeakRef<ProgressHUD>(this)](Timer& timer) {
            ProgressHUD* hud = self.get();
            if (!hud) {
                timer.invalidate();
                return;
            }
            hud->spinStep_ = (hud->spinStep_ + 1) % dotCount;
            hud->turnIndicator();
        });
    } else if (!spin && spinTimer_) {
        spinTimer_->invalidate();
        spinTimer_.reset();
    }
}

} // namespace tk
