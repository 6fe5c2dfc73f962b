/*
 * Builds and runs a modal alert. Construction and the setters only store the title, message and
 * button titles and mark the alert dirty; the next layout pass rebuilds the white panel with its
 * labels and one button per title, then places them. show() covers the key window (else the last
 * window) with the alert, adds it to a process-wide list of shown alerts and lays it out at once.
 * A pressed button goes through pressed() to finish(), as does dismissWithClickedButtonIndex.
 * finish clears the visible flag and drops the alert from the list at once, then removes it from
 * the window and tells the delegate, either right away or after a fade.
 */
#include "ui/AlertView.h"

#include "foundation/Log.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace tk {

namespace {

// Alerts on show, oldest first, as show() appends them; the shared_ptrs here keep each one alive
// until finish() takes it out.
std::vector<std::shared_ptr<AlertView>>& registry()
{
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}

// Matches by address, so it removes every entry for this alert; a repeated call finds nothing and
// changes nothing.
void unregister(const AlertView* alert)
{
    std::erase_if(registry(), [&](const auto& a) { return a.get() == alert; });
}

// Panel metrics in points: labels are inset by textPadding on both sides, textTop is the space
// above the first label and below the last, and textGap sits between title and message.
constexpr double textPadding = 16;
constexpr double textTop = 20;
constexpr double textGap = 6;
constexpr double buttonHeight = 44;
constexpr double separatorWidth = 0.5;

Color tintColor() { return Color::rgb(0, 122, 255); }
Color separatorColor() { return Color::white(0.8); }

// Zero lines with word wrap lets the label take as many centred lines as the text needs;
// layoutSubviews measures that height with sizeThatFits.
std::shared_ptr<Label> makeTextLabel(const std::string& text, Font font)
{
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(font);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    return label;
}

} // namespace

AlertView::AlertView()
{
    setBackgroundColor(Color::black().withAlpha(0.4));
}

// An empty cancel title adds no cancel button, so cancelIndex_ stays -1 and the other titles start
// at index 0; with one, it is index 0 and the others follow from 1.
AlertView::AlertView(std::string title, std::string message, WeakRef<AlertViewDelegate> delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : AlertView()
{
    title_ = std::move(title);
    message_ = std::move(message);
    delegate_ = std::move(delegate);
    if (!cancelButtonTitle.empty()) {
        titles_.push_back(std::move(cancelButtonTitle));
        cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles)
        titles_.push_back(std::move(t));
}

AlertView::~AlertView() = default;

// The setters only mark the alert dirty; labels and buttons are rebuilt in the next
// layoutSubviews, so a change after show() appears at the next layout.
void AlertView::setTitle(std::string title)
{
    title_ = std::move(title);
    dirty_ = true;
    setNeedsLayout();
}

void AlertView::setMessage(std::string message)
{
    message_ = std::move(message);
    dirty_ = true;
    setNeedsLayout();
}

// The new title goes at the end, so its index is the count minus one; with a cancel button and one
// other title, the first added button gets index 2.
int AlertView::addButtonWithTitle(const std::string& title)
{
    titles_.push_back(title);
    dirty_ = true;
    setNeedsLayout();
    return numberOfButtons() - 1;
}

// Any out-of-range index, negative included, yields an empty string.
std::string AlertView::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < numberOfButtons() ? titles_[static_cast<std::size_t>(index)] : std::string();
}

// Checks buttons_, not titles_, so a button added since the last rebuild has a title but gives
// null here until layout runs.
Button* AlertView::buttonAtIndex(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < buttons_.size() ? buttons_[static_cast<std::size_t>(index)].get()
                                                                            : nullptr;
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts()
{
    return registry();
}

// Showing twice does nothing; with no window the alert is only logged and stays hidden and out of
// the list.
void AlertView::show()
{
    if (visible_)
        return;
    Window* window = Window::keyWindow();
    if (!window) {
        auto all = Window::allWindows();
        window = all.empty() ? nullptr : all.back();
    }
    if (!window) {
        log("AlertView: no window to show \"" + title_ + "\" in");
        return;
    }
    // Set outside any animation so that a show() called inside an animation block does not slide
    // the alert in from its old frame.
    Animation::performWithoutAnimation([&] { setFrame(window->bounds()); });
    setUserInteractionEnabled(true);
    // The window's subview list and the registry each hold the alert's shared_ptr, so the caller
    // may drop its own reference.
    window->addSubview(retained());
    visible_ = true;
    registry().push_back(std::static_pointer_cast<AlertView>(retained()));
    dirty_ = true;
    setNeedsLayout();
    // Forces the rebuild and layout now, so the panel and buttons exist as soon as show() returns.
    layoutIfNeeded();
}

// The old panel is removed with all its subviews, so stale labels, buttons and separators leave
// together.
void AlertView::rebuild()
{
    dirty_ = false;
    if (panel_)
        panel_->removeFromSuperview();
    panel_ = std::make_shared<View>();
    panel_->setBackgroundColor(Color::white());
    panel_->layer().setCornerRadius(12);
    panel_->setClipsToBounds(true);
    addSubview(panel_);

    titleLabel_ = title_.empty() ? nullptr : makeTextLabel(title_, Font::boldSystemFont(17));
    messageLabel_ = message_.empty() ? nullptr : makeTextLabel(message_, Font::systemFont(13));
    if (titleLabel_)
        panel_->addSubview(titleLabel_);
    if (messageLabel_)
        panel_->addSubview(messageLabel_);

    buttons_.clear();
    separators_.clear();
    // Button i carries title i and calls pressed(i), so button indices equal title indices; only
    // the cancel button gets the bold font.
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto button = Button::make(Button::Type::Custom);
        button->setTitle(titles_[static_cast<std::size_t>(i)]);
        button->setTitleColor(tintColor());
        button->setTitleColor(tintColor().withAlpha(0.4), Control::Highlighted);
        button->titleLabel()->setFont(i == cancelIndex_ ? Font::boldSystemFont(17) : Font::systemFont(17));
        button->addTarget(lifetime(), [this, i](Control&) { pressed(i); }, Control::TouchUpInside);
        panel_->addSubview(button);
        buttons_.push_back(std::move(button));
    }
}

// Lays out top to bottom in panel coordinates, accumulating y; the final y is the panel height.
// Title 20 and message 32 high give 20 + 20 + 6 + 32 + 20 = 98, and two buttons add one 44-high
// row, making 142.
void AlertView::layoutSubviews()
{
    View::layoutSubviews();
    if (dirty_)
        rebuild();
    if (!panel_)
        return;
    const double width = panelWidth;
    const double inner = width - 2 * textPadding;
    double y = textTop;
    // The gap goes only before the second label, since y passes textTop only once a label of some
    // height has been placed.
    for (Label* label : {titleLabel_.get(), messageLabel_.get()}) {
        if (!label)
            continue;
        if (y > textTop)
            y += textGap;
        // The huge height leaves only the width to limit wrapping; the result is rounded up to
        // whole points.
        double h = std::ceil(label->sizeThatFits({inner, 100000}).height);
        label->setFrame({textPadding, y, inner, h});
        y += h;
    }
    y += textTop;

    auto separator = [&](Rect frame) {
        auto line = std::make_shared<View>(frame);
        line->setBackgroundColor(separatorColor());
        panel_->addSubview(line);
        separators_.push_back(std::move(line));
    };
    // Last layout's separators are removed first, so repeated layout passes do not pile up lines.
    for (auto& line : separators_)
        line->removeFromSuperview();
    separators_.clear();
    // Exactly two buttons share one row in index order with a vertical line between; any other
    // count is stacked, each with a line above.
    if (buttons_.size() == 2) {
        separator({0, y, width, separatorWidth});
        buttons_[0]->setFrame({0, y, width / 2, buttonHeight});
        buttons_[1]->setFrame({width / 2, y, width / 2, buttonHeight});
        separator({width / 2, y, separatorWidth, buttonHeight});
        y += buttonHeight;
    } else {
        // Non-cancel buttons by index, then the cancel button at the bottom: with cancel 0 and
        // buttons 1 and 2 the order is 1, 2, 0.
        std::vector<int> order;
        for (int i = 0; i < numberOfButtons(); ++i)
            if (i != cancelIndex_)
                order.push_back(i);
        if (cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons())
            order.push_back(cancelIndex_);
        for (int i : order) {
            separator({0, y, width, separatorWidth});
            buttons_[static_cast<std::size_t>(i)]->setFrame({0, y, width, buttonHeight});
            y += buttonHeight;
        }
    }
    Rect b = bounds();
    // Rounded offsets keep the panel on whole points; a 320-wide alert puts the 270-wide panel at
    // x = 25.
    panel_->setFrame({b.x() + std::round((b.width() - width) / 2), b.y() + std::round((b.height() - y) / 2), width, y});
}

// Presses after dismissal began are ignored, so a second tap during the fade sends nothing; keep
// holds the alert while the delegate runs.
void AlertView::pressed(int index)
{
    if (!visible_)
        return;
    auto keep = retained();
    if (AlertViewDelegate* d = delegate())
        d->clickedButtonAtIndex(*this, index);
    finish(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    if (!visible_)
        return;
    finish(buttonIndex, animated);
}

// The flag is cleared and the alert unregistered before any fade, so isVisible() and
// visibleAlerts() already leave it out while it fades.
void AlertView::finish(int index, bool animated)
{
    if (!visible_)
        return;
    visible_ = false;
    auto keep = std::static_pointer_cast<AlertView>(retained());
    unregister(this);
    setUserInteractionEnabled(false);
    // gone captures keep, so the alert outlives its removal from the window until the delegate has
    // been told.
    auto gone = [keep, index] {
        keep->removeFromSuperview();
        if (AlertViewDelegate* d = keep->delegate())
            d->didDismissWithButtonIndex(*keep, index);
    };
    if (!animated) {
        gone();
        return;
    }
    // The pre-fade alpha is restored, without animation, after removal, so a reshown alert is not
    // left transparent.
    double alpha = this->alpha();
    Animation::animate(dismissDuration, [this] { setAlpha(0); },
                       [keep, gone, alpha](bool) {
                           gone();
                           Animation::performWithoutAnimation([&] { keep->setAlpha(alpha); });
                       });
}

} // namespace tk
