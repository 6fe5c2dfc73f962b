// A web view owned by a static dies during static destruction at exit, after
// the web engines' own statics may have died. The case runs in a child that
// exits the normal way; in the sanitizer build a use of an already destroyed
// static is reported there and the child's exit fails.
#include "foundation/RunLoop.h"
#include "ui/WebView.h"
#include "web/WebKitBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

TEST(WebViewAtExitDeathTest, AWebViewOwnedByAStaticDiesCleanlyAfterTheEnginesStatics)
{
    EXPECT_EXIT(
        {
            static std::shared_ptr<tk::WebView> owned;
            if (!tk::web::installWebKitEngine())
                std::exit(2);
            owned = std::make_shared<tk::WebView>(tk::Rect{0, 0, 320, 480});
            owned->loadHTMLString("<p>page</p>");
            bool live = tk::RunLoop::main().runUntil([] { return owned->engine() != nullptr; }, 10);
            std::exit(live ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
