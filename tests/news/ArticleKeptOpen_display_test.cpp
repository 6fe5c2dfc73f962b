// An article left open with nothing asked of its page, long past the time
// after which WebKit lets go of the JavaScript machine it reads script
// results and page messages in, then closed. In the sanitizer build the
// machine's destruction (JavaScriptCore releasing shared pointers through this
// program's instrumented copy of the standard library) and the web view's
// teardown must pass without a report.
#include "news/ArticleScreenFixture.h"
#include "web/WebKitBackend.h"

namespace articlescreen {
namespace {

// WebKit drops its machine once no script result or page message has come
// for ten seconds; the page is left alone four times as long.
constexpr double kLeftAlone = 40;

TEST_F(ArticleScreenTest, AnArticleLeftOpenUntilWebKitDropsItsIdleScriptMachineClosesCleanly)
{
    auto detail = open(linkedArticle());
    ASSERT_TRUE(waitForPage(*detail));
    pause(kLeftAlone);
    EXPECT_EQ(heading(*detail), linkedArticle().title) << "the page still answers, in a new machine";

    std::weak_ptr<tk::WebView> page = detail->WebV;
    navigation->popViewControllerAnimated(false);
    detail.reset();
    EXPECT_TRUE(waitFor([&] { return page.expired() && tk::web::liveEngines().empty(); }))
        << "the closed article's web view and its engine go";
}

} // namespace
} // namespace articlescreen
