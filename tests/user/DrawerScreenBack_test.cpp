// The three screens the settings drawer pushes go back the same way: the back
// button opens the drawer again and then pops, so the user lands in the open
// drawer; the full-screen back swipe only pops.

#include "user/CollectVC.h"
#include "user/DrawerScreenFixture.h"
#include "user/FeedBackController.h"
#include "user/PushViewController.h"

#include <functional>
#include <ostream>

using namespace drawer;

namespace {

struct DrawerScreen {
    const char* name;
    std::function<std::shared_ptr<tk::ViewController>()> make;
};

void PrintTo(const DrawerScreen& screen, std::ostream* out) { *out << screen.name; }

class DrawerScreenBack : public DrawerScreenTest, public ::testing::WithParamInterface<DrawerScreen> {};

} // namespace

TEST_P(DrawerScreenBack, TheBackButtonOpensTheDrawerAndPops)
{
    auto screen = GetParam().make();
    push(screen);
    tapBack();
    advance(1);
    EXPECT_FALSE(menu->closed());
    EXPECT_DOUBLE_EQ(menu->mainVC()->view()->frame().x(), W * 0.8);
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_FALSE(app->window()->isKeyboardShown());
}

TEST_P(DrawerScreenBack, TheBackSwipePopsAndLeavesTheDrawerClosed)
{
    auto screen = GetParam().make();
    push(screen);
    swipeBack();
    EXPECT_TRUE(menu->closed());
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_FALSE(app->window()->isKeyboardShown());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DrawerScreenBack,
    ::testing::Values(DrawerScreen{"CollectVC", [] { return std::make_shared<CollectVC>(); }},
                      DrawerScreen{"FeedBackController", [] { return std::make_shared<FeedBackController>(); }},
                      DrawerScreen{"PushViewController", [] { return std::make_shared<PushViewController>(); }}),
    [](const ::testing::TestParamInfo<DrawerScreen>& info) { return std::string(info.param.name); });
