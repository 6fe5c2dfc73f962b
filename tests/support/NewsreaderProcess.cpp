/*
 * Runs the newsreader binary in automation mode as a child process, with stdin and stdout piped
 * and stderr sent to a log file. command writes one line and reads one JSON reply line; dump,
 * waitForTree and finish are built on it. finish and finishWithInput close stdin and wait, and
 * after that every call answers null or -1. The destructor calls finish if the process was started
 * and not yet waited for. mappedLibraries reads the child's /proc maps while it runs, and log
 * returns the stderr file.
 */
#include "support/NewsreaderProcess.h"

#include "foundation/RunLoop.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace test {

NewsreaderProcess::~NewsreaderProcess()
{
    if (process_ && !exited_)
        finish();
}

bool NewsreaderProcess::start(const std::vector<std::string>& args, const std::string& logFile, std::string& error)
{
    logFile_ = logFile;
    const std::string binary = binaryDir() + "/src/newsreader";
    // The argv pointers point into `binary` and `args`, which outlive the spawn; spawnv needs the
    // closing null.
    std::vector<const char*> argv{binary.c_str(), "--automation"};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);

    std::unique_ptr<GSubprocessLauncher, decltype(&g_object_unref)> launcher(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                                G_SUBPROCESS_FLAGS_STDOUT_PIPE)),
        &g_object_unref);
    g_subprocess_launcher_set_stderr_file_path(launcher.get(), logFile.c_str());
    GError* raw = nullptr;
    process_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &raw));
    if (!process_) {
        error = std::string("cannot start newsreader: ") + (raw ? raw->message : "unknown error");
        g_clear_error(&raw);
        return false;
    }
    // Replies are read from the child's stdout line by line, one line for each command.
    replies_.reset(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
    exited_ = false;
    return true;
}

tk::Json NewsreaderProcess::command(const std::string& line, double timeout)
{
    // A process never started or already waited for gives a null reply.
    if (!process_ || exited_)
        return nullptr;
    const std::string text = line + "\n";
    GOutputStream* in = g_subprocess_get_stdin_pipe(process_.get());
    // A failed write or flush, such as after the child has closed its stdin, also gives null.
    if (!g_output_stream_write_all(in, text.data(), text.size(), nullptr, nullptr, nullptr) ||
        !g_output_stream_flush(in, nullptr, nullptr))
        return nullptr;

    struct Read {
        bool done = false;
        char* line = nullptr;
    } read;
    std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable(g_cancellable_new(), &g_object_unref);
    g_data_input_stream_read_line_async(
        replies_.get(), G_PRIORITY_DEFAULT, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Read*>(data);
            r->line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
            r->done = true;
        },
        &read);
    // On time-out the read is cancelled, and the loop runs until the callback has written into
    // `read`.
    if (!tk::RunLoop::main().runUntil([&] { return read.done; }, timeout)) {
        // The callback writes into `read`: it must have run before we leave.
        g_cancellable_cancel(cancellable.get());
        tk::RunLoop::main().runUntil([&] { return read.done; }, 60);
    }
    // `line` is null on end of file, error or cancellation, and is freed with g_free otherwise.
    std::unique_ptr<char, decltype(&g_free)> owned(read.line, &g_free);
    if (!owned)
        return nullptr;
    return tk::Json::parse(owned.get(), nullptr, false);
}

tk::Json NewsreaderProcess::dump()
{
    tk::Json reply = command("dump");
    // Null when the reply is not an object or has no "tree", including when command itself failed.
    if (!reply.is_object() || !reply.contains("tree"))
        return nullptr;
    return reply["tree"];
}

tk::Json NewsreaderProcess::waitForTree(const std::function<bool(const tk::Json& tree)>& check, double timeout, bool& met)
{
    // The deadline is in microseconds on the monotonic clock.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout * 1e6);
    tk::Json tree;
    met = false;
    while (true) {
        const double left = static_cast<double>(deadline - g_get_monotonic_time()) / 1e6;
        if (left <= 0)
            return tree;
        // A busy app is given the time left; idle or not, the tree decides.
        command("wait-idle " + std::to_string(std::max(0.1, left)), left + 10);
        tree = dump();
        // `met` stays false when the app no longer answers.
        if (tree.is_null())
            return tree; // the app has gone
        if (check(tree)) {
            met = true;
            return tree;
        }
        command("sleep 0.1");
    }
}

int NewsreaderProcess::finish()
{
    if (!process_ || exited_)
        return -1;
    // The reply to terminate is ignored; closeInputAndWait then waits for the exit or forces it.
    command("terminate", 10);
    return closeInputAndWait();
}

int NewsreaderProcess::finishWithInput(const std::string& lines)
{
    if (!process_ || exited_)
        return -1;
    GOutputStream* in = g_subprocess_get_stdin_pipe(process_.get());
    // The lines are written whole and stdin is then closed, so the app reads them before end of
    // input; the write result is ignored.
    g_output_stream_write_all(in, lines.data(), lines.size(), nullptr, nullptr, nullptr);
    return closeInputAndWait();
}

int NewsreaderProcess::closeInputAndWait()
{
    GOutputStream* in = g_subprocess_get_stdin_pipe(process_.get());
    g_output_stream_close(in, nullptr, nullptr);
    bool done = false;
    g_subprocess_wait_async(
        process_.get(), nullptr, [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &done);
    bool killed = false;
    // Waits 30 seconds for a normal exit, then forces one and waits up to 10 more.
    if (!tk::RunLoop::main().runUntil([&] { return done; }, 30)) {
        killed = true;
        g_subprocess_force_exit(process_.get());
        tk::RunLoop::main().runUntil([&] { return done; }, 10);
    }
    // Set even when the forced exit was not confirmed, so later calls return -1 or null.
    exited_ = true;
    // -1 for a forced kill or a death by signal; otherwise the exit status.
    if (killed || !g_subprocess_get_if_exited(process_.get()))
        return -1;
    return g_subprocess_get_exit_status(process_.get());
}

std::vector<std::string> NewsreaderProcess::mappedLibraries() const
{
    std::vector<std::string> names;
    // The identifier is the child's pid as text; no names once it has exited.
    const char* id = process_ && !exited_ ? g_subprocess_get_identifier(process_.get()) : nullptr;
    if (!id)
        return names;
    gchar* contents = nullptr;
    if (!g_file_get_contents((std::string("/proc/") + id + "/maps").c_str(), &contents, nullptr, nullptr))
        return names;
    std::istringstream lines(contents);
    g_free(contents);
    std::string line;
    while (std::getline(lines, line)) {
        // Keeps the text after the last slash when ".so" follows it: "/usr/lib/libfoo.so.1" gives
        // "libfoo.so.1". A library mapped several times is listed once, in first-seen order.
        std::size_t slash = line.rfind('/');
        if (slash == std::string::npos || line.find(".so", slash) == std::string::npos)
            continue;
        std::string name = line.substr(slash + 1);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

std::string NewsreaderProcess::log() const
{
    // Reads the whole stderr log; a missing file gives an empty string.
    std::ifstream in(logFile_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace test
