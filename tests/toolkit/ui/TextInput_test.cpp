#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/TouchDriver.h"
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
    void textfieldEvent(TextField* field) { edits.push_back(field->text()); }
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

    text->setText("程序设置");
    EXPECT_TRUE(form.changes.empty());

    TouchDriver finger(*window);
    EXPECT_TRUE(finger.type("好的"));
    EXPECT_EQ(form.changes, (std::vector<std::string>{"程序设置好", "程序设置好的"}));
    EXPECT_TRUE(finger.backspace());
    EXPECT_EQ(text->text(), "程序设置好");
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
    field->addTarget(&owner, &FieldOwner::textfieldEvent, Control::EditingChanged);
    int ended = 0;
    field->addTarget(owner.lifetime(), [&](Control&) { ++ended; }, Control::EditingDidEnd);

    TouchDriver finger(*window);
    finger.tap(*field);
    EXPECT_TRUE(field->isFirstResponder());
    finger.type("ab");
    field->setText("program");
    EXPECT_EQ(owner.edits, (std::vector<std::string>{"a", "ab"}));

    auto other = std::make_shared<TextView>(Rect(10, 100, 200, 100));
    window->addSubview(other);
    finger.tap(*other); // focus moves: the field ends editing
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(other->isFirstResponder());
}
