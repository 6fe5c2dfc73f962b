/*
 * Runs text commands one at a time from a queue: each line is parsed into a name, whitespace-split
 * args and the trimmed rest, then executed against the target window, the first responder, the
 * network override or the host's hooks. Every command ends by calling finish or fail, which adds
 * "command" and "ok" to the reply, pops the queue and starts the next line. Commands that take
 * time (touches, sleep, screenshot, wait-idle) end later from run-loop timers or a GLib source,
 * which check a WeakRef before touching the object. setHeld pauses dispatch, and terminate holds
 * it for good.
 */
#include "host/Automation.h"

#include "foundation/Reachability.h"
#include "host/Idle.h"
#include "host/Renderer.h"
#include "host/Screenshot.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/TextInput.h"
#include "ui/ViewDump.h"
#include "ui/Window.h"

#include <glib.h>

#include <charconv>
#include <cmath>

namespace tk::host {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The whole string must be a finite number in from_chars syntax: "1e3" and "-2.5" parse, while
// "+1", " 1", "inf" and "nan" give nullopt.
std::optional<double> number(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The free text of a command: the rest of the line, or a JSON string literal.
std::optional<std::string> textArgument(const std::string& rest, std::string& error)
{
    if (rest.empty()) {
        error = "missing text";
        return std::nullopt;
    }
    // Unquoted text is taken as it stands, inner spaces included: "tap-text Sign in" looks for
    // "Sign in". Quotes are needed only for text that starts with a quote or needs escapes.
    if (rest.front() != '"')
        return rest;
    const std::optional<Json> parsed = parseJsonValue(rest);
    if (!parsed || !parsed->is_string()) {
        error = "text in quotes must be one JSON string";
        return std::nullopt;
    }
    return parsed->get<std::string>();
}

// The text a view shows, for tap-text. A button's title shows through its
// (internal) title label, which is found as a label.
const std::string* shownText(const View& view)
{
    if (const auto* label = dynamic_cast<const Label*>(&view))
        return &label->text();
    // A secure text field is never matched by its contents.
    if (const auto* field = dynamic_cast<const TextField*>(&view); field && !field->isSecureTextEntry())
        return &field->text();
    return nullptr;
}

void collect(View& view, const std::string& text, View*& found)
{
    // A hidden view hides its whole subtree, so the walk skips its subviews too.
    if (view.isHidden())
        return;
    // A match with an empty visible rect (clipped away or off the window) is ignored. The walk is
    // preorder and overwrites found, so the last match in painting order wins.
    if (const std::string* shown = shownText(view); shown && *shown == text &&
                                                     !Renderer::visibleRectInWindow(view).isEmpty())
        found = &view; // later in painting order lies in front
    for (const auto& sub : view.subviews())
        collect(*sub, text, found);
}

Json viewJson(const View& view)
{
    // The frame is reported in window coordinates as [x, y, width, height].
    Rect f = view.frameInWindow();
    return {{"class", view.className()}, {"windowFrame", Json::array({f.x(), f.y(), f.width(), f.height()})}};
}

// The view a control's internal part belongs to.
const View& owner(const View& view)
{
    const View* v = &view;
    // The walk stops at a view with no superview even if that view is internal.
    while (v->isInternal() && v->superview())
        v = v->superview();
    return *v;
}

} // namespace

Automation::Automation()
    : Automation(Hooks{}, Options{})
{
}

Automation::Automation(Hooks hooks, Options options)
    : hooks_(std::move(hooks))
    , options_(options)
{
}

Automation::~Automation()
{
    // The poll source holds a raw this, so it must go before the object does. Invalidating the
    // timers stops touch and sleep callbacks as well.
    stopPolling();
    for (auto& t : timers_)
        t->invalidate();
}

// Blank lines and lines whose first non-space character is '#' are not commands.
bool Automation::isCommandLine(const std::string& line)
{
    for (char c : line) {
        if (isSpace(c))
            continue;
        return c != '#';
    }
    return false;
}

// Example: "  drag 1 2  3 4 " gives name "drag", rest "1 2  3 4" (trimmed at both ends, inner
// spacing kept) and args ["1", "2", "3", "4"].
std::optional<AutomationCommand> Automation::parse(const std::string& line, std::string& error)
{
    AutomationCommand command;
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < line.size() && isSpace(line[i]))
            ++i;
    };
    skipSpace();
    std::size_t start = i;
    while (i < line.size() && !isSpace(line[i]))
        ++i;
    command.name = line.substr(start, i - start);
    if (command.name.empty()) {
        error = "empty command";
        return std::nullopt;
    }
    skipSpace();
    std::size_t end = line.size();
    while (end > i && isSpace(line[end - 1]))
        --end;
    command.rest = line.substr(i, end - i);
    while (i < end) {
        std::size_t s = i;
        while (i < end && !isSpace(line[i]))
            ++i;
        command.args.push_back(line.substr(s, i - s));
        skipSpace();
    }
    return command;
}

Window* Automation::targetWindow()
{
    // The key window is preferred; otherwise the last entry of allWindows() is used.
    if (Window* key = Window::keyWindow())
        return key;
    auto all = Window::allWindows();
    return all.empty() ? nullptr : all.back();
}

View* Automation::findViewShowingText(Window& window, const std::string& text)
{
    // Layout runs first so the frames and visible rects used for matching are current.
    window.layoutIfNeeded();
    View* found = nullptr;
    collect(window, text, found);
    return found;
}

void Automation::submit(const std::string& line, Reply reply)
{
    queue_.push_back({line, std::move(reply)});
    startNext();
}

void Automation::setHeld(bool held)
{
    held_ = held;
    if (!held_)
        startNext();
}

void Automation::startNext()
{
    // dispatching_ stops re-entry: a command that finishes synchronously calls finish, then
    // startNext, which returns here at once, and this loop picks up the next line instead of
    // recursing. The loop ends when a command is still running asynchronously, when dispatch is
    // held, or when the queue is empty.
    if (running_ || dispatching_ || held_)
        return;
    dispatching_ = true;
    while (!running_ && !held_ && !queue_.empty()) {
        running_ = true;
        // The line is copied because finish pops the queue front while execute is still using it.
        std::string line = queue_.front().line;
        execute(line);
    }
    dispatching_ = false;
}

void Automation::finish(Json reply)
{
    // A call made when nothing is running is ignored, so a second finish for the same command
    // sends no second reply.
    if (!running_ || queue_.empty())
        return;
    // currentCommand_ is empty when the line failed to parse.
    reply["command"] = currentCommand_;
    if (!reply.contains("ok"))
        reply["ok"] = true;
    // The entry is popped and running_ cleared before the reply is called, so the reply callback
    // may submit further lines.
    Pending done = std::move(queue_.front());
    queue_.pop_front();
    running_ = false;
    if (done.reply)
        done.reply(reply);
    startNext();
}

void Automation::fail(const std::string& error)
{
    finish({{"ok", false}, {"error", error}});
}

void Automation::execute(const std::string& line)
{
    std::string error;
    auto parsed = parse(line, error);
    currentCommand_ = parsed ? parsed->name : std::string();
    if (!parsed) {
        fail(error);
        return;
    }
    const AutomationCommand& cmd = *parsed;
    const std::string& name = cmd.name;
    // Both the count and every argument are checked, and error is set for the caller's fail.
    // Example: numbers(4, 5) on three args gives "expects 4 to 5 numbers".
    auto numbers = [&](std::size_t min, std::size_t max) -> std::optional<std::vector<double>> {
        if (cmd.args.size() < min || cmd.args.size() > max) {
            error = min == max ? "expects " + std::to_string(min) + " numbers"
                               : "expects " + std::to_string(min) + " to " + std::to_string(max) + " numbers";
            return std::nullopt;
        }
        std::vector<double> values;
        for (const auto& a : cmd.args) {
            auto v = number(a);
            if (!v) {
                error = "not a number: " + a;
                return std::nullopt;
            }
            values.push_back(*v);
        }
        return values;
    };
    auto window = [&]() -> Window* {
        Window* w = targetWindow();
        if (!w)
            error = "no window";
        return w;
    };
    // A missing hook fails the command. A present hook runs synchronously and the command finishes
    // with an empty reply.
    auto hook = [&](const std::function<void()>& h) {
        if (!h) {
            fail(name + " is not available");
            return;
        }
        h();
        finish({});
    };

    if (name == "tap") {
        auto v = numbers(2, 2);
        // The window is looked up only once the numbers parsed, so error holds whichever check
        // failed first.
        Window* w = v ? window() : nullptr;
        if (!w)
            return fail(error);
        Point at{(*v)[0], (*v)[1]};
        touchPath(*w, {at, at}, options_.tapDuration, {{"at", Json::array({at.x, at.y})}});
    } else if (name == "tap-text") {
        auto text = textArgument(cmd.rest, error);
        Window* w = text ? window() : nullptr;
        if (!w)
            return fail(error);
        View* view = findViewShowingText(*w, *text);
        if (!view)
            return fail("no visible view shows \"" + *text + "\"");
        Point at = Renderer::visibleRectInWindow(*view).mid();
        touchPath(*w, {at, at}, options_.tapDuration,
                  {{"at", Json::array({at.x, at.y})}, {"view", viewJson(owner(*view))}});
    } else if (name == "drag") {
        auto v = numbers(4, 5);
        Window* w = v ? window() : nullptr;
        if (!w)
            return fail(error);
        Seconds duration = v->size() == 5 ? (*v)[4] : options_.defaultDragDuration;
        if (duration < 0)
            return fail("a drag cannot take negative time");
        Point from{(*v)[0], (*v)[1]}, to{(*v)[2], (*v)[3]};
        // Moves are spaced at 60 per second, rounded up, with at least one. Example: 0.5 s gives
        // 30 steps and a 31-point path; 0 s gives one step with every timer at 0.
        int steps = std::max(1, static_cast<int>(std::ceil(duration * 60)));
        std::vector<Point> path{from};
        for (int i = 1; i <= steps; ++i)
            path.push_back(from + (to - from) * (static_cast<double>(i) / steps));
        touchPath(*w, std::move(path), duration, {});
    } else if (name == "type") {
        auto text = textArgument(cmd.rest, error);
        if (!text)
            return fail(error);
        auto* input = dynamic_cast<TextInput*>(View::firstResponder());
        if (!input || !input->acceptsText())
            return fail("no text input has the keyboard");
        // One whole character at a time, as keys arrive.
        const std::string keys = validText(*text);
        std::size_t i = 0;
        while (i < keys.size()) {
            const std::size_t end = characterEnd(keys, i);
            input->insertText(keys.substr(i, end - i));
            i = end;
            // The first responder is fetched again after each insertion because inserting may move
            // the keyboard elsewhere. The failure message counts bytes, not characters.
            input = dynamic_cast<TextInput*>(View::firstResponder());
            if (!input && i < keys.size())
                return fail("the text input gave up the keyboard after " + std::to_string(i) + " bytes");
        }
        finish({});
    } else if (name == "wait-idle") {
        auto v = numbers(0, 1);
        if (!v)
            return fail(error);
        Seconds timeout = v->empty() ? options_.defaultIdleTimeout : (*v)[0];
        // A negative timeout is clamped to 0, so idleness is checked just once.
        waitIdle(std::max(0.0, timeout));
    } else if (name == "dump") {
        if (!cmd.args.empty())
            return fail("dump takes no arguments");
        Window* w = window();
        if (!w)
            return fail(error);
        w->layoutIfNeeded();
        ViewDump::Options o;
        o.coordinates = ViewDump::Coordinates::Window;
        finish({{"tree", ViewDump::json(*w, o)}});
    } else if (name == "screenshot") {
        if (cmd.rest.empty())
            return fail("missing file name");
        Window* w = window();
        if (!w)
            return fail(error);
        w->layoutIfNeeded();
        WeakRef<Automation> self(this);
        // The picture arrives later. The callback holds only a weak reference and the path by
        // value, and a null picture means the window went away first.
        Screenshot::capture(*w, options_.screenshotScale, [self, path = cmd.rest](CairoSurfacePtr picture) {
            Automation* a = self.get();
            if (!a)
                return;
            std::string error;
            if (!picture)
                return a->fail("the window went away before its picture was ready");
            if (!Screenshot::writePng(picture.get(), path, &error))
                return a->fail(error);
            a->finish({{"path", path},
                       {"width", cairo_image_surface_get_width(picture.get())},
                       {"height", cairo_image_surface_get_height(picture.get())}});
        });
    } else if (name == "network") {
        if (cmd.args.size() != 1)
            return fail("expects off, wifi or cellular");
        const std::string& mode = cmd.args[0];
        if (mode == "off")
            Reachability::setOverride(NetworkStatus::NotReachable);
        else if (mode == "wifi")
            Reachability::setOverride(NetworkStatus::ReachableViaWiFi);
        else if (mode == "cellular")
            Reachability::setOverride(NetworkStatus::ReachableViaWWAN);
        else
            return fail("expects off, wifi or cellular, not " + mode);
        finish({{"network", mode}});
    } else if (name == "background") {
        hook(hooks_.background);
    } else if (name == "foreground") {
        hook(hooks_.foreground);
    } else if (name == "expire-background") {
        hook(hooks_.expireBackground);
    } else if (name == "terminate") {
        // Without a terminate hook the main run loop quits. The reply is sent before the posted
        // terminate runs, and held_ keeps every queued line waiting from then on.
        auto terminate = hooks_.terminate ? hooks_.terminate : [] { RunLoop::main().quit(); };
        held_ = true; // nothing after it runs
        terminateRequested_ = true;
        finish({});
        RunLoop::main().post(terminate);
    } else if (name == "push") {
        if (!hooks_.push)
            return fail("push is not available");
        if (cmd.rest.empty())
            return fail("missing payload");
        const std::optional<Json> payload = parseJson(cmd.rest);
        if (!payload || !payload->is_object())
            return fail("the payload must be a JSON object");
        hooks_.push(*payload);
        finish({});
    } else if (name == "sleep") {
        auto v = numbers(1, 1);
        if (!v)
            return fail(error);
        if ((*v)[0] < 0)
            return fail("cannot sleep negative time");
        WeakRef<Automation> self(this);
        // The timer is kept in timers_ so the destructor can invalidate it.
        timers_.push_back(RunLoop::main().after((*v)[0], [self] {
            if (auto* a = self.get())
                a->finish({});
        }));
    } else {
        fail("unknown command " + name);
    }
}

void Automation::touchPath(Window& window, std::vector<Point> path, Seconds duration, Json reply)
{
    // Timers that are no longer valid are dropped here, so the list does not grow over many
    // touches.
    std::erase_if(timers_, [](const TimerRef& t) { return !t->isValid(); });
    int id = ++touchId_;
    // Began is sent at once. A miss replies with a null "hit" and schedules nothing, so no Moved
    // or Ended follows.
    View* hit = window.sendTouch(TouchPhase::Began, path.front(), id);
    if (!hit) {
        reply["hit"] = nullptr;
        finish(std::move(reply));
        return;
    }
    reply["hit"] = viewJson(owner(*hit));
    WeakRef<Automation> self(this);
    WeakRef<Window> target(&window);
    const std::size_t moves = path.size() - 1;
    for (std::size_t i = 1; i <= moves; ++i) {
        bool last = i == moves;
        // Move i fires at duration × i / moves. Example: a tap's two-point path has one move, so
        // the lift comes at tapDuration.
        Seconds at = duration * static_cast<double>(i) / static_cast<double>(moves);
        Point p = path[i];
        // A tap's path is two equal points, so it lifts without a Moved. A one-step drag whose
        // ends are equal behaves the same way.
        bool isMove = !(path.size() == 2 && p == path.front()); // a tap lifts without moving
        // Each timer captures the reply by value, but only the last timer sends it.
        timers_.push_back(RunLoop::main().after(at, [self, target, p, id, last, isMove, reply] {
            Automation* a = self.get();
            Window* w = target.get();
            if (!a)
                return;
            if (!w) {
                // Only the last timer reports the lost window, so the command fails once.
                if (last)
                    a->fail("the window went away during the touch");
                return;
            }
            if (isMove)
                w->sendTouch(TouchPhase::Moved, p, id);
            if (last) {
                w->sendTouch(TouchPhase::Ended, p, id);
                a->finish(reply);
            }
        }));
    }
}

void Automation::waitIdle(Seconds timeout)
{
    // g_get_monotonic_time gives microseconds, so this is seconds on a steady clock.
    idleStarted_ = static_cast<double>(g_get_monotonic_time()) / 1e6;
    idleDeadline_ = idleStarted_ + timeout;
    // If the app is already idle or the timeout is 0, the first check finishes the command and no
    // source is made.
    if (pollIdle(this) == G_SOURCE_REMOVE)
        return;
    // After that, idleness is polled every 20 ms on the main run loop's context.
    idlePoll_ = g_timeout_source_new(20);
    g_source_set_callback(idlePoll_, &Automation::pollIdle, this, nullptr);
    g_source_attach(idlePoll_, RunLoop::main().context());
}

int Automation::pollIdle(void* data)
{
    auto* self = static_cast<Automation*>(data);
    double now = static_cast<double>(g_get_monotonic_time()) / 1e6;
    auto reasons = Idle::busyReasons();
    if (reasons.empty() || now >= self->idleDeadline_) {
        self->stopPolling();
        // The wait is rounded to milliseconds, for example 0.12345 s becomes 0.123.
        double waited = std::round((now - self->idleStarted_) * 1000) / 1000;
        if (reasons.empty())
            self->finish({{"waited", waited}});
        else
            self->finish({{"ok", false}, {"error", "still busy after " + formatNumber(waited) + " s"}, {"busy", reasons}});
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void Automation::stopPolling()
{
    // The source holds two references, one from g_timeout_source_new and one from being attached.
    // Destroying it detaches it, unref drops the first, and the null check makes a second call
    // harmless.
    if (idlePoll_) {
        g_source_destroy(idlePoll_);
        g_source_unref(idlePoll_);
        idlePoll_ = nullptr;
    }
}

} // namespace tk::host
