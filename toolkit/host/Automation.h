#pragma once

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "ui/Geometry.h"
#include "ui/Object.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GSource GSource;

namespace tk {
class View;
class Window;
} // namespace tk

namespace tk::host {

// One parsed command line: the command word, its whitespace-separated
// arguments, and the text after the command word (for commands that take
// free text).
struct AutomationCommand {
    std::string name;
    std::vector<std::string> args;
    std::string rest;
};

// The automation driver: drives the running app as a person would, one text
// command at a time, with one JSON object as the reply to each. Every reply
// has "ok" (true or false) and "command"; a failure has "error".
//
// Commands (coordinates are window points; TEXT is the rest of the line, or a
// JSON string literal such as "a\nb" when it starts with a double quote):
//   tap X Y                     touch down, hold 0.05 s, lift ("hit": the view touched)
//   tap-text TEXT               tap the middle of the visible part of the
//                               front-most visible view showing exactly TEXT
//                               (a label, a button's title, a text field's text)
//   drag X1 Y1 X2 Y2 [SECONDS]  touch down, move evenly at 60 moves a second
//                               for SECONDS (default 0.3), lift
//   type TEXT                   the keyboard types TEXT into the first responder
//                               ("\n" is Return in a text field)
//   wait-idle [TIMEOUT]         waits until Idle says idle (default 10 s of
//                               real time); on time-out fails with "busy"
//   dump                        "tree": the key window's views (ViewDump JSON;
//                               "windowFrame" is the frame in window coordinates)
//   screenshot FILE             writes a PNG of the key window ("width", "height"):
//                               in the host's window what the window shows (web
//                               pages included, once their engine has rendered
//                               them); headless its views alone
//   network off|wifi|cellular   overrides reachability for every host
//   background | foreground | expire-background | terminate
//                               moves the application (through the hooks);
//                               after terminate no further command runs
//   push JSON                   hands the payload to the push hook
//   sleep SECONDS               waits on the run loop's clock
// Commands run one after another in the order they came: a command that
// takes time (tap, drag, wait-idle, sleep, screenshot) holds the next one
// back until it has replied. Touches and sleeps are timed on the run loop's
// clock (the system clock in the app; tests advance a manual one);
// wait-idle's time-out is real time.
class Automation : public Object {
public:
    struct Hooks {
        std::function<void()> background;
        std::function<void()> foreground;
        std::function<void()> expireBackground;
        // Runs after the reply has gone out.
        std::function<void()> terminate;
        std::function<void(const Json& payload)> push;
    };
    struct Options {
        double screenshotScale = 2;
        Seconds tapDuration = 0.05;
        Seconds defaultDragDuration = 0.3;
        Seconds defaultIdleTimeout = 10;
    };
    using Reply = std::function<void(const Json& reply)>;

    Automation();
    explicit Automation(Hooks hooks, Options options);
    ~Automation() override;
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    Hooks& hooks() { return hooks_; }
    const Options& options() const { return options_; }

    // Queues a command line; `reply` gets its answer exactly once, possibly
    // before this returns (commands that take no time answer at once when
    // nothing is queued before them).
    void submit(const std::string& line, Reply reply);
    // Commands waiting or running.
    std::size_t pendingCount() const { return queue_.size(); }
    // While held, commands queue up and none starts (the host holds them
    // until the application has launched and made its window).
    void setHeld(bool held);
    bool isHeld() const { return held_; }
    // A "terminate" has been answered; its hook runs on a later turn of the
    // loop, so until then the application itself is not terminated yet.
    bool isTerminateRequested() const { return terminateRequested_; }
    // Blank lines and lines starting with "#" are no commands.
    static bool isCommandLine(const std::string& line);

    // Splits a line into a command; nullopt with `error` set for an empty line.
    static std::optional<AutomationCommand> parse(const std::string& line, std::string& error);
    // The front-most visible view showing exactly `text`, or null.
    static View* findViewShowingText(Window& window, const std::string& text);
    // The window commands act on: the key window, else the newest window.
    static Window* targetWindow();

private:
    struct Pending {
        std::string line;
        Reply reply;
    };
    void startNext();
    void execute(const std::string& line);
    void finish(Json reply);
    void fail(const std::string& error);
    void touchPath(Window& window, std::vector<Point> path, Seconds duration, Json reply);
    void waitIdle(Seconds timeout);
    static int pollIdle(void* self);
    void stopPolling();

    Hooks hooks_;
    Options options_;
    std::deque<Pending> queue_;
    bool running_ = false;
    bool dispatching_ = false;
    bool held_ = false;
    bool terminateRequested_ = false;
    std::string currentCommand_;
    std::vector<TimerRef> timers_;
    GSource* idlePoll_ = nullptr;
    double idleDeadline_ = 0;
    double idleStarted_ = 0;
    int touchId_ = 1000;
};

} // namespace tk::host
