/*
 * A single-line text input control whose text is kept as valid UTF-8. Program setters store the
 * value and ask for a redraw. User edits check acceptsText, change text_ and send EditingChanged.
 * Becoming or resigning first responder tells the delegate before sending the matching editing
 * event.
 */
#include "ui/TextField.h"

#include "ui/ViewDescription.h"

namespace tk {

namespace {

// Counts whole characters, not bytes, so a secure field's description has one '*' per visible
// character: "e" plus a combining acute accent is three bytes but one '*'.
std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at = characterEnd(text, at))
        ++count;
    return count;
}

} // namespace

TextField::TextField() = default;

TextField::TextField(const Rect& frame)
    : TextField()
{
    setFrame(frame);
}

void TextField::setText(const std::string& text)
{
    text_ = validText(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& placeholder)
{
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void TextField::setFont(const Font& font)
{
    font_ = font;
    setNeedsDisplay();
}

void TextField::setTextColor(Color color)
{
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(BorderStyle style)
{
    borderStyle_ = style;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    secure_ = secure;
    setNeedsDisplay();
}

bool TextField::canBecomeFirstResponder() const
{
    if (!isEnabled())
        return false;
    auto* d = delegate();
    // The const_cast is needed because the delegate's hooks take a non-const field; with no
    // delegate, an enabled field can become first responder.
    return !d || d->textFieldShouldBeginEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder()
{
    if (auto* d = delegate())
        d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(EditingDidBegin);
}

void TextField::didResignFirstResponder()
{
    if (auto* d = delegate())
        d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
}

void TextField::didTouchUpInside()
{
    becomeFirstResponder();
}

void TextField::insertText(const std::string& typed)
{
    if (!acceptsText())
        return;
    const std::string text = validText(typed);
    std::size_t start = 0;
    // Each '\n' splits the typed text. The piece before it is appended, with EditingChanged when
    // it is not empty, and the newline acts as Return and never enters text_. For "ab\ncd" this
    // appends "ab", sends Return, then appends "cd". A trailing "\n" leaves an empty last piece,
    // so only the Return is sent.
    while (start <= text.size()) {
        std::size_t newline = text.find('\n', start);
        std::string piece = text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        if (!piece.empty()) {
            text_ += piece;
            setNeedsDisplay();
            sendActionsForControlEvents(EditingChanged);
        }
        if (newline == std::string::npos)
            break;
        if (auto* d = delegate())
            d->textFieldShouldReturn(*this);
        sendActionsForControlEvents(EditingDidEndOnExit);
        start = newline + 1;
    }
}

void TextField::deleteBackward()
{
    if (!acceptsText() || text_.empty())
        return;
    removeLastCharacter(text_);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
}

void TextField::replaceTextFromUser(const std::string& edited)
{
    // The text is validated before the comparison, so input that equals the current text once bad
    // bytes are replaced counts as no change and sends nothing.
    std::string text = validText(edited);
    if (!acceptsText() || text == text_)
        return;
    text_ = std::move(text);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
}

void TextField::describe(ViewDescription& d) const
{
    Control::describe(d);
    if (!text_.empty())
        d.add("text", secure_ ? std::string(characterCount(text_), '*') : text_);
    if (!placeholder_.empty())
        d.add("placeholder", placeholder_);
    if (isFirstResponder())
        d.addFlag("editing");
}

} // namespace tk
