#include "host/Cover.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tk;
using tk::host::CoverPatch;
using tk::host::coverPatches;
using tk::host::coverTakesTouch;

namespace {

// A screen with a native-backed view (a web page, say) under a bar, a row of
// buttons inside the page's scroll view, and views laid over the page later.
class CoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<Window>(Rect(0, 0, 375, 667));
        window->makeKeyAndVisible();
        screen = std::make_shared<View>(Rect(0, 0, 375, 667));
        screen->setBackgroundColor(Color::white());
        window->addSubview(screen);
        bar = std::make_shared<View>(Rect(0, 0, 375, 64));
        bar->setBackgroundColor(Color::rgb(1, 175, 234));
        screen->addSubview(bar);

        page = std::make_shared<View>(Rect(0, 64, 375, 603));
        page->setClipsToBounds(true);
        screen->addSubview(page);
        scroll = std::make_shared<View>(Rect(0, 0, 375, 603)); // draws nothing itself
        page->addSubview(scroll);
        row = std::make_shared<View>(Rect(0, 500, 375, 80));
        row->setBackgroundColor(Color::rgb(240, 240, 240));
        scroll->addSubview(row);
        share = std::make_shared<Button>(Rect(20, 10, 40, 40));
        row->addSubview(share);
        below = std::make_shared<View>(Rect(0, 700, 375, 80)); // scrolled out of the page
        below->setBackgroundColor(Color::black());
        scroll->addSubview(below);
    }

    Rect pageClip() const { return Rect(0, 64, 375, 603); }

    std::vector<const View*> roots(const std::vector<CoverPatch>& patches) const
    {
        std::vector<const View*> out;
        for (const auto& p : patches)
            out.push_back(p.root.get());
        return out;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> screen, bar, page, scroll, row, share, below;
};

} // namespace

TEST_F(CoverTest, ViewsInsideAndAfterTheNativeViewArePatchesCutToItsWidget)
{
    // A transparent container with a label over the page, a bar beside it,
    // and a dimming backdrop over the whole window.
    auto holder = std::make_shared<View>(Rect(0, 0, 375, 667));
    auto note = std::make_shared<Label>(Rect(100, 300, 100, 20));
    note->setText("提示");
    holder->addSubview(note);
    screen->addSubview(holder);
    auto hidden = std::make_shared<View>(Rect(0, 100, 375, 100));
    hidden->setBackgroundColor(Color::black());
    hidden->setHidden(true);
    screen->addSubview(hidden);
    auto backdrop = std::make_shared<View>(Rect(0, 0, 375, 667));
    backdrop->setBackgroundColor(Color::rgb(0, 0, 0, 0.4));
    window->addSubview(backdrop);

    auto patches = coverPatches(*page, pageClip());
    ASSERT_EQ(roots(patches), (std::vector<const View*>{row.get(), note.get(), backdrop.get()}));
    EXPECT_EQ(patches[0].rect, Rect(0, 564, 375, 80));
    EXPECT_EQ(patches[1].rect, Rect(100, 300, 100, 20));
    EXPECT_EQ(patches[2].rect, pageClip()) << "cut to the widget: the bar above it is drawn as usual";

    // The bar is drawn before the page: never a patch.
    for (const auto& p : patches)
        EXPECT_FALSE(p.root.is(bar.get()));
    // A widget shown nowhere has nothing over it.
    EXPECT_TRUE(coverPatches(*page, Rect()).empty());
}

TEST_F(CoverTest, ScrollingMovesAPatchAndThePageClipsIt)
{
    scroll->setBounds(Rect(0, 150, 375, 603)); // scrolled 150 points down
    auto patches = coverPatches(*page, pageClip());
    ASSERT_EQ(roots(patches), (std::vector<const View*>{row.get(), below.get()}));
    EXPECT_EQ(patches[0].rect, Rect(0, 414, 375, 80));
    EXPECT_EQ(patches[1].rect, Rect(0, 614, 375, 53)) << "cut at the page's bottom edge";

    scroll->setBounds(Rect(0, 0, 375, 603));
    row->setFrame(Rect(0, -100, 375, 80)); // above the page's top
    EXPECT_TRUE(coverPatches(*page, pageClip()).empty());
}

TEST_F(CoverTest, OnlyTouchesOnAPatchsViewsGoToTheCover)
{
    auto note = std::make_shared<Label>(Rect(100, 300, 100, 20)); // labels take no touches
    note->setText("提示");
    screen->addSubview(note);
    auto patches = coverPatches(*page, pageClip());
    ASSERT_EQ(patches.size(), 2u);

    struct Case {
        Point at;
        bool cover;
        const char* what;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{40, 594}, true, "the share button"},
             {{300, 600}, true, "the row around it"},
             {{150, 310}, false, "a label over the page: the touch goes through to the page"},
             {{150, 200}, false, "the page itself"},
             {{150, 30}, false, "the bar, outside every patch"},
         })
        EXPECT_EQ(coverTakesTouch(patches, *window, c.at), c.cover) << c.what;
}
