// The newsreader binary as scripts run it: headless start-up screenshots,
// automation on standard input, and its answers to bad options.
#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the binary with `args`, feeding `input` on standard input.
Result runNewsreader(std::vector<std::string> args, const std::string& input = {})
{
    // The binary is looked up under the build directory, so these tests need a built tree, not an
    // installed one.
    std::string binary = test::binaryDir() + "/src/newsreader";
    std::vector<const char*> argv{binary.c_str()};
    for (const auto& a : args)
        argv.push_back(a.c_str());
    // g_subprocess_newv wants a null-terminated argv whose first entry is the program; the
    // pointers stay valid because binary and args outlive the call.
    argv.push_back(nullptr);
    GError* error = nullptr;
    std::unique_ptr<GSubprocess, decltype(&g_object_unref)> process(
        g_subprocess_newv(argv.data(),
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDERR_PIPE),
                          &error),
        g_object_unref);
    // status stays -1 when the process cannot be started or does not exit normally, for example
    // when it is force-killed below.
    Result result;
    if (!process) {
        ADD_FAILURE() << (error ? error->message : "cannot start newsreader");
        g_clear_error(&error);
        return result;
    }
    // Filled in by the completion callback; done tells the run loop below that both pipes have
    // been drained.
    struct Wait {
        bool done = false;
        char* out = nullptr;
        char* err = nullptr;
    } wait;
    // Writing the input and reading both pipes in one call keeps the child from blocking on a full
    // output pipe while the parent is still writing; with the empty default input, standard input
    // is simply closed at once.
    g_subprocess_communicate_utf8_async(
        process.get(), input.c_str(), nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* w = static_cast<Wait*>(data);
            g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &w->out, &w->err, nullptr);
            w->done = true;
        },
        &wait);
    // The main run loop is spun until the callback fires, for at most 60 seconds; on time-out the
    // child is killed and given 5 more seconds to close its pipes.
    if (!tk::RunLoop::main().runUntil([&] { return wait.done; }, 60)) {
        g_subprocess_force_exit(process.get());
        tk::RunLoop::main().runUntil([&] { return wait.done; }, 5);
        ADD_FAILURE() << "newsreader did not exit";
    }
    // Reaps the child so that its exit status can be read.
    g_subprocess_wait(process.get(), nullptr, nullptr);
    result.status = g_subprocess_get_if_exited(process.get()) ? g_subprocess_get_exit_status(process.get()) : -1;
    result.out = wait.out ? wait.out : "";
    result.err = wait.err ? wait.err : "";
    g_free(wait.out);
    g_free(wait.err);
    return result;
}

// Standard output holds one JSON reply per line; the replies keep their order, so tests can index
// them by the position of the command that produced them.
std::vector<tk::Json> replies(const std::string& out)
{
    std::vector<tk::Json> list;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        list.push_back(tk::Json::parse(line, nullptr, false));
    return list;
}

// Arguments shared by the tests: run headless, with the test data folder as the app's data and the
// settings file from the source tree.
std::vector<std::string> base()
{
    return {"--headless", "--data", test::dataFolder() + "/app", "--settings", test::sourceDir() + "/config/settings.json"};
}

} // namespace

TEST(NewsreaderHost, HeadlessScreenshotOnceTheAppHasSettled)
{
    std::string shot = test::dataFolder() + "/start.png";
    auto args = base();
    // A fixed 320x480 size at scale 1 makes the PNG's pixel size exactly checkable.
    for (const char* a : {"--size", "320x480", "--scale", "1", "--screenshot"})
        args.push_back(a);
    args.push_back(shot);
    Result r = runNewsreader(args);
    // On a nonzero exit, the child's standard error is printed to explain the failure.
    ASSERT_EQ(r.status, 0) << r.err;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> png(
        cairo_image_surface_create_from_png(shot.c_str()), cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png.get()), 320);
    EXPECT_EQ(cairo_image_surface_get_height(png.get()), 480);
    // The app drew something: not one colour all over.
    const unsigned char* data = cairo_image_surface_get_data(png.get());
    // Pixels are read row by row through the stride, since rows may be padded; each pixel is taken
    // as 4 bytes and compared with the first one.
    int stride = cairo_image_surface_get_stride(png.get());
    auto first = *reinterpret_cast<const std::uint32_t*>(data);
    bool varied = false;
    for (int y = 0; y < 480 && !varied; ++y)
        for (int x = 0; x < 320 && !varied; ++x)
            varied = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) != first;
    EXPECT_TRUE(varied);
}

TEST(NewsreaderHost, AutomationOnStandardInputThenEndOfInputTerminates)
{
    auto args = base();
    args.push_back("--automation");
    // Five input lines give four replies: the comment line gets none, and the unknown "bogus"
    // command answers ok false instead of ending the run. End of input then ends the process with
    // status 0.
    Result r = runNewsreader(args, "dump\n# a comment\nnetwork cellular\nwait-idle 5\nbogus\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto list = replies(r.out);
    ASSERT_EQ(list.size(), 4u) << r.out;
    EXPECT_EQ(list[0]["command"], "dump");
    EXPECT_EQ(list[0]["tree"]["class"], "Window");
    // Without --size, the window frame has the default 375x667 size.
    EXPECT_EQ(list[0]["tree"]["windowFrame"], tk::Json::array({0, 0, 375, 667}));
    EXPECT_EQ(list[1]["network"], "cellular");
    EXPECT_EQ(list[2]["ok"], true);
    EXPECT_EQ(list[3]["ok"], false);

    // "terminate" ends the run at once; later commands get no answer.
    r = runNewsreader(args, "terminate\ndump\n");
    EXPECT_EQ(r.status, 0);
    list = replies(r.out);
    ASSERT_EQ(list.size(), 1u) << r.out;
    EXPECT_EQ(list[0]["command"], "terminate");
}

TEST(NewsreaderHost, BadOptionsAndSettingsAreRefused)
{
    // A malformed option value exits with 2 and names the option together with the usage text; a
    // missing settings file exits with 1; --help exits with 0 and prints to standard output.
    Result r = runNewsreader({"--size", "big"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--size"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos);

    r = runNewsreader({"--headless", "--settings", test::dataFolder() + "/none.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read the settings file"), std::string::npos) << r.err;

    r = runNewsreader({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--automation-socket PATH"), std::string::npos);
}
