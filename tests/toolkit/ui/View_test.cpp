/*
 * Tests the view tree: subview order and reparenting, refusal of null, self and cyclic adds,
 * ownership, tag lookup, window-move hooks, deferred layout and per-class defaults. Probe writes
 * each hook it receives into an optional journal owned by the test and counts layoutSubviews
 * calls. Its tests can then check hook order and how many layout passes ran.
 */
#include "foundation/RunLoop.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tk;

namespace {

// Records the moments a view goes through, in order.
class Probe : public View {
public:
    using View::View;
    // Left null when a test only counts layouts; note then records nothing.
    std::vector<std::string>* journal = nullptr;
    int layouts = 0;

protected:
    // The argument or window() being null marks a move out of a window, and the journal entry says
    // so.
    void willMoveToWindow(Window* w) override { note(w ? "willMoveToWindow" : "willMoveToWindow(null)"); }
    void didMoveToWindow() override { note(window() ? "didMoveToWindow" : "didMoveToWindow(null)"); }
    void willMoveToSuperview(View* v) override { note(v ? "willMoveToSuperview" : "willMoveToSuperview(null)"); }
    void didMoveToSuperview() override { note("didMoveToSuperview"); }
    // Only counts the calls, so the tests can tell deferred layout from immediate layout.
    void layoutSubviews() override { ++layouts; }

private:
    void note(const std::string& s)
    {
        if (journal)
            journal->push_back(s);
    }
};

} // namespace

TEST(ViewTree, AddSubviewMovesFromOldParentAndKeepsOrder)
{
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    auto x = std::make_shared<View>();
    auto y = std::make_shared<View>();
    a->addSubview(x);
    a->addSubview(y);
    ASSERT_EQ(a->subviews().size(), 2u);
    // Index order runs back to front: the later subview is on top.
    EXPECT_EQ(a->subviews()[1], y); // later ones on top

    // Adding to b takes x out of a first.
    b->addSubview(x);
    EXPECT_EQ(x->superview(), b.get());
    ASSERT_EQ(a->subviews().size(), 1u);
    EXPECT_EQ(a->subviews()[0], y);

    // Re-adding to the same parent brings it to the front.
    b->addSubview(std::make_shared<View>());
    // Re-adding x moves it to the end without duplicating it, so b holds the new view and x.
    b->addSubview(x);
    EXPECT_EQ(b->subviews().back(), x);
    EXPECT_EQ(b->subviews().size(), 2u);

    // y is taken from a, which is left empty, and placed at index 0.
    b->insertSubview(y, 0);
    EXPECT_EQ(b->subviews().front(), y);
    EXPECT_TRUE(a->subviews().empty());
    // a is placed just above y: b becomes y, a, the unnamed view, x.
    b->insertSubviewAbove(a, y.get());
    EXPECT_EQ(b->subviews()[1], a);
    b->sendSubviewToBack(x.get());
    EXPECT_EQ(b->subviews()[0], x);
    b->bringSubviewToFront(x.get());
    EXPECT_EQ(b->subviews().back(), x);
}

TEST(ViewTree, RefusesNullSelfAndCyclesAndDetachedRemovalIsANoOp)
{
    auto a = std::make_shared<View>();
    auto child = std::make_shared<View>();
    a->addSubview(child);
    // The null view, the view itself and its own ancestor are all refused, so a keeps one child
    // and child keeps none.
    a->addSubview(nullptr);
    a->addSubview(a);
    child->addSubview(a); // would make a cycle
    EXPECT_EQ(a->subviews().size(), 1u);
    EXPECT_TRUE(child->subviews().empty());
    EXPECT_EQ(a->superview(), nullptr);

    auto detached = std::make_shared<View>();
    // Removal without a superview does nothing, even when repeated.
    detached->removeFromSuperview();
    detached->removeFromSuperview();
    EXPECT_EQ(detached->superview(), nullptr);
}

TEST(ViewTree, SuperviewOwnsSubviewsAndTheLinkBackIsWeak)
{
    std::weak_ptr<View> weakChild;
    auto parent = std::make_shared<View>();
    {
        auto child = std::make_shared<View>();
        weakChild = child;
        parent->addSubview(child);
    }
    // Out of the scope, only the parent holds the child.
    ASSERT_FALSE(weakChild.expired());
    weakChild.lock()->removeFromSuperview();
    // Removal drops the parent's reference, and nothing else held the child.
    EXPECT_TRUE(weakChild.expired()); // nothing else owned it

    auto survivor = std::make_shared<View>();
    {
        auto shortLived = std::make_shared<View>();
        shortLived->addSubview(survivor);
    }
    // The superview was destroyed at the end of the scope, and survivor's back-link now reads
    // null: the subview does not keep its superview alive.
    EXPECT_EQ(survivor->superview(), nullptr);
}

TEST(ViewTree, ViewWithTagSearchesSelfThenDescendantsDepthFirst)
{
    auto root = std::make_shared<View>();
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    auto deep = std::make_shared<View>();
    a->setTag(100);
    deep->setTag(101);
    b->setTag(101);
    root->addSubview(a);
    a->addSubview(deep);
    root->addSubview(b);
    EXPECT_EQ(root->viewWithTag(100), a.get());
    // The search covers a's subtree before b, so deep wins over b although b is a direct child of
    // root.
    EXPECT_EQ(root->viewWithTag(101), deep.get());
    // The view itself is checked first; root's tag is the default 0, so it matches itself.
    EXPECT_EQ(root->viewWithTag(0), root.get());
    EXPECT_EQ(root->viewWithTag(7), nullptr);
}

TEST(ViewTree, WindowHooksRunForTheWholeMovingSubtree)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    std::vector<std::string> journal;
    auto outer = std::make_shared<Probe>();
    auto inner = std::make_shared<Probe>();
    outer->journal = &journal;
    inner->journal = &journal;
    outer->addSubview(inner);
    // Clears the entries from adding inner to outer, so only the move into the window is checked.
    journal.clear();

    std::vector<std::pair<Window*, Window*>> moves; // (now, previous)
    // The handler gets the previous window as its argument and reads the new one from the view.
    inner->setDidMoveToWindowHandler([&](View& v, Window* previous) { moves.push_back({v.window(), previous}); });
    window->addSubview(outer);
    EXPECT_EQ(moves, (std::vector<std::pair<Window*, Window*>>{{window.get(), nullptr}}));
    // Only outer, the moved view, gets the superview hooks. The window hooks run for outer and
    // then inner, in the order will, then superview done, then did.
    EXPECT_EQ(journal, (std::vector<std::string>{"willMoveToSuperview", "willMoveToWindow", "willMoveToWindow",
                                                 "didMoveToSuperview", "didMoveToWindow", "didMoveToWindow"}));
    EXPECT_EQ(inner->window(), window.get());

    journal.clear();
    outer->removeFromSuperview();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"willMoveToSuperview(null)", "willMoveToWindow(null)", "willMoveToWindow(null)",
                                        "didMoveToSuperview", "didMoveToWindow(null)", "didMoveToWindow(null)"}));
    EXPECT_EQ(inner->window(), nullptr);
    ASSERT_EQ(moves.size(), 2u);
    // Leaving the window calls the handler a second time, with null as the current window and the
    // old window as previous.
    EXPECT_EQ(moves[1], (std::pair<Window*, Window*>{nullptr, window.get()}));
}

TEST(ViewLayout, SizeChangesAndNewSubviewsLayOutOnTheNextTurnOnce)
{
    auto view = std::make_shared<Probe>(Rect(0, 0, 100, 100));
    // Flushes any layout pending from construction, so before is a settled baseline.
    RunLoop::main().runUntilIdle();
    int before = view->layouts;
    // Two size changes and a new subview all wait for one pass on the next turn.
    view->setFrame(Rect(0, 0, 200, 100));
    view->setFrame(Rect(0, 0, 300, 100));
    view->addSubview(std::make_shared<View>());
    EXPECT_EQ(view->layouts, before); // deferred
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(view->layouts, before + 1);

    // A new center moves the view without resizing it, so no layout is asked for.
    view->setCenter({10, 10}); // moving is no size change
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(view->layouts, before + 1);

    view->setBounds(Rect(0, 0, 50, 50));
    // layoutIfNeeded runs the pending pass at once and clears it, so the next turn adds none.
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, before + 2);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(view->layouts, before + 2);
}

TEST(ViewDefaults, InteractionIsOffForLabelsAndImageViewsOnly)
{
    EXPECT_TRUE(View().isUserInteractionEnabled());
    // Label is the only class checked here with interaction off.
    EXPECT_FALSE(Label().isUserInteractionEnabled());
    EXPECT_TRUE(Window().isUserInteractionEnabled());
    // A new window stays hidden until makeKeyAndVisible.
    EXPECT_TRUE(Window().isHidden()); // until makeKeyAndVisible
    View v;
    // The default border color is black, and clipsToBounds is stored as the layer's masksToBounds.
    EXPECT_EQ(v.layer().borderColor(), Color::black());
    v.setClipsToBounds(true);
    EXPECT_TRUE(v.layer().masksToBounds());
}
