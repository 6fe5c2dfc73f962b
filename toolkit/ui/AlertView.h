#pragma once

#include "foundation/Clock.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace tk {

class AlertView;
class Button;
class Label;

// Optional answers to an alert; a missing one is simply not called.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // The user pressed a button (by touch), before the alert goes.
    virtual void clickedButtonAtIndex(AlertView& alert, int buttonIndex)
    {
        (void)alert;
        (void)buttonIndex;
    }
    // The alert has gone from the window: after a pressed button, or after
    // dismissWithClickedButtonIndex (which does not send clickedButtonAtIndex).
    virtual void didDismissWithButtonIndex(AlertView& alert, int buttonIndex)
    {
        (void)alert;
        (void)buttonIndex;
    }
};

// A modal message over the key window (else the last window): a full-window
// view dimmed black at 40 %, which takes every touch, with a white rounded
// panel in its middle holding the title (bold), the message and the buttons
// (labels and buttons, so the host draws them and tests read and press them).
//
//  - Buttons are numbered in the order they were added: the cancel button
//    first (index 0) when there is one, then otherButtonTitles, then each
//    addButtonWithTitle. Two buttons sit side by side in index order; one or
//    three and more are stacked, the cancel button at the bottom.
//  - An empty title or message shows no label. An alert with no buttons can
//    only be dismissed from code.
//  - A pressed button sends the delegate clickedButtonAtIndex, then the alert
//    fades out (dismissDuration on the run loop's clock; it stops taking
//    touches at once) and didDismissWithButtonIndex follows when it has gone.
//  - dismissWithClickedButtonIndex(index, animated) closes it from code as if
//    that button had been pressed, without clickedButtonAtIndex; not animated,
//    it leaves the window at once and didDismissWithButtonIndex runs inside
//    the call. An alert that is not on show ignores it.
//  - Several alerts at once are stacked, the newest on top; each is answered
//    on its own, and closing the top one uncovers the one beneath.
//  - The alert shows at once when show() is called (no animation); its own
//    alpha (tag, alpha: it is a view) applies to the whole alert.
// The window holds a shown alert; the app need not keep it.
class AlertView : public View {
public:
    AlertView();
    AlertView(std::string title, std::string message, WeakRef<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;
    const char* className() const override { return "AlertView"; }

    static constexpr Seconds dismissDuration = 0.2;
    static constexpr double panelWidth = 270;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::string& message() const { return message_; }
    void setMessage(std::string message);
    AlertViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(WeakRef<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Returns the new button's index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(titles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    // -1 when there is no cancel button.
    int cancelButtonIndex() const { return cancelIndex_; }

    void show();
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    // On show and not being dismissed.
    bool isVisible() const { return visible_; }

    // Alerts on show, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

    // The parts, for tests and the host.
    View* panel() const { return panel_.get(); }
    Label* titleLabel() const { return titleLabel_.get(); }
    Label* messageLabel() const { return messageLabel_.get(); }
    // By button index.
    Button* buttonAtIndex(int index) const;

protected:
    void layoutSubviews() override;

private:
    void rebuild();
    void pressed(int index);
    void finish(int index, bool animated);

    std::string title_;
    std::string message_;
    WeakRef<AlertViewDelegate> delegate_;
    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    bool dirty_ = true;

    std::shared_ptr<View> panel_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::vector<std::shared_ptr<View>> separators_;
};

} // namespace tk
