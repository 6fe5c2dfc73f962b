/*
 * Tests the interface-resource loader. SetUp registers two factories by name. Loading a name runs
 * its factory, then calls awakeFromNib on the objects it built, parents before children. An owner
 * passed to the load only gets outlets and actions wired by the factory. Every awake hook appends
 * to the shared awakeLog, which SetUp clears so each test sees only its own loads. TearDown
 * unregisters both names so no factory outlives its test.
 */
#include "foundation/Log.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/TableViewCell.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tk;

namespace {

// A function-local static gives every awake hook one list for the whole run, so it keeps entries
// across tests unless SetUp clears it.
std::vector<std::string>& awakeLog()
{
    static std::vector<std::string> log;
    return log;
}

// A row cell as a resource builds it: outlets filled by the factory, then a
// hook that relies on them.
class ArticleCell : public TableViewCell {
public:
    // The second argument is the reuse identifier the first test expects back as "bb".
    ArticleCell() : TableViewCell(Style::Default, "bb") {}
    const char* className() const override { return "ArticleCell"; }
    std::shared_ptr<ImageView> Cover;
    std::shared_ptr<Label> Title;
    bool titleWasThereWhenAwoken = false;

    void awakeFromNib() override
    {
        // Records whether the factory had already set Title when the hook ran; the first test
        // expects true, which shows outlets are filled before awakening.
        titleWasThereWhenAwoken = Title != nullptr;
        awakeLog().push_back("cell");
    }
};

// The factory adds one of these under the cell's Cover, so its "badge" entry coming after "cell"
// shows children are awoken after their parents.
class Badge : public View, public NibLoadable {
public:
    void awakeFromNib() override { awakeLog().push_back("badge"); }
};

// The owner of a screen resource: its outlets are filled, it is not awoken.
class LoginScreen : public Object, public NibLoadable {
public:
    std::shared_ptr<Label> nameLabel;
    int backTaps = 0;
    void backBtn() { ++backTaps; }
    // The second test expects awakeLog to stay empty, so this must never run for an owner passed
    // to a load.
    void awakeFromNib() override { awakeLog().push_back("owner"); }
};

struct NibTest : ::testing::Test {
    void SetUp() override
    {
        awakeLog().clear();
        // Ignores the owner and returns one cell whose outlets are already set, with a Badge
        // nested two levels down to check awake order.
        Nib::registerFactory("ArticleCell", [](Object*) -> Nib::Objects {
            auto cell = std::make_shared<ArticleCell>();
            cell->Cover = std::make_shared<ImageView>(Rect(10, 10, 100, 61));
            cell->Title = std::make_shared<Label>(Rect(120, 10, 190, 40));
            cell->contentView()->addSubview(cell->Cover);
            cell->contentView()->addSubview(cell->Title);
            cell->Cover->addSubview(std::make_shared<Badge>());
            return {cell};
        });
        Nib::registerFactory("Screen", [](Object* owner) -> Nib::Objects {
            auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
            auto name = std::make_shared<Label>(Rect(0, 100, 320, 30));
            auto back = std::make_shared<Button>(Rect(0, 20, 44, 44));
            root->addSubview(name);
            root->addSubview(back);
            // Outlets and the action are wired only when the owner is a LoginScreen; any other
            // owner, or none, gets the same tree unwired.
            if (auto* screen = dynamic_cast<LoginScreen*>(owner)) {
                screen->nameLabel = name;
                // The button's frame (0,20,44,44) has its middle at (22,42), where the second test
                // taps to bump backTaps.
                back->addTarget(screen, &LoginScreen::backBtn, Control::TouchUpInside);
            }
            return {root};
        });
    }
    void TearDown() override
    {
        Nib::unregisterFactory("ArticleCell");
        Nib::unregisterFactory("Screen");
    }
};

TEST_F(NibTest, LoadingRunsTheFactoryThenAwakesWhatItMadeWithOutletsFilled)
{
    auto cell = Nib::loadFirst<ArticleCell>("ArticleCell");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "bb");
    EXPECT_TRUE(cell->titleWasThereWhenAwoken);
    EXPECT_EQ(cell->Title->superview(), cell->contentView());
    // Parents before children.
    EXPECT_EQ(awakeLog(), (std::vector<std::string>{"cell", "badge"}));

    // Each load builds new objects.
    auto second = Nib::loadFirst<ArticleCell>("ArticleCell");
    EXPECT_NE(second, cell);
    // Each load adds two entries, cell and badge, so two loads give four.
    EXPECT_EQ(awakeLog().size(), 4u);
}

TEST_F(NibTest, TheOwnerGetsItsOutletsAndActionsButIsNotAwoken)
{
    LoginScreen screen;
    auto objects = Nib::loadNibNamed("Screen", &screen);
    ASSERT_EQ(objects.size(), 1u);
    auto root = std::dynamic_pointer_cast<View>(objects[0]);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(screen.nameLabel, nullptr);
    // The outlet holds the very Label the factory placed under root.
    EXPECT_EQ(screen.nameLabel->superview(), root.get());

    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    // The root must be in a visible key window for the tap below to be hit-tested and delivered.
    window->addSubview(root);
    TouchDriver finger{*window};
    finger.tap(Point{22, 42});
    EXPECT_EQ(screen.backTaps, 1);
    EXPECT_TRUE(awakeLog().empty());
}

TEST_F(NibTest, AnUnknownNameGivesNothingAndSaysSo)
{
    LogSink::clear();
    EXPECT_FALSE(Nib::hasFactory("Missing"));
    EXPECT_TRUE(Nib::loadNibNamed("Missing").empty());
    EXPECT_EQ(Nib::loadFirst<ArticleCell>("Missing"), nullptr);
    // Clearing LogSink first means this line can only have come from the lookups above.
    EXPECT_TRUE(LogSink::contains("Nib: no interface resource named \"Missing\""));
    // The wrong type from a known name gives null too.
    EXPECT_EQ(Nib::loadFirst<Badge>("ArticleCell"), nullptr);
}

} // namespace
