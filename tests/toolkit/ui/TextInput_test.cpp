/*
 * Checks the text field and text view as keyboard targets: when being first responder brings up
 * the keyboard, which edits reach the delegate or EditingChanged targets, and that typing and
 * backspace act on whole user-visible characters. It also checks that bytes that are not valid
 * UTF-8 become replacement characters, whether they are set in code, replaced as user input or
 * typed. Form records TextViewDelegate calls and FieldOwner records the field's text from a target
 * action. TextEditing puts a field above a view in a key window so a finger can tap either one.
 */
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/TouchDriver.h"
#include "ui/ViewDescription.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tk;

namespace {

class Form : public Object, public TextViewDelegate {
public:
    std::vector<std::string> changes;
    int began = 0;
    int ended = 0;
    void textViewDidChange(TextView& view) override { changes.push_back(view.text()); }
    void textViewDidBeginEditing(TextView&) override { ++began; }
    void textViewDidEndEditing(TextView&) override { ++ended; }
};

class FieldOwner : public Object {
public:
    std::vector<std::string> edits;
    // Receives the field itself from the control and stores its text at the moment of the event.
    void textfieldEvent(TextField* field) { edits.push_back(field->text()); }
};

// A window holding a text field above a text view, and a finger on it.
class TextEditing : public ::testing::Test {
protected:
    // Adding both to the window here means every test starts with them on screen and neither
    // focused.
    TextEditing()
    {
        window->makeKeyAndVisible();
        window->addSubview(field);
        window->addSubview(view);
    }
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect(10, 10, 300, 30));
    std::shared_ptr<TextView> view = std::make_shared<TextView>(Rect(10, 60, 300, 150));
    // Declared after window, which it refers to, so member initialisation builds the window first.
    TouchDriver finger{*window};
};

} // namespace

TEST(TextView, DelegateHearsUserEditsOnlyAndKeyboardFollowsTheResponder)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto text = std::make_shared<TextView>(Rect(10, 80, 300, 150));
    Form form;
    text->setDelegate(&form);

    // Made first responder while the screen is being built: the keyboard is up
    // once the view is in the window.
    EXPECT_TRUE(text->becomeFirstResponder());
    EXPECT_FALSE(window->isKeyboardShown());
    window->addSubview(text);
    EXPECT_TRUE(window->isKeyboardShown());
    EXPECT_EQ(form.began, 1);

    // Text set in code does not notify the delegate; only user edits do.
    text->setText("程序设置");
    EXPECT_TRUE(form.changes.empty());

    TouchDriver finger(*window);
    EXPECT_TRUE(finger.type("好的"));
    // One change per typed character, each holding the text so far.
    EXPECT_EQ(form.changes, (std::vector<std::string>{"程序设置好", "程序设置好的"}));
    EXPECT_TRUE(finger.backspace());
    EXPECT_EQ(text->text(), "程序设置好");
    // Backspace is a user edit too, so it adds a third change.
    EXPECT_EQ(form.changes.size(), 3u);

    EXPECT_TRUE(text->resignFirstResponder());
    EXPECT_FALSE(window->isKeyboardShown());
    EXPECT_EQ(form.ended, 1);
    EXPECT_FALSE(finger.type("x")); // nobody takes the keyboard's text

    finger.tap(*text); // a tap brings the keyboard back
    EXPECT_TRUE(window->isKeyboardShown());

    text->removeFromSuperview(); // leaving the window resigns
    EXPECT_FALSE(text->isFirstResponder());
    EXPECT_EQ(form.ended, 2);
}

TEST(TextField, TapEditsAndSendsEditingEvents)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
    window->addSubview(field);
    FieldOwner owner;
    // A member-function target: the owner receives the field and reads its text itself.
    field->addTarget(&owner, &FieldOwner::textfieldEvent, Control::EditingChanged);
    int ended = 0;
    field->addTarget(owner.lifetime(), [&](Control&) { ++ended; }, Control::EditingDidEnd);

    TouchDriver finger(*window);
    finger.tap(*field);
    EXPECT_TRUE(field->isFirstResponder());
    finger.type("ab");
    // setText is not a user edit, so the edits stop at "ab".
    field->setText("program");
    EXPECT_EQ(owner.edits, (std::vector<std::string>{"a", "ab"}));

    auto other = std::make_shared<TextView>(Rect(10, 100, 200, 100));
    window->addSubview(other);
    // Focus moves to the other view, which ends the field's editing and fires EditingDidEnd once.
    finger.tap(*other); // focus moves: the field ends editing
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(other->isFirstResponder());
}

TEST_F(TextEditing, MixedScriptsAreTypedAndDeletedInWholeCharacters)
{

    // Each entry is one character as the user sees it.
    const std::vector<std::string> characters{
        "ñ", "a", "n", "d", "ú", " ", "ĳ", " ", "ß", " ", "中", "文", "e\u0301", // e + combining acute
        "😀", "👍🏽", "🇨🇳", "👨‍👩‍👧", "❤️", "!",
    };
    std::string all;
    for (const auto& c : characters)
        all += c;

    // Each pass repeats the whole check, first on the field and then on the view, through their
    // common TextInput interface.
    for (tk::TextInput* input : std::initializer_list<tk::TextInput*>{field.get(), view.get()}) {
        auto& target = dynamic_cast<View&>(*input);
        SCOPED_TRACE(target.className());
        FieldOwner edits;
        Form form;
        field->addTarget(&edits, &FieldOwner::textfieldEvent, Control::EditingChanged);
        view->setDelegate(&form);
        finger.tap(target);
        ASSERT_TRUE(target.isFirstResponder());

        ASSERT_TRUE(finger.type(all));
        EXPECT_EQ(input->text(), all);
        // One edit per character typed: no key ever carries part of one.
        const auto& seen = input == field.get() ? edits.edits : form.changes;
        // The seen list depends on the target: the field reports through its EditingChanged
        // target, the view through its delegate.
        EXPECT_EQ(seen.size(), characters.size());

        // Deletes from the end one backspace at a time. After each press the text must equal the
        // first left - 1 entries, so an entry made of several code points goes in one press.
        for (std::size_t left = characters.size(); left > 0; --left) {
            ASSERT_TRUE(finger.backspace());
            std::string expected;
            for (std::size_t i = 0; i + 1 < left; ++i)
                expected += characters[i];
            ASSERT_EQ(input->text(), expected) << "after deleting \"" << characters[left - 1] << "\"";
        }
        EXPECT_TRUE(finger.backspace()); // nothing left: nothing happens
        EXPECT_EQ(input->text(), "");
        // The recorders are locals of this pass, so they are unhooked before it ends and the next
        // pass never reaches them.
        field->removeTarget(&edits);
        view->setDelegate(nullptr);
    }
}

TEST_F(TextEditing, BytesThatAreNoUTF8NeverReachTheText)
{
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD

    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"caf\xC3", "caf" + replacement},                      // a character cut short
        {"\xB1" "a", replacement + "a"},                       // a lone continuation byte
        {"\xF5\x80" "中", replacement + replacement + "中"},    // no such lead byte
        {std::string("a\0b", 3), "a" + replacement + "b"},      // a NUL
        {"ñ中😀", "ñ中😀"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (tk::TextInput* input : std::initializer_list<tk::TextInput*>{field.get(), view.get()}) {
            auto& target = dynamic_cast<View&>(*input);
            finger.tap(target);
            // setText is called on the concrete classes: the field through the cast, the view
            // through its own pointer.
            if (auto* f = dynamic_cast<TextField*>(input))
                f->setText(c.bytes);
            else
                view->setText(c.bytes);
            EXPECT_EQ(input->text(), c.text) << "set";
            // As the checks show, replaceTextFromUser replaces the whole text: after "x" and then
            // the bytes, only the cleaned bytes remain. The empty call clears it so typing starts
            // from nothing.
            input->replaceTextFromUser("x");
            input->replaceTextFromUser(c.bytes);
            EXPECT_EQ(input->text(), c.text) << "edited natively";
            input->replaceTextFromUser("");
            ASSERT_TRUE(finger.type(c.bytes));
            EXPECT_EQ(input->text(), c.text) << "typed";
        }
    }

    // A hidden field shows one mark per character, not per byte.
    field->setSecureTextEntry(true);
    field->setText("ñ中👍🏽");
    ViewDescription description;
    // describe fills key and JSON value entries; the "text" entry holds what the field shows.
    field->describe(description);
    std::string shown;
    for (const auto& entry : description.entries())
        if (entry.key == "text")
            shown = entry.json.get<std::string>();
    // Three characters give three marks, even though they span many more bytes.
    EXPECT_EQ(shown, "***");
}
