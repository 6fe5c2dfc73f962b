// Objects owned by statics (the application's window, say) die during static
// destruction at exit, in an order the toolkit does not choose. Each case runs
// in a child that exits the normal way; in the sanitizer build a use of an
// already destroyed static is reported there and the child's exit fails.
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

TEST(StaticsAtExitDeathTest, AWindowOwnedByAStaticDiesCleanlyAfterTheToolkitsStatics)
{
    EXPECT_EXIT(
        {
            // Made before the first window, so destroyed after the toolkit's
            // own statics that the window's creation brings up.
            static std::unique_ptr<tk::Window> owned;
            owned = std::make_unique<tk::Window>(tk::Rect{0, 0, 320, 480});
            owned->makeKeyAndVisible();
            auto second = new tk::Window(tk::Rect{0, 0, 320, 480});
            static std::unique_ptr<tk::Window> later(second);
            std::exit(tk::Window::allWindows().size() == 2 && tk::Window::keyWindow() == owned.get() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
