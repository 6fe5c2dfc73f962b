#pragma once

#include "ui/Control.h"
#include "ui/Font.h"
#include "ui/TextAlignment.h"
#include "ui/TextInput.h"

#include <string>

namespace tk {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) { (void)field; return true; }
    virtual void textFieldDidBeginEditing(TextField& field) { (void)field; }
    virtual void textFieldDidEndEditing(TextField& field) { (void)field; }
    // The Return key; the answer is recorded by no one (as on the platform).
    virtual bool textFieldShouldReturn(TextField& field) { (void)field; return true; }
};

// A one-line text input. A tap on it makes it the first responder (the
// keyboard shows). Editing events: EditingDidBegin when it becomes first
// responder, EditingChanged on every user edit, EditingDidEndOnExit on Return,
// EditingDidEnd when it resigns. setText sends nothing.
class TextField : public Control, public TextInput {
public:
    enum class BorderStyle { None, Line, Bezel, RoundedRect };

    TextField();
    explicit TextField(const Rect& frame);
    const char* className() const override { return "TextField"; }

    const std::string& text() const override { return text_; }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    Font font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    bool isEditing() const { return isFirstResponder(); }

    TextFieldDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(WeakRef<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    bool canBecomeFirstResponder() const override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void replaceTextFromUser(const std::string& text) override;
    bool acceptsText() const override { return isEnabled(); }

    void describe(ViewDescription& description) const override;

protected:
    void didTouchUpInside() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    std::string text_;
    std::string placeholder_;
    Font font_ = Font::defaultFont();
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    BorderStyle borderStyle_ = BorderStyle::None;
    bool secure_ = false;
    WeakRef<TextFieldDelegate> delegate_;
};

} // namespace tk
