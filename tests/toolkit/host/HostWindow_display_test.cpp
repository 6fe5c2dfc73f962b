/*
 * Drives a real GTK host window from tests. Each test builds toolkit views in a key window and
 * feeds the host pointer, wheel, minimise and native GTK input. It then checks the toolkit side
 * (taps, gesture states, content offsets, first responder, application state) and the GTK side
 * (overlay widgets, pick results, rendered pixels, frame counts). The fixture starts GTK, presents
 * one host over a white key window and lets the run loop settle before each test. Tear-down drops
 * the host before the window and then drains the run loop. GTK's frame clock and posted work run
 * on their own, so timed checks either step the run loop's clock with advance or poll with
 * runUntil under a timeout.
 */
#include "host/gtk/HostWindow.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ApplicationDelegate.h"
#include "ui/Button.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TextInput.h"
#include "ui/TextView.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <tuple>
#include <vector>

using namespace tk;
using tk::host::HostWindow;

namespace {

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // GTK must be set up before any HostWindow exists; if that fails the test stops here and
        // reports the error text.
        ASSERT_TRUE(HostWindow::initializeGtk(error)) << error;
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
        host = std::make_unique<HostWindow>("test");
        host->present();
        // Lets the first present and any posted work run before the test body touches the host.
        settle();
    }
    void TearDown() override
    {
        // The host goes first, while the window it shows still exists; runUntilIdle then drains
        // work posted during destruction so none of it runs inside the next test.
        host.reset();
        window.reset();
        RunLoop::main().runUntilIdle();
    }
    // Lets GTK and posted work run for a moment of real time.
    void settle(double seconds = 0.05)
    {
        // The predicate never returns true, so this always runs for the whole time given instead
        // of ending early.
        RunLoop::main().runUntil([] { return false; }, seconds);
    }

    std::shared_ptr<Window> window;
    std::unique_ptr<HostWindow> host;
};

} // namespace

TEST_F(HostWindowTest, PointerPressAndReleaseTapAButton)
{
    // The button covers x 20 to 140 and y 100 to 144, so the press at (30, 110) and the release at
    // (31, 111) both land inside it.
    auto button = std::make_shared<Button>(Rect(20, 100, 120, 44));
    button->setTitle("好");
    int taps = 0;
    button->addAction([&](Control&) { ++taps; }, Control::TouchUpInside);
    window->addSubview(button);

    host->pointerPressed({30, 110});
    // Highlighting follows the press alone, before any release.
    EXPECT_TRUE(button->isHighlighted());
    host->pointerReleased({31, 111});
    EXPECT_EQ(taps, 1);

    // Released outside: no tap; a press that is cancelled: no tap.
    host->pointerPressed({30, 110});
    // (300, 400) lies outside the button, so the release that follows is not a touch-up inside.
    host->pointerMoved({300, 400});
    host->pointerReleased({300, 400});
    host->pointerPressed({30, 110});
    host->pointerCancelled();
    EXPECT_EQ(taps, 1);
    // Neither the moved-off release nor the cancel may leave a touch tracked by the window.
    EXPECT_EQ(window->activeTouchCount(), 0u);
}

TEST_F(HostWindowTest, PointerDragIsAPan)
{
    auto pad = std::make_shared<View>(Rect(0, 0, 375, 400));
    window->addSubview(pad);
    auto pan = std::make_shared<PanGestureRecognizer>();
    Point translation;
    GestureState last = GestureState::Possible;
    // The target is tied to the pad's lifetime; the callback records the latest state and the
    // translation measured with a null view.
    pan->addTarget(pad->lifetime(), [&](GestureRecognizer& r) {
        last = r.state();
        translation = static_cast<PanGestureRecognizer&>(r).translationInView(nullptr);
    });
    pad->addGestureRecognizer(pan);
    host->pointerPressed({100, 100});
    // Ten moves of 8 points, each 16 ms apart on the run loop's clock, drag straight down by 80
    // points in all, which is enough for the recogniser to begin and report Changed.
    for (int i = 1; i <= 10; ++i) {
        RunLoop::main().advance(0.016);
        host->pointerMoved({100, 100.0 + 8 * i});
    }
    EXPECT_EQ(last, GestureState::Changed);
    // The release point equals the last move point, so the final translation stays (0, 80).
    host->pointerReleased({100, 180});
    EXPECT_EQ(last, GestureState::Ended);
    EXPECT_EQ(translation, (Point{0, 80}));
}

TEST_F(HostWindowTest, PointerDragPullsAScrollViewPastItsTopAndItSpringsBack)
{
    // The list starts 64 points down and its offset starts at 0, the top of 2000 points of
    // content.
    auto list = std::make_shared<ScrollView>(Rect(0, 64, 375, 603));
    list->setContentSize({375, 2000});
    window->addSubview(list);
    host->pointerPressed({100, 200});
    // Ten drags of 12 points downward, 120 in all, pull the content past its top, so the offset
    // goes negative; the check asks for more than 40 points of over-scroll.
    for (int i = 1; i <= 10; ++i) {
        RunLoop::main().advance(0.016);
        host->pointerMoved({100, 200.0 + 12 * i});
    }
    EXPECT_TRUE(list->isDragging());
    EXPECT_LT(list->contentOffset().y, -40) << "over-scrolled while held";
    host->pointerReleased({100, 320});
    // A full second on the clock lets the spring-back run to its end, so the offset returns
    // exactly to the top.
    RunLoop::main().advance(1.0);
    EXPECT_EQ(list->contentOffset(), (Point{0, 0}));
}

TEST_F(HostWindowTest, WheelScrollsTheScrollViewUnderThePointerWithinItsRange)
{
    // Outer is 600 tall with 1000 of content, a range of 400; inner is 200 tall with 300 of
    // content, a range of 100; (100, 100) lies over both, with the inner on top.
    auto outer = std::make_shared<ScrollView>(Rect(0, 0, 375, 600));
    outer->setContentSize({375, 1000});
    window->addSubview(outer);
    auto inner = std::make_shared<ScrollView>(Rect(0, 0, 375, 200));
    inner->setContentSize({375, 300});
    outer->addSubview(inner);

    // The first 80 fits the inner range; the second would reach 160, is clamped to 100, and still
    // counts as handled.
    EXPECT_TRUE(host->scrolled({100, 100}, 0, 80));
    EXPECT_EQ(inner->contentOffset(), (Point{0, 80}));
    EXPECT_TRUE(host->scrolled({100, 100}, 0, 80));
    EXPECT_EQ(inner->contentOffset(), (Point{0, 100})) << "clamped at the inner end";
    // The inner one is at its end: the outer one takes the wheel.
    EXPECT_TRUE(host->scrolled({100, 100}, 0, 50));
    EXPECT_EQ(outer->contentOffset(), (Point{0, 50}));
    // (100, 500) lies over the outer only; -500 from 50 clamps at 0.
    EXPECT_TRUE(host->scrolled({100, 500}, 0, -500));
    EXPECT_EQ(outer->contentOffset(), (Point{0, 0}));
    // scrolled returns false when no view under the point can move.
    EXPECT_FALSE(host->scrolled({100, 500}, 0, -10)) << "nothing left to scroll";

    // The outer is now disabled, and the inner, now paging, refuses a wheel of -30 even though it
    // sits at 100 and has room to move up.
    outer->setScrollEnabled(false);
    inner->setPagingEnabled(true);
    EXPECT_FALSE(host->scrolled({100, 100}, 0, -30));
}

TEST_F(HostWindowTest, RedrawsOnChangeAndTicksOnlyWhileAnimating)
{
    // Waits up to 5 s for GTK to draw the first frame.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return host->framesDrawn() > 0; }, 5)) << "first frame";
    // Settling first lets start-up redraws finish, so the next 0.2 s measures an idle host.
    settle(0.2);
    std::size_t frames = host->framesDrawn();
    settle(0.2);
    EXPECT_EQ(host->framesDrawn(), frames) << "nothing changed: no frames";
    EXPECT_FALSE(host->isTicking());

    // A new red box changes the picture, which must bring a new frame without any clock step.
    auto box = std::make_shared<View>(Rect(0, 0, 50, 50));
    box->setBackgroundColor(Color::rgb(255, 0, 0));
    window->addSubview(box);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return host->framesDrawn() > frames; }, 5));

    // A one-second animation starts the frame ticks; the test polls for them because the frame
    // clock runs on its own.
    Animation::animate(1.0, [&] { box->setFrame(Rect(200, 0, 50, 50)); });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return host->isTicking(); }, 2));
    // Each step of the clock while the animation runs brings a frame; under
    // load the frame clock may be slow, so wait for it.
    for (int step = 0; step < 2; ++step) {
        // Each 0.1 s step of the run loop's clock moves the animated frame on, so a new picture,
        // and with it a frame, must follow.
        frames = host->framesDrawn();
        RunLoop::main().advance(0.1);
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return host->framesDrawn() > frames; }, 5))
            << "a frame for step " << step << " of the animation";
    }
    // The clock standing still, the ticks go on and draw nothing: the picture
    // is the same.
    settle(0.2);
    // After two steps the animation is only 0.2 s into its 1.0 s, so ticking goes on; with no
    // clock step the frame count still stays put.
    frames = host->framesDrawn();
    settle(0.2);
    EXPECT_EQ(host->framesDrawn(), frames) << "the clock stands still: no frames";
    EXPECT_TRUE(host->isTicking());
    // 0.9 more brings the clock to 1.1 s past the start, beyond the 1.0 s duration, so ticking
    // must stop.
    RunLoop::main().advance(0.9);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !host->isTicking(); }, 2));
}

TEST_F(HostWindowTest, NativeEntryFollowsTheFirstResponderBothWays)
{
    auto field = std::make_shared<TextField>(Rect(20, 80, 200, 32));
    field->setBorderStyle(TextField::BorderStyle::RoundedRect);
    field->setText("开始");
    int changes = 0, returns = 0;
    field->addAction([&](Control&) { ++changes; }, Control::EditingChanged);
    field->addAction([&](Control&) { ++returns; }, Control::EditingDidEndOnExit);
    window->addSubview(field);
    // Before the field becomes first responder, no native widget exists.
    settle();
    EXPECT_EQ(host->textInput().nativeWidget(), nullptr);

    // A tap makes it first responder; the entry appears over it.
    host->pointerPressed({50, 90});
    host->pointerReleased({50, 90});
    // The tap at (50, 90) falls inside the field, which spans x 20 to 220 and y 80 to 112.
    ASSERT_TRUE(field->isFirstResponder());
    // The entry is created later by posted work, so the test polls for it.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return host->textInput().nativeWidget() != nullptr; }, 2));
    GtkWidget* entry = host->textInput().nativeWidget();
    ASSERT_TRUE(GTK_IS_ENTRY(entry));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "开始");
    // The field sits directly in the window, so its frame is also the overlay's window rectangle.
    EXPECT_EQ(host->overlays().placedFrame(entry), Rect(20, 80, 200, 32));
    EXPECT_TRUE(host->textInput().isEditingNatively(*field));

    // The user edits natively: the field hears it as a user edit.
    gtk_editable_set_text(GTK_EDITABLE(entry), "开始了");
    // runUntilIdle delivers GTK's change to the field; the whole replacement must count as exactly
    // one EditingChanged.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(field->text(), "开始了");
    EXPECT_EQ(changes, 1) << "a replacement is one edit";
    // Emitting activate, the signal an entry sends on Enter, ends editing on exit exactly once.
    g_signal_emit_by_name(entry, "activate");
    EXPECT_EQ(returns, 1);

    // The program changes the text: the entry follows, and no edit event is sent.
    field->setText("程序");
    // The program's setText reaches the entry later; changes stays 1 because no user edit
    // happened.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == "程序"; }, 2));
    EXPECT_EQ(changes, 1);

    // The entry follows its view.
    field->setFrame(Rect(40, 200, 200, 32));
    // The overlay is moved to the field's new frame.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return host->overlays().placedFrame(entry) == Rect(40, 200, 200, 32); }, 2));

    // Resigning removes the native entry and leaves no overlay attached.
    field->resignFirstResponder();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return host->textInput().nativeWidget() == nullptr; }, 2));
    EXPECT_EQ(host->overlays().count(), 0u);
}

TEST_F(HostWindowTest, NativeOverlaysHideAndClipWithTheirViews)
{
    auto clip = std::make_shared<View>(Rect(0, 100, 375, 100));
    clip->setClipsToBounds(true);
    window->addSubview(clip);
    auto textView = std::make_shared<TextView>(Rect(10, 50, 200, 100));
    clip->addSubview(textView);
    ASSERT_TRUE(textView->becomeFirstResponder());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return host->textInput().nativeWidget() != nullptr; }, 2));
    GtkWidget* native = host->textInput().nativeWidget();
    ASSERT_TRUE(GTK_IS_TEXT_VIEW(native));
    // The text view at (10, 50) inside a parent at y 100 puts the overlay at (10, 150) in the
    // window.
    EXPECT_EQ(host->overlays().placedFrame(native), Rect(10, 150, 200, 100));
    // The native widget sits in a box whose size is cut to what the clipping parent shows.
    GtkWidget* box = gtk_widget_get_parent(native);
    settle(0.1);
    // The parent ends at y 200 and the overlay starts at 150, so only 50 of its 100 points stay;
    // settle gives GTK time to size the box.
    EXPECT_EQ(gtk_widget_get_width(box), 200);
    EXPECT_EQ(gtk_widget_get_height(box), 50) << "cut at the clipping parent's edge";

    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(native));
    // The -1 length lets GTK measure the NUL-terminated text; the newline checks that multi-line
    // text reaches the view unchanged.
    gtk_text_buffer_set_text(buffer, "多行\n文字", -1);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(textView->text(), "多行\n文字");

    // Hiding an ancestor hides the box and reports an empty placed frame; showing the ancestor
    // again brings the box back.
    clip->setHidden(true);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !gtk_widget_get_visible(box); }, 2));
    EXPECT_EQ(host->overlays().placedFrame(native), Rect());
    clip->setHidden(false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return gtk_widget_get_visible(box); }, 2));

    // The view dies: its native input goes.
    textView->removeFromSuperview();
    // After both the removal and the release of the last shared pointer, the overlay count must
    // fall to zero once posted work runs.
    textView.reset();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return host->overlays().count() == 0; }, 2));
}

TEST_F(HostWindowTest, ViewsOverANativeWidgetAreDrawnAboveItAndTakeTheirTouches)
{
    // A native widget painting blue stands for a web page; a button row inside
    // its view and a later view over it must show and work above it.
    auto page = std::make_shared<View>(Rect(0, 100, 375, 300));
    window->addSubview(page);
    // A drawing area that paints its whole area blue.
    GtkWidget* native = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(native),
        [](GtkDrawingArea*, cairo_t* cr, int, int, gpointer) {
            cairo_set_source_rgb(cr, 0, 0, 1);
            cairo_paint(cr);
        },
        nullptr, nullptr);
    // Attaching places the native widget over the page's area in the host.
    host->overlays().attach(*page, native);
    // The row at y 200 inside a 300-tall page at y 100 covers window y 300 to 350.
    auto row = std::make_shared<Button>(Rect(0, 200, 375, 50));
    row->setBackgroundColor(Color::rgb(255, 0, 0));
    int taps = 0;
    row->addAction([&](Control&) { ++taps; }, Control::TouchUpInside);
    page->addSubview(row);
    // refresh recomputes the cover patches before they are read.
    host->refresh();
    settle(0.2);

    // The row is the page's only subview, so exactly one patch, the row's window rectangle, must
    // exist.
    ASSERT_EQ(host->cover().patches().size(), 1u);
    EXPECT_EQ(host->cover().patches()[0].rect, Rect(0, 300, 375, 50));

    // Picking: the row's area goes to the cover layer, the rest of the page to the widget.
    GtkWidget* root = GTK_WIDGET(host->gtkWindow());
    // (100, 320) is inside the patch and picks the cover widget; (100, 150) is page area outside
    // it and picks the native widget or one of its children.
    EXPECT_EQ(gtk_widget_pick(root, 100, 320, GTK_PICK_DEFAULT), host->cover().widget());
    GtkWidget* picked = gtk_widget_pick(root, 100, 150, GTK_PICK_DEFAULT);
    EXPECT_TRUE(picked == native || (picked && gtk_widget_is_ancestor(picked, native)));

    // What shows: red over the row, blue elsewhere on the page.
    GdkPaintable* paintable = gtk_widget_paintable_new(root);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(root), gtk_widget_get_height(root));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(node, nullptr);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(host->gtkWindow()));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
    int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    // Rows are packed width × 4 bytes apart, the stride passed here.
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
    auto rgb = [&](int x, int y) {
        const guchar* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; // B G R A
        return std::tuple<int, int, int>(p[2], p[1], p[0]);
    };
    EXPECT_EQ(rgb(100, 320), std::make_tuple(255, 0, 0));
    EXPECT_EQ(rgb(100, 150), std::make_tuple(0, 0, 255));
    EXPECT_EQ(rgb(100, 50), std::make_tuple(255, 255, 255)) << "the drawn window around the page";
    // The texture, render node and paintable are released; the renderer belongs to the window and
    // is left alone.
    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);

    // A press and release inside the patch reach the row through the toolkit and give one tap.
    host->pointerPressed({100, 320});
    host->pointerReleased({100, 320});
    EXPECT_EQ(taps, 1);

    // The row scrolls off the page: nothing covers the widget any more.
    row->setFrame(Rect(0, 400, 375, 50));
    // At y 400 the row lies past the page's 300-point height, and after a refresh the patch list
    // must be empty and the point is no longer picked by the cover.
    host->refresh();
    EXPECT_TRUE(host->cover().patches().empty());
    EXPECT_NE(gtk_widget_pick(root, 100, 320, GTK_PICK_DEFAULT), host->cover().widget());
}

TEST_F(HostWindowTest, MinimisingSendsALaunchedAppToTheBackgroundAndRestoringBringsItBack)
{
    // Records the order in which lifecycle callbacks arrive.
    struct Delegate : ApplicationDelegate {
        std::vector<std::string> calls;
        void didEnterBackground(Application&) override { calls.push_back("background"); }
        void willEnterForeground(Application&) override { calls.push_back("foreground"); }
        void didBecomeActive(Application&) override { calls.push_back("active"); }
    };
    auto delegate = std::make_shared<Delegate>();
    // The application object is shared across tests, so the delegate is cleared at the end.
    auto& app = Application::shared();
    app.setDelegate(delegate);

    // Before launch, minimising and restoring call no delegate method.
    host->minimizedChanged(true); // not launched yet: nothing moves
    host->minimizedChanged(false);
    EXPECT_TRUE(delegate->calls.empty());

    ASSERT_TRUE(app.launch());
    // Calls made during launch are dropped so only the minimise sequence is compared.
    delegate->calls.clear();
    host->minimizedChanged(true);
    EXPECT_EQ(app.applicationState(), ApplicationState::Background);
    // A second minimise while already in the background adds no call, so exactly three calls are
    // recorded.
    host->minimizedChanged(true); // the same state again
    host->minimizedChanged(false);
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"background", "foreground", "active"}));
    app.setDelegate(nullptr);
}

namespace {

// Counts GTK's refusals (criticals) while it lives.
class CriticalCounter {
public:
    // Installs one critical-level handler in each of three log domains, each given this, and keeps
    // the ids for removal.
    CriticalCounter()
    {
        for (const char* domain : {"Gtk", "GLib", "GLib-GObject"})
            handlers_.emplace_back(domain, g_log_set_handler(domain, G_LOG_LEVEL_CRITICAL, &CriticalCounter::onLog, this));
    }
    // Removing the handlers means later criticals go to the default handler and never reach a
    // destroyed counter.
    ~CriticalCounter()
    {
        for (const auto& [domain, id] : handlers_)
            g_log_remove_handler(domain, id);
    }
    std::vector<std::string> messages;

private:
    // A null message is stored as an empty string, so each critical adds exactly one entry.
    static void onLog(const gchar*, GLogLevelFlags, const gchar* message, gpointer self)
    {
        static_cast<CriticalCounter*>(self)->messages.push_back(message ? message : "");
    }
    std::vector<std::pair<const char*, guint>> handlers_;
};

// Reads the whole text of either kind of native input: entries through GtkEditable, text views
// through their buffer.
std::string nativeText(GtkWidget* widget)
{
    if (GTK_IS_EDITABLE(widget))
        return gtk_editable_get_text(GTK_EDITABLE(widget));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // FALSE leaves hidden characters out; the caller owns the returned copy, so it is freed after
    // copying, and because the result is built from a C string it ends at the first NUL byte.
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text;
    g_free(text);
    return result;
}

// Selects the characters [from, to) of the native input, counted as GTK counts them.
void selectNative(GtkWidget* widget, int from, int to)
{
    if (GTK_IS_EDITABLE(widget)) {
        gtk_editable_select_region(GTK_EDITABLE(widget), from, to);
        return;
    }
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter a, b;
    // Buffer iterators are placed by character offset, the same counting the entry's select_region
    // uses.
    gtk_text_buffer_get_iter_at_offset(buffer, &a, from);
    gtk_text_buffer_get_iter_at_offset(buffer, &b, to);
    gtk_text_buffer_select_range(buffer, &a, &b);
}

// Runs a clipboard keybinding ("cut-clipboard", "paste-clipboard") the way the
// keyboard does: on the entry's inner text, or on the text view.
void clipboardKey(GtkWidget* widget, const char* signal)
{
    GtkWidget* target = widget;
    // An entry's key bindings live on its delegate, the inner text widget; a text view handles
    // them itself.
    if (GTK_IS_EDITABLE(widget))
        if (GtkEditable* inner = gtk_editable_get_delegate(GTK_EDITABLE(widget)))
            target = GTK_WIDGET(inner);
    g_signal_emit_by_name(target, signal);
}

} // namespace

TEST_F(HostWindowTest, MixedScriptsAreTypedCutAndPastedInWholeCharactersBetweenViewAndNativeInput)
{
    CriticalCounter criticals;
    auto field = std::make_shared<TextField>(Rect(20, 80, 300, 32));
    auto textView = std::make_shared<TextView>(Rect(20, 140, 300, 120));
    window->addSubview(field);
    window->addSubview(textView);
    // Drives touches and typing through the toolkit window rather than through GTK.
    TouchDriver finger(*window);

    // The same steps run for a single-line field and a multi-line view through their shared
    // TextInput side.
    for (TextInput* input : std::initializer_list<TextInput*>{field.get(), textView.get()}) {
        auto& view = dynamic_cast<View&>(*input);
        SCOPED_TRACE(view.className());
        ASSERT_TRUE(view.becomeFirstResponder());
        // Waits until the host's native widget is editing this very view.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return host->textInput().isEditingNatively(view); }, 2));
        GtkWidget* native = host->textInput().nativeWidget();

        // Typed through the toolkit, one character at a time: the native input follows.
        ASSERT_TRUE(finger.type("ñandú ĳ ß 中文 👍🏽"));
        // The whole string, multi-byte characters included, must reach the native input.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return nativeText(native) == "ñandú ĳ ß 中文 👍🏽"; }, 2));
        // One backspace removes the whole last character, the thumb and its skin-tone modifier
        // together, and leaves the space before it.
        ASSERT_TRUE(finger.backspace());
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return nativeText(native) == "ñandú ĳ ß 中文 "; }, 2));

        // Cut natively: "ndú ĳ" (characters 2 to 7) leaves, whole.
        selectNative(native, 2, 7);
        clipboardKey(native, "cut-clipboard");
        // Waiting on input->text() shows that the cut travelled from GTK back to the toolkit.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return input->text() == "ña ß 中文 "; }, 2)) << input->text();
        // Pasted back after "中": the view hears the whole text.
        selectNative(native, 6, 6);
        // Offset 6 of "ña ß 中文 " is just after 中 (ñ, a, space, ß, space, 中); the empty range puts
        // the cursor there before the paste.
        clipboardKey(native, "paste-clipboard");
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return input->text() == "ña ß 中ndú ĳ文 "; }, 2)) << input->text();

        // The program hands the view bytes that are no text: GTK is never given them.
        if (auto* f = dynamic_cast<TextField*>(input))
            f->setText("caf\xC3");
        else
            textView->setText(std::string("a\0b\xE4\xB8", 5));
        // shown is what the view keeps of the bad input; the native text must equal it and it must
        // be valid UTF-8, and because nativeText stops at a NUL the equality also means no NUL
        // byte is left.
        const std::string shown = input->text();
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return nativeText(native) == shown; }, 2)) << shown;
        EXPECT_TRUE(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));

        // Resigning removes this native widget before the other view takes its turn.
        view.resignFirstResponder();
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return host->textInput().nativeWidget() == nullptr; }, 2));
    }
    // The streamed message is only built when the check fails, that is when a critical was caught,
    // so front() has an element.
    EXPECT_TRUE(criticals.messages.empty()) << criticals.messages.front();
}
