/*
 * Checks ViewDump's text and JSON renderings of one fixed tree built by buildScreen. The tree is a
 * 375x667 key window holding a page view. The page holds a hidden label, a tagged selected button,
 * a switch that is on, and a strip with a nested label. The text form puts one view per line,
 * indented two spaces per level. The options can switch frames to window coordinates, drop hidden
 * views and limit depth. The JSON form nests the same tree under "subviews" and carries both the
 * frame and the window frame.
 */
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Switch.h"
#include "ui/ViewDump.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

using namespace tk;

namespace {

std::shared_ptr<Window> buildScreen()
{
    auto window = std::make_shared<Window>(Rect(0, 0, 375, 667));
    window->makeKeyAndVisible();
    // The page sits at y=20, so window coordinates differ from superview ones: the strip's y of
    // 200 becomes 220, and the caption's (10, 0) becomes (10, 220).
    auto page = std::make_shared<View>(Rect(0, 20, 375, 647));
    window->addSubview(page);

    auto tip = std::make_shared<Label>(Rect(0, 46, 375, 30));
    tip->setText("成功为您推荐9条内容");
    // Hidden and alpha 0.9 both appear in the text dump, and includeHidden=false drops this label.
    tip->setHidden(true);
    tip->setAlpha(0.9);
    page->addSubview(tip);

    auto star = std::make_shared<Button>(Rect(300, 10, 40, 40));
    // The third argument is the name the dump shows as image="colle".
    star->setImage(Image::fromData(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"/>)", 1, "colle"));
    star->setSelected(true);
    star->setTag(555);
    page->addSubview(star);

    auto toggle = std::make_shared<Switch>(Rect(310, 100, 51, 25));
    toggle->setOn(true);
    page->addSubview(toggle);

    auto caption = std::make_shared<Label>(Rect(10, 0, 100, 20));
    // The embedded quotes come out escaped as \" in the text dump.
    caption->setText("say \"hi\"");
    auto strip = std::make_shared<View>(Rect(0, 200, 375, 22));
    strip->setBackgroundColor(Color::black().withAlpha(0.5));
    strip->addSubview(caption);
    page->addSubview(strip);
    return window;
}

} // namespace

TEST(ViewDump, TextInSuperviewCoordinates)
{
    auto window = buildScreen();
    EXPECT_EQ(ViewDump::text(*window), R"(Window frame=(0, 0, 375, 667) key
  View frame=(0, 20, 375, 647)
    Label frame=(0, 46, 375, 30) hidden alpha=0.9 text="成功为您推荐9条内容"
    Button frame=(300, 10, 40, 40) tag=555 selected image="colle"
    Switch frame=(310, 100, 51, 25) on
    View frame=(0, 200, 375, 22)
      Label frame=(10, 0, 100, 20) text="say \"hi\""
)");
}

TEST(ViewDump, TextInWindowCoordinatesWithoutHiddenViews)
{
    auto window = buildScreen();
    ViewDump::Options options;
    options.coordinates = ViewDump::Coordinates::Window;
    options.includeHidden = false;
    // The window is depth 0 and the page is depth 1, so a limit of 2 keeps the page's children and
    // leaves out the strip's label at depth 3.
    options.maxDepth = 2;
    EXPECT_EQ(ViewDump::text(*window, options), R"(Window windowFrame=(0, 0, 375, 667) key
  View windowFrame=(0, 20, 375, 647)
    Button windowFrame=(300, 30, 40, 40) tag=555 selected image="colle"
    Switch windowFrame=(310, 120, 51, 25) on
    View windowFrame=(0, 220, 375, 22)
)");
}

TEST(ViewDump, JsonCarriesBothFramesAndProperties)
{
    auto window = buildScreen();
    Json dump = ViewDump::json(*window);
    const Json& page = dump["subviews"][0];
    // Index 3 is the strip, after the label, button and switch, in the order they were added.
    const Json& label = page["subviews"][3]["subviews"][0];
    EXPECT_EQ(label["class"], "Label");
    EXPECT_EQ(label["text"], "say \"hi\"");
    EXPECT_EQ(label["frame"], Json::array({10, 0, 100, 20}));
    EXPECT_EQ(label["windowFrame"], Json::array({10, 220, 100, 20}));
    EXPECT_EQ(page["subviews"][0]["hidden"], true);
    EXPECT_EQ(page["subviews"][1]["tag"], 555);
    // Views the button builds for itself are left out of the dump.
    EXPECT_TRUE(page["subviews"][1]["subviews"].empty()); // the button's parts are internal
}
