/*
 * Checks a table view cell on its own, with no table: where layout puts the content view, the
 * disclosure picture or an accessory view and the editing control; when the selected background is
 * added between the background and the content; how an animated deselection fades it on the run
 * loop clock; and what prepareForReuse resets. Each test builds a 320x44 cell with makeCell and
 * checks frames, subview order and flags. ViewDump prints the whole subtree as text, so any layout
 * change shows up as a one-string difference.
 */
#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Switch.h"
#include "ui/TableViewCell.h"
#include "ui/TouchDriver.h"
#include "ui/ViewDump.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tk;

namespace {

// Every cell here is 320 by 44 points, which all the expected frames below assume; the default
// identifier is the reuseIdentifier the dump prints.
std::shared_ptr<TableViewCell> makeCell(const std::string& identifier = "aa")
{
    auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, identifier);
    cell->setFrame({0, 0, 320, 44});
    return cell;
}

// True only while the selected background is a direct subview of the cell and not hidden, so a
// cell that merely hid it would still fail. The returned pointer is used directly, so this is only
// called on cells that give one back.
bool showsSelectedBackground(TableViewCell& cell)
{
    View* background = cell.selectedBackgroundView();
    return background->superview() == &cell && !background->isHidden();
}

TEST(TableViewCell, PartsLayOutAroundTheAccessory)
{
    auto cell = makeCell();
    cell->textLabel()->setText("设置");
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    // Frames in the dump only exist once layoutIfNeeded has run the pending layout pass.
    cell->layoutIfNeeded();
    // The chevron ends at 297 + 8 = 305, 15 points from the right edge, and is centred as (44 -
    // 13) / 2 = 15.5. The content view stops 10 points before it at 287, and the label is inset 15
    // on each side inside it (15 + 257 + 15 = 287).
    EXPECT_EQ(ViewDump::text(*cell),
              "TableViewCell frame=(0, 0, 320, 44) reuseIdentifier=\"aa\" accessory=\"disclosureIndicator\"\n"
              "  View frame=(0, 0, 287, 44)\n"
              "    Label frame=(15, 0, 257, 44) text=\"设置\"\n"
              "  ImageView frame=(297, 15.5, 8, 13) image=\"disclosureIndicator\"\n");
    // Index 1 is the chevron because the dump lists the content view first and the picture second.
    auto* chevron = dynamic_cast<ImageView*>(cell->subviews()[1].get());
    ASSERT_NE(chevron, nullptr);
    ASSERT_NE(chevron->image(), nullptr); // the picture really decodes
    EXPECT_EQ(chevron->image()->size(), Size(8, 13));

    // An accessory view takes the picture's place, at its own size.
    auto toggle = std::make_shared<Switch>();
    cell->setAccessoryView(toggle);
    cell->layoutIfNeeded();
    EXPECT_EQ(chevron->superview(), nullptr);
    // The switch is 51 by 31: x = 254 keeps the same 15-point right margin, and y = (44 - 31) / 2
    // = 6.5.
    EXPECT_EQ(toggle->frame(), Rect(320 - 15 - 51, 6.5, 51, 31));
    // 320 - 51 - 25 = 244 ends 10 points before the switch at 254. That is the same 25 points of
    // padding (10 gap plus 15 margin) as with the chevron.
    EXPECT_EQ(cell->contentView()->frame().width(), 320 - 51 - 25);

    // Editing hides the accessory and moves the content aside for the minus control.
    cell->setEditing(true);
    EXPECT_TRUE(toggle->isHidden());
    // The editing control is 38 wide, so the content view starts at editControlWidth and keeps
    // width 320 - 38. The hidden accessory no longer narrows it.
    EXPECT_EQ(cell->contentView()->frame(), Rect(TableViewCell::editControlWidth, 0, 320 - 38, 44));
    ASSERT_NE(cell->editingControl(), nullptr);
    EXPECT_EQ(cell->editingControl()->frame(), Rect(0, 0, 38, 44));
}

TEST(TableViewCell, SelectedBackgroundShowsPerSelectionStyle)
{
    // One row per case: the selection style, whether the test installs its own selected
    // background, and whether selecting or highlighting should show it.
    struct Case {
        TableViewCell::SelectionStyle style;
        bool customBackground;
        bool shows;
    };
    const Case cases[] = {
        {TableViewCell::SelectionStyle::Default, false, true},
        {TableViewCell::SelectionStyle::Default, true, true},
        {TableViewCell::SelectionStyle::None, false, false},
    };
    for (const auto& c : cases) {
        auto cell = makeCell();
        auto background = std::make_shared<View>();
        // A plain background is set first so the order check can see the selected background
        // placed above it.
        cell->setBackgroundView(background);
        std::shared_ptr<View> custom;
        if (c.customBackground) {
            custom = std::make_shared<View>();
            cell->setSelectedBackgroundView(custom);
        }
        cell->setSelectionStyle(c.style);
        cell->setSelected(true);
        EXPECT_EQ(showsSelectedBackground(*cell), c.shows);
        if (c.shows) {
            // Above the background, below the content, filling the cell.
            EXPECT_EQ(cell->subviews()[0].get(), background.get());
            EXPECT_EQ(cell->subviews()[1].get(), cell->selectedBackgroundView());
            EXPECT_EQ(cell->selectedBackgroundView()->frame(), Rect(0, 0, 320, 44));
            if (custom) {
                EXPECT_EQ(cell->selectedBackgroundView(), custom.get());
            }
        }
        // Highlight alone must give the same result as selection. With both cleared, every case
        // must have removed it.
        cell->setSelected(false);
        cell->setHighlighted(true);
        EXPECT_EQ(showsSelectedBackground(*cell), c.shows);
        cell->setHighlighted(false);
        EXPECT_FALSE(showsSelectedBackground(*cell));
        // The plain background keeps filling the cell through all of this.
        EXPECT_EQ(background->frame(), Rect(0, 0, 320, 44));
    }
}

TEST(TableViewCell, AnimatedSelectionFadesOnTheClock)
{
    auto cell = makeCell();
    // The second argument animates: the model alpha is 1 at once while the presented alpha climbs
    // on the clock, so at 0.1 s it is strictly between 0 and 1.
    cell->setSelected(true, true);
    View* background = cell->selectedBackgroundView();
    EXPECT_TRUE(showsSelectedBackground(*cell));
    EXPECT_EQ(background->alpha(), 1);
    TouchDriver::wait(0.1);
    EXPECT_GT(background->presentedAlpha(), 0);
    EXPECT_LT(background->presentedAlpha(), 1);
    // Lets the fade-in finish before the fade-out starts.
    TouchDriver::wait(0.5);

    // Animated deselection clears the flag at once but keeps the background in the cell until the
    // fade ends.
    cell->setSelected(false, true);
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(background->superview(), cell.get()); // fading out
    TouchDriver::wait(0.5);
    EXPECT_EQ(background->superview(), nullptr);
    // After removal the alpha is back at 1, so the next selection starts from an opaque view.
    EXPECT_EQ(background->alpha(), 1);
}

TEST(TableViewCell, PrepareForReuseClearsStateButKeepsTheContent)
{
    auto cell = makeCell("bb");
    cell->textLabel()->setText("kept");
    cell->setSelected(true);
    cell->setHighlighted(true);
    // Resets selection and highlight, which takes the selected background away. The label text and
    // reuse identifier survive, so the data source must set the text again itself.
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(showsSelectedBackground(*cell));
    EXPECT_EQ(cell->textLabel()->text(), "kept");
    EXPECT_EQ(cell->reuseIdentifier(), "bb");
}

} // namespace
