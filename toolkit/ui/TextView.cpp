/*
 * A multi-line text view whose user edits all end in userChanged, which stores the new text, asks
 * for a redraw and tells the delegate. setText and the style setters only store and redraw. Unlike
 * TextField it sends no control events, and whether it takes text or focus depends on editable_
 * alone.
 */
#include "ui/TextView.h"

#include "ui/Touch.h"
#include "ui/ViewDescription.h"

namespace tk {

TextView::TextView() = default;

TextView::TextView(const Rect& frame)
    : TextView()
{
    setFrame(frame);
}

void TextView::setText(const std::string& text)
{
    text_ = validText(text);
    setNeedsDisplay();
}

void TextView::setFont(const Font& font)
{
    font_ = font;
    setNeedsDisplay();
}

void TextView::setTextColor(Color color)
{
    textColor_ = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextView::setEditable(bool editable)
{
    editable_ = editable;
    // Turning editing off while focused resigns first responder, which leads to
    // didResignFirstResponder and the delegate's textViewDidEndEditing.
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

bool TextView::canBecomeFirstResponder() const
{
    if (!editable_)
        return false;
    auto* d = delegate();
    return !d || d->textViewShouldBeginEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder()
{
    if (auto* d = delegate())
        d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder()
{
    if (auto* d = delegate())
        d->textViewDidEndEditing(*this);
}

void TextView::touchBegan(const Touch&) {}
void TextView::touchMoved(const Touch&) {}
void TextView::touchCancelled(const Touch&) {}

void TextView::touchEnded(const Touch& touch)
{
    // The check happens at lift, so a finger that slides off the view before lifting does not
    // start editing.
    if (pointInside(touch.locationInView(this)) && editable_)
        becomeFirstResponder();
}

void TextView::userChanged(std::string text)
{
    text_ = std::move(text);
    setNeedsDisplay();
    if (auto* d = delegate())
        d->textViewDidChange(*this);
}

void TextView::insertText(const std::string& text)
{
    // Empty input returns before validation, so typing nothing never reaches textViewDidChange.
    if (!acceptsText() || text.empty())
        return;
    userChanged(text_ + validText(text));
}

void TextView::deleteBackward()
{
    if (!acceptsText() || text_.empty())
        return;
    // The edit is made on a copy so that userChanged receives the shortened text as a whole new
    // value.
    std::string text = text_;
    removeLastCharacter(text);
    userChanged(std::move(text));
}

void TextView::replaceTextFromUser(const std::string& edited)
{
    std::string text = validText(edited);
    if (!acceptsText() || text == text_)
        return;
    userChanged(std::move(text));
}

void TextView::describe(ViewDescription& d) const
{
    View::describe(d);
    if (!text_.empty())
        d.add("text", text_);
    if (isFirstResponder())
        d.addFlag("editing");
}

} // namespace tk
