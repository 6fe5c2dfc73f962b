#pragma once

#include <string>

namespace tk {

// What the keyboard types into: text fields and text views. The toolkit keeps
// no caret: typing appends, backspace removes the last character. These are
// the user's edits (they tell delegates and send editing events); the views'
// setText is the program's and tells nobody.
class TextInput {
public:
    virtual ~TextInput() = default;
    virtual const std::string& text() const = 0;
    // Appends; a "\n" in a text field is the Return key instead.
    virtual void insertText(const std::string& text) = 0;
    // Removes the last UTF-8 character, if any.
    virtual void deleteBackward() = 0;
    // The whole text as the user left it (the host's native input reports so).
    virtual void replaceTextFromUser(const std::string& text) = 0;
    // Typing is allowed (enabled / editable).
    virtual bool acceptsText() const { return true; }
};

// Removes the last UTF-8 character of `text` (nothing when empty).
void removeLastCharacter(std::string& text);

} // namespace tk
