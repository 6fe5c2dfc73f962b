#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tk {

// What the keyboard types into: text fields and text views. The toolkit keeps
// no caret: typing appends, backspace removes the last character. These are
// the user's edits (they tell delegates and send editing events); the views'
// setText is the program's and tells nobody.
//
// Text is edited in whole characters, as the user sees them: an accented
// letter written with a combining mark, an emoji with its skin tone or
// variation selector, a joined emoji sequence or a flag is one character.
// The text of a text input is always valid UTF-8: what comes in with bytes
// that are not (or with a NUL) has each bad byte replaced by U+FFFD.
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

// Removes the last whole character of `text` (nothing when empty).
void removeLastCharacter(std::string& text);

// `text` as valid UTF-8 without NUL: each byte that does not belong to a
// well-formed character becomes U+FFFD.
std::string validText(std::string_view text);

// The end (a byte offset) of the whole character that starts at `start` in
// the valid UTF-8 `text`; text.size() at most.
std::size_t characterEnd(std::string_view text, std::size_t start);

} // namespace tk
