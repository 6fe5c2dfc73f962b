/*
 * Tests the settings cell loaded from its registered resource: the styling it gets on load, and
 * how setSetInfo maps a SettingInfo record onto the title, accessory, switch, description field
 * and icon, including on a cell reused for different records. Touch tests drive the switch and
 * text field through a TouchDriver, checking the order in which the record's eventBlock runs and
 * the record takes the new value. SetUp registers the resource, loads a cell and puts it in a key,
 * visible window, so every test starts with a fresh on-screen cell.
 */
#include "user/SettingCell.h"

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"
#include "user/SettingInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Accessory = tk::TableViewCell::AccessoryType;

class SettingCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered first, so loading by resource name can find the cell.
        SettingCell::registerResource();
        cell = tk::Nib::loadFirst<SettingCell>(SettingCell::resourceName);
        ASSERT_TRUE(cell);
        // Full width at y = 100 with the cell's own height.
        cell->setFrame({0, 100, 375, SettingCell::height});
        window->addSubview(cell);
        // The cell must be in a key, visible window for the finger's taps to reach it.
        window->makeKeyAndVisible();
    }

    // Builds a record with only a title and an accessory kind; kind 0 gives no accessory.
    static std::shared_ptr<SettingInfo> record(const std::string& title, std::uint64_t accessory = 0)
    {
        auto info = std::make_shared<SettingInfo>();
        info->Title = title;
        info->accView = accessory;
        return info;
    }
    tk::Switch& toggle() const { return *cell->accessorySwitch.get(); }
    tk::TextField& field() const { return *cell->describeTexField.get(); }
    tk::ImageView& icon() const { return *cell->IconImg.get(); }
    double titleX() const { return cell->titleLab->frame().x(); }
    bool switchShows() const
    {
        // All three are needed: the switch set as the accessory view, not hidden, and attached to
        // a window.
        return cell->accessoryView() == &toggle() && !toggle().isHidden() && toggle().window();
    }

    std::shared_ptr<tk::Window> window = std::make_shared<tk::Window>();
    std::shared_ptr<SettingCell> cell;
    tk::TouchDriver finger;
};

TEST_F(SettingCellTest, LoadingStylesTheIconAndSizesTheSwitch)
{
    ASSERT_TRUE(cell->accessorySwitch && cell->titleLab && cell->describeTexField && cell->IconImg);
    EXPECT_EQ(cell->reuseIdentifier(), "setCell");
    EXPECT_EQ(icon().layer().borderWidth(), 0.65);
    EXPECT_EQ(icon().layer().cornerRadius(), 8);
    EXPECT_EQ(icon().layer().borderColor(), tk::Color::rgb(204, 204, 204));
    EXPECT_TRUE(icon().isOpaque());
    EXPECT_TRUE(icon().clipsToBounds());
    // The switch is sized to 51 by 25.
    EXPECT_EQ(toggle().frame().size, (tk::Size{51, 25}));
}

TEST_F(SettingCellTest, AFreshRecordShowsTheTitleAloneAtFifteen)
{
    auto info = std::make_shared<SettingInfo>();
    // The defaults of a fresh record: description read-only, switch off but enabled, no accessory.
    EXPECT_TRUE(info->DescribeOnlyShow);
    EXPECT_FALSE(info->switchOPen);
    EXPECT_TRUE(info->enableSwitch);
    EXPECT_EQ(info->accView, 0u);

    info->Title = "自动离线缓存";
    cell->setSetInfo(info);
    EXPECT_EQ(cell->setInfo(), info);
    EXPECT_EQ(cell->titleLab->text(), "自动离线缓存");
    EXPECT_EQ(cell->accessoryType(), Accessory::None);
    EXPECT_EQ(cell->accessoryView(), nullptr);
    EXPECT_TRUE(toggle().isHidden());
    EXPECT_TRUE(icon().isHidden());
    EXPECT_TRUE(field().isHidden());
    // With no icon the title starts at x = 15.
    EXPECT_EQ(titleX(), 15);
}

TEST_F(SettingCellTest, AccessoryKindsAndTheirChangesOnAReusedCell)
{
    // Kind 2 shows the switch and kind 1 the disclosure indicator.
    auto on = record("大字号", 2);
    on->switchOPen = true;
    cell->setSetInfo(on);
    EXPECT_TRUE(switchShows());
    EXPECT_TRUE(toggle().isOn());
    EXPECT_TRUE(toggle().isUserInteractionEnabled());

    cell->setSetInfo(record("我的收藏", 1));
    EXPECT_EQ(cell->accessoryType(), Accessory::DisclosureIndicator);
    EXPECT_FALSE(switchShows());
    EXPECT_TRUE(toggle().isHidden());

    // The switch outlives the rows that do not show it.
    auto off = record("自动离线缓存", 2);
    cell->setSetInfo(off);
    // The switch object must still exist after a record that hid it.
    ASSERT_TRUE(cell->accessorySwitch);
    EXPECT_TRUE(switchShows());
    EXPECT_FALSE(toggle().isOn());
    EXPECT_EQ(cell->accessoryType(), Accessory::None);

    // Every other kind, including 0 and out-of-range values, gives no accessory and a hidden
    // switch.
    for (std::uint64_t kind : {0ull, 3ull, 99ull}) {
        cell->setSetInfo(record("清除缓存", kind));
        EXPECT_EQ(cell->accessoryType(), Accessory::None) << kind;
        EXPECT_EQ(cell->accessoryView(), nullptr) << kind;
        EXPECT_TRUE(toggle().isHidden()) << kind;
    }
}

TEST_F(SettingCellTest, DescriptionShowsWhenPresentEvenEmptyAndIsReadOnlyByDefault)
{
    auto info = record("清除缓存");
    // The description field shows because the description is set, even though its text is empty.
    info->Describe = "";
    cell->setSetInfo(info);
    EXPECT_FALSE(field().isHidden());
    EXPECT_EQ(field().text(), "");
    EXPECT_FALSE(field().isUserInteractionEnabled());

    info = record("清除缓存");
    info->Describe = "12.5M";
    // Clearing DescribeOnlyShow makes the field editable.
    info->DescribeOnlyShow = false;
    cell->setSetInfo(info);
    EXPECT_EQ(field().text(), "12.5M");
    EXPECT_TRUE(field().isUserInteractionEnabled());

    // A record with no description hides the field again on the reused cell.
    cell->setSetInfo(record("评分"));
    EXPECT_TRUE(field().isHidden());
}

TEST_F(SettingCellTest, AnIconMovesTheTitleToSixtyAndBackWhenTheNextRecordHasNone)
{
    auto info = record("登陆");
    info->IconImg = tk::Image::named("malvet");
    ASSERT_TRUE(info->IconImg);
    cell->setSetInfo(info);
    EXPECT_FALSE(icon().isHidden());
    EXPECT_EQ(icon().image(), info->IconImg);
    // An icon moves the title to x = 60.
    EXPECT_EQ(titleX(), 60);

    cell->setSetInfo(record("评分"));
    EXPECT_TRUE(icon().isHidden());
    // The next record without an icon clears the image as well as hiding the view.
    EXPECT_EQ(icon().image(), nullptr);
    EXPECT_EQ(titleX(), 15);
}

TEST_F(SettingCellTest, AFlipByTouchRunsTheClosureBeforeTheRecordTakesTheState)
{
    auto info = record("大字号", 2);
    std::vector<std::string> seen;
    // The closure records the switch's state and the record's state at the moment it runs.
    info->eventBlock = [&](const SettingInfo::EventArgument& argument) {
        auto* sender = std::get<tk::Switch*>(argument);
        seen.push_back(std::string(sender->isOn() ? "switch on" : "switch off") +
                       (info->switchOPen ? ", record on" : ", record off"));
    };
    cell->setSetInfo(info);

    finger.tap(toggle());
    EXPECT_TRUE(info->switchOPen);
    finger.tap(toggle());
    EXPECT_FALSE(info->switchOPen);
    // Each call sees the switch's new state but the record's old one: the record takes the state
    // only after the closure returns.
    EXPECT_EQ(seen, (std::vector<std::string>{"switch on, record off", "switch off, record on"}));

    // A closure that turns the switch back leaves the record at the final state.
    info->eventBlock = [](const SettingInfo::EventArgument& argument) {
        // Turning the switch back inside the closure leaves the record at the switch's final, off
        // state.
        std::get<tk::Switch*>(argument)->setOn(false);
    };
    finger.tap(toggle());
    EXPECT_FALSE(toggle().isOn());
    EXPECT_FALSE(info->switchOPen);
}

TEST_F(SettingCellTest, AFlipWithoutClosureOnlyUpdatesTheRecordAndADisabledSwitchIgnoresTouches)
{
    auto info = record("自动离线缓存", 2);
    cell->setSetInfo(info);
    finger.tap(toggle());
    EXPECT_TRUE(info->switchOPen);

    auto locked = record("大字号", 2);
    locked->switchOPen = true;
    // A disabled switch shows its stored state but ignores taps, so neither the record nor the
    // closure is touched.
    locked->enableSwitch = false;
    int calls = 0;
    locked->eventBlock = [&](const SettingInfo::EventArgument&) { ++calls; };
    cell->setSetInfo(locked);
    EXPECT_TRUE(toggle().isOn());
    finger.tap(toggle());
    EXPECT_TRUE(toggle().isOn());
    EXPECT_TRUE(locked->switchOPen);
    EXPECT_EQ(calls, 0);
}

// Counts begin-editing calls; the Object base gives the lifetime that the weak reference below
// tracks.
class FieldWatcher : public tk::Object, public tk::TextFieldDelegate {
public:
    void textFieldDidBeginEditing(tk::TextField&) override { ++began; }
    int began = 0;
};

TEST_F(SettingCellTest, AnEditedDescriptionReachesTheClosureThenTheRecordAndHandleIsTheDelegate)
{
    auto watcher = std::make_shared<FieldWatcher>();
    auto info = record("昵称");
    info->Describe = "ab";
    info->DescribeOnlyShow = false;
    // A weak reference tied to the watcher's lifetime; setSetInfo makes it the field's delegate.
    info->handle = tk::WeakRef<tk::TextFieldDelegate>(watcher.get(), watcher->lifetime());
    std::vector<std::string> seen;
    info->eventBlock = [&](const SettingInfo::EventArgument& argument) {
        // Records the reported text together with the record's description at the time of the
        // call.
        seen.push_back(std::get<std::string>(argument) + " / " + info->Describe.value_or("-"));
    };
    cell->setSetInfo(info);
    EXPECT_EQ(field().delegate(), watcher.get());

    finger.tap(field());
    EXPECT_EQ(watcher->began, 1);
    ASSERT_TRUE(finger.type("cd"));
    EXPECT_TRUE(seen.empty()); // only the end of the edit reports
    field().resignFirstResponder();
    // One report when editing ends, carrying the new text while the record still holds the old
    // value; the record is updated afterwards.
    EXPECT_EQ(seen, (std::vector<std::string>{"abcd / ab"}));
    EXPECT_EQ(info->Describe, "abcd");

    // A record without a handle leaves the field's delegate as it was.
    cell->setSetInfo(record("评分"));
    EXPECT_EQ(field().delegate(), watcher.get());
}

TEST(SettingCellTableTest, ANewCellComesFromTheResourceWhenTheQueueIsEmpty)
{
    tk::Nib::unregisterFactory(SettingCell::resourceName); // cellForTable registers it itself
    tk::TableView table({0, 0, 375, 200});
    // The table's queue is empty, so the cell is built from the resource.
    auto fresh = SettingCell::cellForTable(table);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->reuseIdentifier(), "setCell");
    EXPECT_TRUE(fresh->accessorySwitch);
    // A second call returns a different cell.
    EXPECT_NE(SettingCell::cellForTable(table), fresh);
}

} // namespace
