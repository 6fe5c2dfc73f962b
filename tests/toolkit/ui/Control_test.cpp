/*
 * Exercises controls by sending synthetic touches from a TouchDriver into the fixture's 320×480
 * window. Each test adds a Button or Switch and registers member functions of a Page as targets
 * for control events. It then reads back what Page recorded: buttonAction keeps each sender, goTop
 * counts calls, and switchEvent stores the switch's value at each event. SetUp makes the window
 * key and visible before each test drives touches into it. Some tests never add the button to a
 * window and check only frames and state-dependent values after layout.
 */
#include "foundation/RunLoop.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Switch.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tk;

namespace {

// Target object whose handlers show that an action may take the sending control as an argument or
// take no argument at all.
class Page : public Object {
public:
    std::vector<Button*> senders;
    int plain = 0;
    std::vector<bool> switchValues;
    void buttonAction(Button* sender) { senders.push_back(sender); }
    void goTop() { ++plain; }
    void switchEvent(Switch* s) { switchValues.push_back(s->isOn()); }
};

struct ControlFixture : ::testing::Test {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    // Built from *window, so it must be declared after window, which is initialised first.
    TouchDriver finger{*window};
    Page screen;
    void SetUp() override { window->makeKeyAndVisible(); }
};

} // namespace

TEST_F(ControlFixture, TouchUpInsideOnlyWhenTheTouchEndsInside)
{
    auto button = std::make_shared<Button>(Rect(100, 100, 40, 40));
    window->addSubview(button);
    button->addTarget(&screen, &Page::buttonAction, Control::TouchUpInside);
    // Touch-up-outside goes to goTop, so plain counts releases outside the button separately from
    // senders.
    button->addTarget(&screen, &Page::goTop, Control::TouchUpOutside);

    // tap returns the view the touch was delivered to, which here is the button itself.
    EXPECT_EQ(finger.tap(*button), button.get());
    ASSERT_EQ(screen.senders.size(), 1u);
    EXPECT_EQ(screen.senders[0], button.get()); // the sender is passed

    // Pressed, dragged out, released outside: no touch-up-inside.
    finger.down({120, 120});
    // (120,120) lies inside the button's 100..140 square, so pressing highlights it; (200,200)
    // lies outside and removes the highlight.
    EXPECT_TRUE(button->isHighlighted());
    finger.move({200, 200});
    EXPECT_FALSE(button->isHighlighted());
    finger.up();
    EXPECT_EQ(screen.senders.size(), 1u);
    EXPECT_EQ(screen.plain, 1);

    // Dragged out and back in: it counts.
    finger.down({120, 120});
    finger.move({300, 300});
    finger.move({125, 125});
    // Only where the touch ends counts: the excursion to (300,300) does not spoil a release back
    // at (125,125).
    finger.up();
    EXPECT_EQ(screen.senders.size(), 2u);

    // A touch that began elsewhere and ends on the button is not the button's.
    finger.drag({10, 10}, {120, 120});
    // The drag starts at (10,10) on the window, so the window keeps the touch and the button gets
    // nothing, even though the release point is on it.
    EXPECT_EQ(screen.senders.size(), 2u);
}

TEST_F(ControlFixture, TargetsAreHeldWeaklyAndCanBeRemoved)
{
    auto button = std::make_shared<Button>(Rect(0, 0, 100, 100));
    window->addSubview(button);
    {
        // gone is destroyed at the end of this block while still registered, and the tap below
        // must not reach it.
        Page gone;
        button->addTarget(&gone, &Page::goTop, Control::TouchUpInside);
    }
    button->addTarget(&screen, &Page::goTop, Control::TouchUpInside);
    finger.tap(*button);
    EXPECT_EQ(screen.plain, 1);
    // The destroyed Page's entry no longer counts, so only the live target remains.
    EXPECT_EQ(button->actionCount(Control::TouchUpInside), 1u);
    // removeTarget takes only the object and drops its actions, so the second tap leaves plain at
    // 1.
    button->removeTarget(&screen);
    finger.tap(*button);
    EXPECT_EQ(screen.plain, 1);
}

TEST_F(ControlFixture, ButtonStateValuesFallBackToNormal)
{
    auto button = std::make_shared<Button>(Rect(0, 0, 100, 40));
    // A fresh button reads its Normal state: a white title colour and a 15-point system font.
    EXPECT_EQ(button->currentTitleColor(), Color::white()); // default title colour
    EXPECT_EQ(button->titleLabel()->font(), Font::systemFont(15));
    auto star = Image::fromData(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"/>)", 1, "colle");
    auto starOn = Image::fromData(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"/>)", 1,
                                  "ntb_3_hover");
    button->setImage(star, Control::Normal);
    button->setImage(starOn, Control::Selected);
    button->setTitle("收藏");
    button->setTitleColor(Color::black(), Control::Selected);
    // With only Normal entries for image and title, the current values are those entries.
    EXPECT_EQ(button->currentImage(), star);
    EXPECT_EQ(button->currentTitle(), "收藏");
    button->setSelected(true);
    EXPECT_EQ(button->currentImage(), starOn);
    EXPECT_EQ(button->currentTitle(), "收藏"); // no selected title: the normal one
    EXPECT_EQ(button->currentTitleColor(), Color::black());
    button->setHighlighted(true); // highlighted + selected falls back to selected
    EXPECT_EQ(button->currentImage(), starOn);
    button->setHighlighted(false);
    button->setSelected(false);
    // Back in Normal, the label's own colour is white again, so state changes are pushed into the
    // title label.
    EXPECT_EQ(button->titleLabel()->textColor(), Color::white());
}

TEST_F(ControlFixture, ButtonLaysOutItsImageInsideTheContentInsets)
{
    auto top = Image::fromData(R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60"/>)", 1, "top");
    auto button = std::make_shared<Button>(Rect(0, 0, 40, 40));
    button->setImage(top);
    button->setContentEdgeInsets(EdgeInsets::all(7));
    // Content insets of 7 leave a 26×26 area at (7,7), and the 60×60 image is shrunk to fit it.
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame(), Rect(7, 7, 26, 26)); // clamped into the content

    auto small = Image::fromData(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)", 1, "s");
    button->setImage(small);
    button->setContentEdgeInsets({});
    button->setImageEdgeInsets(EdgeInsets{0, 10, 0, 0});
    button->layoutIfNeeded();
    // A left image inset of 10 leaves x 10..40; the 10×10 image centred there gets x 10 + (30 −
    // 10)/2 = 20 and y (40 − 10)/2 = 15.
    EXPECT_EQ(button->imageView()->frame(), Rect(20, 15, 10, 10)); // centred in the inset area

    button->setImageEdgeInsets({});
    button->setContentHorizontalAlignment(Control::HorizontalAlignment::Right);
    button->layoutIfNeeded();
    // Right alignment pins the image to the right edge at 40 − 10 = 30, while the vertical
    // centring stays at 15.
    EXPECT_EQ(button->imageView()->frame(), Rect(30, 15, 10, 10));
}

TEST_F(ControlFixture, ButtonWithATitleCentresTheMeasuredText)
{
    auto button = std::make_shared<Button>(Rect(0, 0, 200, 40));
    button->setTitle("确定");
    button->layoutIfNeeded();
    Rect title = button->titleLabel()->frame();
    // The text width depends on the installed font, so only a lower bound is checked. The centre
    // must be (100, 20) of the 200×40 button within half a point.
    EXPECT_GT(title.width(), 10);
    EXPECT_NEAR(title.midX(), 100, 0.5);
    EXPECT_NEAR(title.midY(), 20, 0.5);
}

TEST_F(ControlFixture, SwitchSendsValueChangedOnUserFlipsOnly)
{
    auto toggle = std::make_shared<Switch>();
    // A default switch gets a 51×31 size; the frame set next overrides its height to 25.
    EXPECT_EQ(toggle->frame().size, (Size{51, 31}));
    toggle->setFrame(Rect(10, 10, 51, 25));
    window->addSubview(toggle);
    toggle->addTarget(&screen, &Page::switchEvent, Control::ValueChanged);

    toggle->setOn(true);
    toggle->setOn(false, true);
    // Changing the value in code, with or without the second argument, sends no ValueChanged.
    EXPECT_TRUE(screen.switchValues.empty());

    finger.tap(*toggle);
    // Each user tap flips the value and reports the new one: first true, then false.
    EXPECT_EQ(screen.switchValues, std::vector<bool>{true});
    finger.tap(*toggle);
    EXPECT_EQ(screen.switchValues, (std::vector<bool>{true, false}));

    // A touch that leaves before lifting does not flip it.
    finger.drag({20, 20}, {200, 200});
    // The drag starts on the switch at (20,20) and lifts at (200,200) outside it, so the value
    // stays off and nothing is sent.
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(screen.switchValues.size(), 2u);

    // With user interaction disabled, the tap no longer flips the switch.
    toggle->setUserInteractionEnabled(false);
    finger.tap(*toggle);
    EXPECT_EQ(screen.switchValues.size(), 2u);
}

TEST_F(ControlFixture, TransparentButtonWithNoTitleOrImageIsAHitArea)
{
    auto strip = std::make_shared<Button>(Rect(256, 0, 64, 480));
    window->addSubview(strip);
    strip->addTarget(&screen, &Page::goTop, Control::TouchUpInside);
    // (300,240) falls inside the strip's 256..320 by 0..480 area; the button has neither title nor
    // image yet still takes the touch.
    finger.tap(Point{300, 240});
    EXPECT_EQ(screen.plain, 1);
}
