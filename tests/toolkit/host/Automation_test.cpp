/*
 * Tests a line-based automation interface. Automation parses text commands (taps, drags, typing,
 * view dumps, screenshots, network, waiting and lifecycle changes), runs them one at a time
 * against the key window, and answers each through a callback with a Json reply holding ok plus
 * details or an error. AutomationServer feeds lines to the same Automation from a Unix socket or
 * standard input and writes the replies back. The fixture builds a window with one button that
 * counts its taps. Commands that take time are driven by advancing the main RunLoop, so replies
 * arrive only as the test moves time forward.
 */
#include "host/Automation.h"
#include "host/AutomationServer.h"
#include "host/CairoHandles.h"
#include "host/Idle.h"

#include "foundation/Reachability.h"
#include "foundation/RunLoop.h"
#include "support/TestEnvironment.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/TextField.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

using namespace tk;
using tk::host::Automation;

namespace {

class AutomationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The button sits at (20,100), 120 by 44, in a 320 by 480 window; the tap tests aim at
        // points inside or outside that frame.
        window = std::make_shared<Window>(Rect(0, 0, 320, 480));
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
        button = std::make_shared<Button>(Rect(20, 100, 120, 44));
        button->setTitle("确定");
        // Each TouchUpInside adds one to taps, the count most tests check.
        button->addAction([this](Control&) { ++taps; }, Control::TouchUpInside);
        window->addSubview(button);
    }
    // Clears any Reachability override a network command left, so it does not carry into later
    // tests.
    void TearDown() override { Reachability::setOverride(std::nullopt); }

    // Submits a line and returns its reply once it has come, moving the
    // manual clock in small steps for commands that take time.
    Json run(const std::string& line, Seconds maxClock = 5)
    {
        std::optional<Json> reply;
        automation.submit(line, [&](const Json& r) { reply = r; });
        // Time moves in 0.01 s steps up to maxClock. A command still without a reply by then fails
        // the test and yields an empty Json.
        for (Seconds t = 0; !reply && t < maxClock; t += 0.01)
            RunLoop::main().advance(0.01);
        EXPECT_TRUE(reply) << line;
        return reply.value_or(Json());
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Button> button;
    // Each test gets its own Automation, so its queue and terminate state start fresh.
    Automation automation;
    int taps = 0;
};

} // namespace

TEST(AutomationParse, SplitsCommandArgumentsAndText)
{
    std::string error;
    // Leading, repeated and trailing blanks, a tab and a carriage return all act as separators or
    // vanish, so a line ending in \r\n parses cleanly.
    auto c = Automation::parse("  drag 1 2  3.5 4\t0.5 \r", error);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, "drag");
    EXPECT_EQ(c->args, (std::vector<std::string>{"1", "2", "3.5", "4", "0.5"}));
    // For type, rest keeps the text after the command with its inner space and its outer blanks
    // trimmed.
    auto t = Automation::parse("type  你好 世界  ", error);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rest, "你好 世界");
    // A blank line parses to no command.
    EXPECT_FALSE(Automation::parse("   ", error));
    // A line of only a # comment, or an empty line, is not a command and is skipped before
    // parsing.
    EXPECT_FALSE(Automation::isCommandLine("  # a comment"));
    EXPECT_FALSE(Automation::isCommandLine(""));
    EXPECT_TRUE(Automation::isCommandLine(" dump"));
}

TEST_F(AutomationTest, BadCommandsFailWithAReason)
{
    // error is a fragment expected somewhere in the reply's error text. push and background fail
    // because this fixture sets no hooks; the lifecycle test sets them and they succeed.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"frobnicate", "unknown command frobnicate"},
        {"tap 10", "expects 2 numbers"},
        {"tap 10 x", "not a number: x"},
        {"tap 10 nan", "not a number: nan"},
        {"drag 1 2 3", "expects 4 to 5 numbers"},
        {"drag 1 2 3 4 -1", "negative"},
        {"tap-text", "missing text"},
        {"tap-text \"unterminated", "one JSON string"},
        {"tap-text 没有", "no visible view shows \"没有\""},
        {"type abc", "no text input has the keyboard"},
        {"network maybe", "expects off, wifi or cellular"},
        {"push {\"a\":1}", "push is not available"},
        {"background", "background is not available"},
        {"sleep -2", "negative"},
        {"wait-idle soon", "not a number"},
        {"screenshot", "missing file name"},
        {"dump now", "no arguments"},
    };
    // Every case must fail without tapping the button, so taps stays 0.
    for (const auto& c : cases) {
        Json reply = run(c.line);
        EXPECT_EQ(reply["ok"], false) << c.line;
        // find lets the message carry more detail than the expected fragment.
        EXPECT_NE(reply.value("error", "").find(c.error), std::string::npos) << c.line << " -> " << reply.dump();
    }
    EXPECT_EQ(taps, 0);
}

TEST_F(AutomationTest, TapTextFiresTheButtonShowingIt)
{
    // A hidden copy and a clipped-away copy are not "visible"; the front-most visible one wins.
    auto hidden = std::make_shared<Button>(Rect(20, 200, 120, 44));
    hidden->setTitle("确定");
    hidden->setHidden(true);
    window->addSubview(hidden);
    // A 10 by 10 clipping view at y 300 holds a label at x 50, wholly outside its bounds, so the
    // label is clipped away.
    auto clipper = std::make_shared<View>(Rect(0, 300, 10, 10));
    clipper->setClipsToBounds(true);
    auto outside = std::make_shared<Label>(Rect(50, 0, 100, 20));
    outside->setText("确定");
    clipper->addSubview(outside);
    window->addSubview(clipper);

    // Of the three views showing the title, only the fixture button is visible.
    Json reply = run("tap-text 确定");
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["command"], "tap-text");
    EXPECT_EQ(reply["view"]["class"], "Button");
    // The button is a direct subview of the window, so its window frame equals its frame.
    EXPECT_EQ(reply["view"]["windowFrame"], Json::array({20, 100, 120, 44}));
    // hit names the view found under the tap point.
    EXPECT_EQ(reply["hit"]["class"], "Button");
    EXPECT_EQ(taps, 1);

    // A quoted text; a plain tap by coordinates.
    EXPECT_EQ(run("tap-text \"确定\"")["ok"], true);
    EXPECT_EQ(taps, 2);
    // (30,110) lies inside the button, which spans x 20 to 140 and y 100 to 144.
    Json tap = run("tap 30 110");
    EXPECT_EQ(tap["hit"]["class"], "Button");
    EXPECT_EQ(taps, 3);
    // (300,400) is over no subview, so the window takes the touch and taps stays at 3.
    EXPECT_EQ(run("tap 300 400")["hit"]["class"], "Window");
    EXPECT_EQ(taps, 3);
}

TEST_F(AutomationTest, DragMovesAPanOverTheGivenTime)
{
    // The pad spans y 200 to 400, so the drag from y 250 to 350 stays on it.
    auto pad = std::make_shared<View>(Rect(0, 200, 320, 200));
    window->addSubview(pad);
    auto pan = std::make_shared<PanGestureRecognizer>();
    std::vector<GestureState> states;
    Point last;
    // Records every state change and the latest translation, for checks at mid-drag and at the
    // end.
    pan->addTarget(pad->lifetime(), [&](GestureRecognizer& r) {
        states.push_back(r.state());
        last = static_cast<PanGestureRecognizer&>(r).translationInView(nullptr);
    });
    pad->addGestureRecognizer(pan);

    std::optional<Json> reply;
    // Drags from (100,250) to (100,350) over 0.5 s.
    automation.submit("drag 100 250 100 350 0.5", [&](const Json& r) { reply = r; });
    // Halfway through, the reply has not come and the pan has moved about 50 of its 100 points
    // (within 2).
    RunLoop::main().advance(0.25);
    EXPECT_FALSE(reply) << "still dragging";
    EXPECT_NEAR(last.y, 50, 2);
    // 0.55 s in total passes the 0.5 s duration, so the drag ends and replies.
    RunLoop::main().advance(0.3);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["ok"], true);
    EXPECT_EQ(states.front(), GestureState::Began);
    EXPECT_EQ(states.back(), GestureState::Ended);
    // The final translation is exactly the full 100 points down.
    EXPECT_EQ(last, (Point{0, 100}));
    // No touch may stay active after the drag.
    EXPECT_EQ(window->activeTouchCount(), 0u);
}

TEST_F(AutomationTest, CommandsRunOneAfterAnother)
{
    std::vector<std::string> order;
    // Two commands are queued; the second must not start before the first replies.
    automation.submit("sleep 1", [&](const Json& r) { order.push_back("sleep " + r["ok"].dump()); });
    automation.submit("network off", [&](const Json&) {
        order.push_back("network");
        EXPECT_EQ(Reachability::currentStatus(), NetworkStatus::NotReachable);
    });
    EXPECT_TRUE(order.empty());
    // Both count as pending, including the one waiting on time.
    EXPECT_EQ(automation.pendingCount(), 2u);
    // 0.9 s is short of the 1 s sleep, so neither callback has run.
    RunLoop::main().advance(0.9);
    EXPECT_TRUE(order.empty());
    // At 1.1 s the sleep replies, and network off runs right after it within the same advance.
    RunLoop::main().advance(0.2);
    EXPECT_EQ(order, (std::vector<std::string>{"sleep true", "network"}));
    // The reply echoes the chosen mode, and cellular maps to ReachableViaWWAN.
    EXPECT_EQ(run("network cellular")["network"], "cellular");
    EXPECT_EQ(Reachability::currentStatus(), NetworkStatus::ReachableViaWWAN);
}

TEST_F(AutomationTest, DumpGivesTheTreeWithWindowFrames)
{
    // The panel at (10,300) holds a label at (5,6), so the label's window frame is (15,306).
    auto panel = std::make_shared<View>(Rect(10, 300, 200, 100));
    panel->setAlpha(0.5);
    window->addSubview(panel);
    auto label = std::make_shared<Label>(Rect(5, 6, 100, 20));
    label->setText("标题");
    label->setHidden(true);
    panel->addSubview(label);
    auto image = std::make_shared<ImageView>(Rect(0, 40, 20, 20));
    image->setImage(Image::named("top"));
    panel->addSubview(image);
    button->setSelected(true);

    Json reply = run("dump");
    ASSERT_EQ(reply["ok"], true);
    const Json& tree = reply["tree"];
    EXPECT_EQ(tree["class"], "Window");
    // Subviews appear in the order they were added: the button from SetUp first, then the panel.
    const Json& b = tree["subviews"][0];
    EXPECT_EQ(b["class"], "Button");
    EXPECT_EQ(b["title"], "确定");
    EXPECT_EQ(b["selected"], true);
    const Json& p = tree["subviews"][1];
    EXPECT_EQ(p["alpha"], 0.5);
    EXPECT_EQ(p["subviews"][0]["text"], "标题");
    // Hidden views still appear in the dump, flagged as hidden.
    EXPECT_EQ(p["subviews"][0]["hidden"], true);
    EXPECT_EQ(p["subviews"][0]["windowFrame"], Json::array({15, 306, 100, 20}));
    // An image view reports the name its image was loaded by.
    EXPECT_EQ(p["subviews"][1]["image"], "top");
}

TEST_F(AutomationTest, TypeGoesToTheFirstResponder)
{
    auto field = std::make_shared<TextField>(Rect(20, 20, 200, 30));
    int changes = 0, returns = 0;
    field->addAction([&](Control&) { ++changes; }, Control::EditingChanged);
    field->addAction([&](Control&) { ++returns; }, Control::EditingDidEndOnExit);
    window->addSubview(field);
    // type goes to the first responder, so the field must take the keyboard first.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(run("type 你好 ok")["ok"], true);
    EXPECT_EQ(field->text(), "你好 ok");
    // The typed text has five characters, and EditingChanged fires once for each.
    EXPECT_EQ(changes, 5);
    // A quoted argument is read as a JSON string, so \n becomes a newline. The newline is not
    // added to the text; it ends editing and fires EditingDidEndOnExit once.
    EXPECT_EQ(run("type \"!\\n\"")["ok"], true);
    EXPECT_EQ(field->text(), "你好 ok!");
    EXPECT_EQ(returns, 1);
}

TEST_F(AutomationTest, ScreenshotWritesThePicture)
{
    // The space in the file name checks that the path is taken from the whole rest of the line.
    std::string path = test::dataFolder() + "/auto shot.png";
    Json reply = run("screenshot " + path);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    // 640 by 960 is twice the 320 by 480 window.
    EXPECT_EQ(reply["width"], 640);
    EXPECT_EQ(reply["height"], 960);
    // Reading the file back checks that it is a real PNG of that width.
    host::CairoSurfacePtr png(cairo_image_surface_create_from_png(path.c_str()));
    EXPECT_EQ(cairo_image_surface_get_width(png.get()), 640);
    // A missing folder makes the write fail, and the reply says so.
    Json bad = run("screenshot " + test::dataFolder() + "/missing/x.png");
    EXPECT_EQ(bad["ok"], false);
}

TEST_F(AutomationTest, LifecycleCommandsGoThroughTheHooks)
{
    std::vector<std::string> calls;
    // Each hook records its call so the order can be checked at the end.
    automation.hooks().background = [&] { calls.push_back("background"); };
    automation.hooks().foreground = [&] { calls.push_back("foreground"); };
    automation.hooks().expireBackground = [&] { calls.push_back("expire"); };
    automation.hooks().push = [&](const Json& p) { calls.push_back("push " + p.dump()); };
    automation.hooks().terminate = [&] { calls.push_back("terminate"); };
    for (const char* line : {"background", "expire-background", "foreground", "push {\"id\":\"42\"}"})
        EXPECT_EQ(run(line)["ok"], true) << line;
    // push needs a JSON object; an array is refused.
    EXPECT_EQ(run("push [1]")["ok"], false);
    EXPECT_FALSE(automation.isTerminateRequested());
    // terminate replies first and runs its hook later on the loop.
    Json reply = run("terminate");
    EXPECT_EQ(reply["ok"], true);
    EXPECT_TRUE(automation.isTerminateRequested()) << "known from the reply on, before the hook runs";
    bool after = false;
    automation.submit("dump", [&](const Json&) { after = true; });
    EXPECT_FALSE(after) << "nothing runs after terminate";
    EXPECT_EQ(calls.size(), 4u) << "terminate runs after the reply";
    // Running the loop until idle lets the deferred terminate hook run last.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, (std::vector<std::string>{"background", "expire", "foreground", "push {\"id\":\"42\"}", "terminate"}));
}

TEST_F(AutomationTest, WaitIdleWaitsForProbesAndTimers)
{
    bool busy = true;
    // While this named probe returns true, wait-idle keeps waiting.
    host::Idle::setBusyProbe("http", [&] { return busy; });
    std::optional<Json> reply;
    automation.submit("wait-idle 5", [&](const Json& r) { reply = r; });
    // For 0.1 s the probe stays busy, so no reply arrives.
    RunLoop::main().runUntil([&] { return reply.has_value(); }, 0.1);
    EXPECT_FALSE(reply);
    busy = false;
    // Once the probe turns false, wait-idle replies ok within 2 s.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return reply.has_value(); }, 2));
    EXPECT_EQ((*reply)["ok"], true);

    // A timer due within the horizon keeps it busy; the time-out is real time.
    busy = false;
    // The timer exists only to be due; its body does nothing.
    auto timer = RunLoop::main().after(1.0, [] {});
    reply.reset();
    automation.submit("wait-idle 0.1", [&](const Json& r) { reply = r; });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return reply.has_value(); }, 2));
    EXPECT_EQ((*reply)["ok"], false);
    // busy lists the reasons the loop was not idle.
    EXPECT_EQ((*reply)["busy"], Json::array({"timer due in 1 s"}));
    // With the timer invalidated and the probe removed, wait-idle 1 succeeds.
    timer->invalidate();
    host::Idle::setBusyProbe("http", nullptr);
    EXPECT_EQ(run("wait-idle 1")["ok"], true);
}

TEST_F(AutomationTest, SocketClientsGetTheirReplies)
{
    host::AutomationServer server(automation);
    std::string path = test::dataFolder() + "/automation.sock";
    std::string error;
    // On failure listen returns false and puts a message in error.
    ASSERT_TRUE(server.listen(path, error)) << error;

    host::GObjectPtr<GSocketClient> client(g_socket_client_new());
    host::GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path.c_str()));
    GError* raw = nullptr;
    host::GObjectPtr<GSocketConnection> connection(
        g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, &raw));
    ASSERT_TRUE(connection) << (raw ? raw->message : "");
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
    // The comment line and the blank line must produce no reply; only tap-text and bogus get one.
    std::string commands = "# comment\n\ntap-text 确定\nbogus\n";
    ASSERT_TRUE(g_output_stream_write_all(out, commands.data(), commands.size(), nullptr, nullptr, nullptr));

    // Waits until the server has read lines into the queue.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return automation.pendingCount() > 0; }, 2));
    // Gives the tap time to complete on the manual clock.
    RunLoop::main().advance(0.1);
    // Waits for the queue to drain so both replies have been written.
    RunLoop::main().runUntil([&] { return automation.pendingCount() == 0; }, 2);

    // Replies come back one Json per line, in command order.
    host::GObjectPtr<GDataInputStream> in(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection.get()))));
    auto readLine = [&]() -> Json {
        char* line = g_data_input_stream_read_line(in.get(), nullptr, nullptr, nullptr);
        // With allow_exceptions false, Json::parse returns a discarded value instead of throwing
        // on bad text.
        Json j = line ? Json::parse(line, nullptr, false) : Json();
        g_free(line);
        return j;
    };
    Json first = readLine();
    EXPECT_EQ(first["command"], "tap-text");
    EXPECT_EQ(first["ok"], true);
    Json second = readLine();
    EXPECT_EQ(second["ok"], false);
    EXPECT_EQ(taps, 1);

    // Only the owner may use the socket; a file that is no socket is never replaced.
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read and write the socket file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string plain = test::dataFolder() + "/plain";
    FILE* f = std::fopen(plain.c_str(), "w");
    std::fclose(f);
    // A second server pointed at a plain file must refuse and leave that file in place.
    host::AutomationServer other(automation);
    EXPECT_FALSE(other.listen(plain, error));
    EXPECT_NE(error.find("no socket"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(plain));
}

TEST_F(AutomationTest, StandardInputEndsAfterTheLastReply)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Standard input is redirected to a pipe holding two commands and restored once the test is
    // done.
    int savedIn = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    std::string commands = "network wifi\ntap-text 确定\n";
    ASSERT_EQ(::write(fds[1], commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
    ::close(fds[1]);

    // Replies go to standard output, captured here for the checks below.
    testing::internal::CaptureStdout();
    bool ended = false;
    {
        host::AutomationServer server(automation);
        // The callback fires when input ends. The loop alternates running the loop and advancing
        // the clock, for up to 200 rounds, until it does.
        server.readStandardInput([&] { ended = true; });
        for (int i = 0; i < 200 && !ended; ++i) {
            RunLoop::main().runUntil([&] { return ended || automation.pendingCount() > 0; }, 0.05);
            RunLoop::main().advance(0.01);
        }
    }
    std::string out = testing::internal::GetCapturedStdout();
    ::dup2(savedIn, STDIN_FILENO);
    ::close(savedIn);
    EXPECT_TRUE(ended);
    EXPECT_EQ(taps, 1);
    EXPECT_NE(out.find("\"command\":\"network\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"command\":\"tap-text\""), std::string::npos) << out;
}
