/*
 * Checks the toolkit's hit-testing rules through a table of cases. Each case builds a fresh Scene,
 * lets a captureless setup function change one property, hit-tests one window point and compares
 * the name of the returned view. The cases cover several rules. Children are clipped to their
 * parent's bounds. Later siblings win. Hidden, near-transparent or non-interactive views are
 * skipped together with their subtrees. Labels and image views refuse touches until interaction is
 * switched on. The point is mapped through transforms and bounds origins.
 */
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>

using namespace tk;

namespace {

// A window with a panel holding a child that sticks out of the panel's bounds,
// a label and an image view; each case changes one thing and hit-tests a point.
struct Scene {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    std::shared_ptr<View> panel = std::make_shared<View>(Rect(0, 0, 200, 200));
    // Spans 150…250 on each axis while the panel ends at 200, so a point such as (220, 220) lies
    // in the child's frame but outside its parent.
    std::shared_ptr<View> child = std::make_shared<View>(Rect(150, 150, 100, 100)); // half outside the panel
    std::shared_ptr<View> cover = std::make_shared<View>(Rect(0, 0, 50, 50));       // on top of the panel's corner
    std::shared_ptr<Label> label = std::make_shared<Label>(Rect(0, 300, 100, 30));
    std::shared_ptr<ImageView> image = std::make_shared<ImageView>(Rect(100, 300, 100, 30));

    // The order of the addSubview calls sets the front-to-back order: cover is added after panel,
    // so at (10, 10) it lies above the panel's corner.
    Scene()
    {
        window->makeKeyAndVisible();
        window->addSubview(panel);
        panel->addSubview(child);
        window->addSubview(cover);
        window->addSubview(label);
        window->addSubview(image);
    }
    // Turns the returned pointer back into a name so that a failing case prints something
    // readable; any unknown view reads "other" and a null result reads "none".
    std::string hit(Point p)
    {
        View* v = window->hitTest(p);
        if (v == window.get()) return "window";
        if (v == panel.get()) return "panel";
        if (v == child.get()) return "child";
        if (v == cover.get()) return "cover";
        if (v == label.get()) return "label";
        if (v == image.get()) return "image";
        return v ? "other" : "none";
    }
};

struct Case {
    const char* name;
    // A plain function pointer, so the setup lambdas in the table must not capture anything.
    void (*setup)(Scene&);
    Point point;
    const char* expected;
};

// Worked numbers for two cases. Scaling the 200 × 200 panel by 0.5 about its centre (100, 100)
// leaves it covering 50…150, so (40, 150) misses it and (100, 60) hits it. A bounds origin of
// (100, 100) draws the child's (150, 150) at window (50, 50), so (60, 60) reaches the child.
const Case cases[] = {
    {"plain panel", [](Scene&) {}, {100, 100}, "panel"},
    {"child inside panel", [](Scene&) {}, {170, 170}, "child"},
    {"child outside its parent's bounds is never reached", [](Scene&) {}, {220, 220}, "window"},
    {"front-most sibling wins", [](Scene&) {}, {10, 10}, "cover"},
    {"hidden cover is skipped", [](Scene& s) { s.cover->setHidden(true); }, {10, 10}, "panel"},
    {"alpha below 0.01 is skipped", [](Scene& s) { s.cover->setAlpha(0.009); }, {10, 10}, "panel"},
    {"alpha of 0.01 still takes touches", [](Scene& s) { s.cover->setAlpha(0.01); }, {10, 10}, "cover"},
    {"non-interactive cover is skipped", [](Scene& s) { s.cover->setUserInteractionEnabled(false); }, {10, 10},
     "panel"},
    {"hidden parent hides its subtree", [](Scene& s) { s.panel->setHidden(true); }, {170, 170}, "window"},
    {"non-interactive parent hides its subtree", [](Scene& s) { s.panel->setUserInteractionEnabled(false); },
     {170, 170}, "window"},
    {"transparent parent hides its subtree", [](Scene& s) { s.panel->setAlpha(0); }, {170, 170}, "window"},
    {"label takes no touches by default", [](Scene&) {}, {10, 310}, "window"},
    {"label with interaction on", [](Scene& s) { s.label->setUserInteractionEnabled(true); }, {10, 310}, "label"},
    {"image view takes no touches by default", [](Scene&) {}, {110, 310}, "window"},
    {"image view with interaction on", [](Scene& s) { s.image->setUserInteractionEnabled(true); }, {110, 310},
     "image"},
    {"scaled panel shrinks about its centre", [](Scene& s) { s.panel->setTransform(AffineTransform::scale(0.5, 0.5)); },
     {40, 150}, "window"},
    {"scaled panel still hit at its centre", [](Scene& s) { s.panel->setTransform(AffineTransform::scale(0.5, 0.5)); },
     {100, 60}, "panel"},
    {"panel's bounds origin shifts its child", [](Scene& s) { s.panel->setBounds(Rect(100, 100, 200, 200)); },
     {60, 60}, "child"},
    {"hidden window takes nothing", [](Scene& s) { s.window->setHidden(true); }, {100, 100}, "none"},
};

} // namespace

TEST(HitTest, RulesTable)
{
    for (const auto& c : cases) {
        // A new Scene for each case, so one case's setup never carries over into the next.
        Scene scene;
        c.setup(scene);
        EXPECT_EQ(scene.hit(c.point), c.expected) << c.name;
    }
}
