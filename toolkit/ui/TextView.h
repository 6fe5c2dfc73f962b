#pragma once

#include "ui/Font.h"
#include "ui/TextAlignment.h"
#include "ui/TextInput.h"
#include "ui/View.h"

#include <string>

namespace tk {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView& view) { (void)view; return true; }
    virtual void textViewDidBeginEditing(TextView& view) { (void)view; }
    virtual void textViewDidEndEditing(TextView& view) { (void)view; }
    // After every user edit; never after setText.
    virtual void textViewDidChange(TextView& view) { (void)view; }
};

// Multi-line editable text (no scrolling of its own in this toolkit: the host
// scrolls its native text input). A tap on an editable text view makes it the
// first responder; becomeFirstResponder/resignFirstResponder bring the keyboard
// up and down (Window::isKeyboardShown). Font: system 12 by default.
class TextView : public View, public TextInput {
public:
    TextView();
    explicit TextView(const Rect& frame);
    const char* className() const override { return "TextView"; }

    const std::string& text() const override { return text_; }
    void setText(const std::string& text);
    Font font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isEditing() const { return isFirstResponder(); }

    TextViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(WeakRef<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }

    bool canBecomeFirstResponder() const override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void replaceTextFromUser(const std::string& text) override;
    bool acceptsText() const override { return editable_; }

    // It keeps its touches (none reach the superview); a tap makes it first responder.
    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void touchCancelled(const Touch& touch) override;
    void describe(ViewDescription& description) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void userChanged(std::string text);
    std::string text_;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true;
    WeakRef<TextViewDelegate> delegate_;
};

} // namespace tk
