/*
 * Exercises the image loader end to end against a local HTTP server. A view gets a placeholder at
 * once, then the decoded picture named after its URL, while the raw bytes are written to an
 * MD5-named file in the disk cache. Each request is answered by TestHttpServer with a picture
 * drawn here with cairo or built by the support helpers, and the tests watch progress by spinning
 * the main run loop until a view's image name or loading flag changes. Disk checks go through
 * dispatchDiskSync, so they run after the loader's queued writes. Separate tests pin down the
 * decoder's thread and ordering rules and the disk queue's task order.
 */
#include "platform/ImageLoader.h"

#include "foundation/Hash.h"
#include "foundation/Paths.h"
#include "foundation/RunLoop.h"
#include "support/PictureBytes.h"
#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "ui/ImageView.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;
using test::TestHttpServer;

// Draws a width×height ARGB surface filled with one colour and returns its PNG encoding. Tests
// call it twice with the same size and compare the bytes, so they rely on the encoding coming out
// identical each time.
std::string pngBytes(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.2, 0.5, 0.7);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string bytes;
    // The write callback gets the string through the closure pointer and appends each chunk;
    // returning success lets cairo go on to the end of the stream.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened gives an empty string rather
    // than an error, which the tests then see as a mismatch.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a server answer with the given body and content type, sent after delay seconds; the
// defaults give an immediate PNG.
TestHttpServer::Answer picture(std::string bytes, const std::string& type = "image/png", tk::Seconds delay = 0)
{
    TestHttpServer::Answer answer;
    answer.body = std::move(bytes);
    answer.contentType = type;
    answer.delay = delay;
    return answer;
}

std::string imageName(const tk::ImageView& view)
{
    return view.image() ? view.image()->name() : std::string("<none>");
}

// A port on which nothing listens.
int closedPort()
{
    GSocketListener* listener = g_socket_listener_new();
    // Lets the system pick a free port, then closes the listener so connections to that port are
    // refused; GLib returns 0 here if binding fails.
    guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
    g_socket_listener_close(listener);
    g_object_unref(listener);
    return port;
}

class ImageLoaderTest : public ::testing::Test {
protected:
    // Spins the main run loop until the view's image is named name, and returns false once timeout
    // seconds pass without that.
    bool waitForImage(const tk::ImageView& view, const std::string& name, tk::Seconds timeout = 5)
    {
        return tk::RunLoop::main().runUntil([&] { return imageName(view) == name; }, timeout);
    }
    bool waitUntilDone(const tk::ImageView& view, tk::Seconds timeout = 5)
    {
        // Used where the image never changes, such as failures: it waits for the loader to stop
        // tracking the view instead.
        return tk::RunLoop::main().runUntil([&] { return !loader.isLoading(view); }, timeout);
    }
    std::size_t filesInCache() const
    {
        std::error_code ec;
        std::size_t count = 0;
        for (auto it = fs::recursive_directory_iterator(loader.diskCachePath(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            ++count;
        return count;
    }

    TestHttpServer server;
    // A reference to the shared loader, so the fixture does not reset whatever state it keeps
    // between tests.
    ImageLoader& loader = ImageLoader::shared();
    // An 80×60 view for tests that need only one target; other tests make their own views so each
    // load has its own waiter.
    std::shared_ptr<tk::ImageView> view = std::make_shared<tk::ImageView>(tk::Rect{0, 0, 80, 60});
};

TEST_F(ImageLoaderTest, ShowsThePlaceholderThenThePictureAndKeepsItOnDisk)
{
    const std::string url = server.url("/covers/a.png");
    server.on("/covers/a.png", picture(pngBytes(30, 20)));

    // The placeholder is set inside the call, and the load is tracked at once, before any turn of
    // the run loop.
    loader.setImageWithURL(*view, url, "rollpic_default");
    EXPECT_EQ(imageName(*view), "rollpic_default");
    EXPECT_TRUE(loader.isLoading(*view));

    // Loaded images are named after their URL, which is how waitForImage tells the downloaded
    // picture from the placeholder.
    ASSERT_TRUE(waitForImage(*view, url));
    EXPECT_EQ(view->image()->size(), (tk::Size{30, 20}));
    EXPECT_FALSE(loader.isLoading(*view));
    EXPECT_EQ(server.requests().size(), 1u);

    EXPECT_EQ(loader.diskCachePath(), tk::Paths::caches() + "/ImageCache");
    // The cache file is named by the MD5 hex of the full URL and sits directly under the cache
    // folder.
    const std::string file = loader.diskCachePath() + "/" + tk::md5Hex(url);
    EXPECT_EQ(loader.cachePathForURL(url), file);
    bool written = false;
    // Runs on the disk queue after any queued write, so the check sees the file the load
    // scheduled; checking from here directly could race the write.
    loader.dispatchDiskSync([&] { written = fs::exists(file); });
    EXPECT_TRUE(written);
    // The file holds the downloaded bytes as sent, not a re-encoding; it is compared against a
    // fresh encoding of the same 30×20 picture.
    EXPECT_EQ(fileBytes(file), pngBytes(30, 20));
}

TEST_F(ImageLoaderTest, DecodesPngJpegAndGif)
{
    struct Case {
        std::string path;
        std::string bytes;
        std::string type;
        tk::Size size;
        bool animated;
    };
    const std::string gif = fileBytes(test::sourceDir() + "/resources/loadImg1.gif");
    // The GIF's size is read through GdkPixbuf rather than written down, so the case does not
    // depend on the resource's dimensions.
    auto gifPixbuf = gdk_pixbuf_animation_new_from_file((test::sourceDir() + "/resources/loadImg1.gif").c_str(), nullptr);
    ASSERT_NE(gifPixbuf, nullptr);
    const tk::Size gifSize{static_cast<double>(gdk_pixbuf_animation_get_width(gifPixbuf)),
                           static_cast<double>(gdk_pixbuf_animation_get_height(gifPixbuf))};
    g_object_unref(gifPixbuf);

    const Case cases[] = {
        {"/p.png", pngBytes(12, 7), "image/png", {12, 7}, false},
        {"/p.jpg", test::jpegBytes(16, 9), "image/jpeg", {16, 9}, false},
        {"/p.gif", gif, "image/gif", gifSize, true},
    };
    // Each case uses a fresh view, so one case's image cannot satisfy the next case's wait. Only
    // the GIF is expected to be animated and to start animating in the view.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.on(c.path, picture(c.bytes, c.type));
        auto target = std::make_shared<tk::ImageView>();
        loader.setImageWithURL(*target, server.url(c.path), "rollpic_default");
        ASSERT_TRUE(waitForImage(*target, server.url(c.path)));
        EXPECT_EQ(target->image()->size(), c.size);
        EXPECT_EQ(target->image()->isAnimated(), c.animated);
        EXPECT_EQ(target->isAnimating(), c.animated);
    }
}

TEST_F(ImageLoaderTest, ANewerLoadSupersedesTheOlderOne)
{
    // The slow answer is held 0.4 seconds, so the fast load completes while the slow one is still
    // in flight.
    server.on("/slow.png", picture(pngBytes(10, 10), "image/png", 0.4));
    server.on("/fast.png", picture(pngBytes(20, 20)));
    const std::string slow = server.url("/slow.png");
    const std::string fast = server.url("/fast.png");

    // A reused cell: first the slow cover, then the fast one.
    loader.setImageWithURL(*view, slow, "rollpic_default");
    loader.setImageWithURL(*view, fast, "rollpic_default");
    // Switching URLs keeps the placeholder rather than any partly loaded state.
    EXPECT_EQ(imageName(*view), "rollpic_default");

    // Another cell waits for the slow cover too; a third is switched to a
    // null cover while it waits; a fourth goes away.
    auto other = std::make_shared<tk::ImageView>();
    loader.setImageWithURL(*other, slow, "rollpic_default");
    auto nulled = std::make_shared<tk::ImageView>();
    loader.setImageWithURL(*nulled, slow, "rollpic_default");
    loader.setImageWithURL(*nulled, tk::Json(nullptr), "rollpic_default");
    auto gone = std::make_shared<tk::ImageView>();
    loader.setImageWithURL(*gone, slow, "rollpic_default");
    // Dropping a view while its load is in flight must leave the shared fetch running for the
    // other waiters.
    gone.reset();

    ASSERT_TRUE(waitForImage(*view, fast));
    // Waiting for the slow picture on other means the slow answer has arrived. The next checks
    // then show it replaced neither fast on view nor the placeholder on nulled.
    ASSERT_TRUE(waitForImage(*other, slow));
    EXPECT_EQ(imageName(*view), fast);
    EXPECT_EQ(imageName(*nulled), "rollpic_default");
    // The older answer still fills the cache, fetched once for every waiter.
    EXPECT_NE(loader.imageFromMemoryCache(slow), nullptr);
    // Four views asked for the slow URL, yet only one request was made: loads for one URL share a
    // single fetch.
    EXPECT_EQ(server.requestsTo("/slow.png").size(), 1u);
    EXPECT_EQ(server.requestsTo("/fast.png").size(), 1u);
}

TEST_F(ImageLoaderTest, ServesRepeatsFromMemoryThenFromDiskWithoutARequest)
{
    const std::string url = server.url("/c.png");
    server.on("/c.png", picture(pngBytes(8, 8)));
    loader.setImageWithURL(*view, url, "rollpic_default");
    ASSERT_TRUE(waitForImage(*view, url));
    ASSERT_EQ(server.requests().size(), 1u);

    // Memory: set inside the call.
    auto second = std::make_shared<tk::ImageView>();
    // A memory hit: the picture is set inside the call and nothing is tracked as loading.
    loader.setImageWithURL(*second, url, "rollpic_default");
    EXPECT_EQ(imageName(*second), url);
    EXPECT_FALSE(loader.isLoading(*second));

    // Disk: the placeholder first, the picture from the file on a later turn.
    loader.clearMemory();
    EXPECT_EQ(loader.imageFromMemoryCache(url), nullptr);
    auto third = std::make_shared<tk::ImageView>();
    loader.setImageWithURL(*third, url, "rollpic_default");
    // A disk hit still shows the placeholder first. The file is read and decoded after the call
    // returns, and the picture goes back into memory.
    EXPECT_EQ(imageName(*third), "rollpic_default");
    ASSERT_TRUE(waitForImage(*third, url));
    EXPECT_EQ(third->image()->size(), (tk::Size{8, 8}));
    EXPECT_NE(loader.imageFromMemoryCache(url), nullptr);

    // Letting every queued task finish shows that the disk path made no late request.
    tk::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server.requests().size(), 1u);
}

// Not a picture, or one an earlier version kept though it is over the budget
// (it crashed the app, or took gigabytes, at every launch).
TEST_F(ImageLoaderTest, ACacheFileThatDoesNotDecodeIsFetchedAgain)
{
    // One entry per rejected kind: text, a very wide PNG, a huge-canvas GIF and a nested SVG. Each
    // is written under the URL's cache name before the load starts.
    const std::string kept[] = {"not a picture", test::greyPng(32768, 1), test::dotsGif(65535, 65535, 1),
                                test::nestedUseSvg(10)};
    // The folder may not exist yet, and the ofstream below cannot create it.
    ASSERT_TRUE(tk::makeFolders(loader.diskCachePath()));
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        SCOPED_TRACE(i);
        const std::string path = "/d" + std::to_string(i) + ".png";
        const std::string url = server.url(path);
        server.on(path, picture(pngBytes(5, 5)));
        // cachePathForURL gives the same name the loader will look up, so the load meets the
        // planted file first.
        std::ofstream(loader.cachePathForURL(url), std::ios::binary) << kept[i];

        auto target = std::make_shared<tk::ImageView>();
        loader.setImageWithURL(*target, url, "rollpic_default");
        ASSERT_TRUE(waitForImage(*target, url));
        // A file that fails to decode counts as a miss. The URL is fetched once, and the file is
        // replaced with the fresh bytes, which are read on the disk queue after the write.
        EXPECT_EQ(server.requestsTo(path).size(), 1u);
        std::string bytes;
        loader.dispatchDiskSync([&] { bytes = fileBytes(loader.cachePathForURL(url)); });
        EXPECT_EQ(bytes, pngBytes(5, 5));
    }
}

// Covers and banners that are small on the wire and huge decoded: each shows
// the placeholder, as a failed download does, and nothing is kept, so the
// next launch does not pay for it again.
TEST_F(ImageLoaderTest, PicturesOverTheBudgetKeepThePlaceholderAndAreNotCached)
{
    struct Case {
        const char* path;
        std::string bytes;
        const char* type;
    };
    // The 32768×1 PNG and the 40000×1 GIF are refused, while the 2048×2048 PNG in the next test is
    // accepted. So the limit is not pixel count alone: 32768 pixels are far fewer than 4,194,304.
    const Case cases[] = {
        {"/wide.png", test::greyPng(32768, 1), "image/png"},
        {"/wide.gif", test::dotsGif(40000, 1, 1), "image/gif"},
        {"/big.png", test::greyPng(20000, 20000), "image/png"},
        {"/frames.gif", test::dotsGif(2000, 2000, 200), "image/gif"},
        {"/screen.gif", test::dotsGif(65535, 65535, 1), "image/gif"},
        {"/huge.svg", test::sizedSvg("1e30", "1e30"), "image/svg+xml"},
        {"/nested.svg", test::nestedUseSvg(10), "image/svg+xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.on(c.path, picture(c.bytes, c.type));
        const std::string url = server.url(c.path);
        auto target = std::make_shared<tk::ImageView>(tk::Rect{0, 0, 80, 60});
        loader.setImageWithURL(*target, url, "rollpic_default");
        // Waits for the loader to give up rather than for an image, with room for slow decodes of
        // the large inputs.
        ASSERT_TRUE(waitUntilDone(*target, 20));
        // Each picture is still downloaded exactly once; the refusal comes after the fetch.
        EXPECT_EQ(server.requestsTo(c.path).size(), 1u);
        EXPECT_EQ(imageName(*target), "rollpic_default");
        EXPECT_EQ(loader.imageFromMemoryCache(url), nullptr);
    }
    // Starts at 1, so the check fails unless the disk task actually ran and counted.
    std::size_t files = 1;
    loader.dispatchDiskSync([&] { files = filesInCache(); });
    EXPECT_EQ(files, 0u);
}

TEST_F(ImageLoaderTest, APictureAtTheBudgetIsShownAndCached)
{
    // 2048×2048 is the size this test treats as at the budget. It must be shown, kept in memory
    // and written to disk byte for byte.
    const std::string bytes = test::greyPng(2048, 2048);
    server.on("/banner.png", picture(bytes));
    const std::string url = server.url("/banner.png");
    loader.setImageWithURL(*view, url, "rollpic_default");
    ASSERT_TRUE(waitForImage(*view, url, 20));
    EXPECT_EQ(view->image()->size(), (tk::Size{2048, 2048}));
    // Pointer equality: the view and the memory cache hold one and the same image.
    EXPECT_EQ(loader.imageFromMemoryCache(url), view->image());
    std::string kept;
    loader.dispatchDiskSync([&] { kept = fileBytes(loader.cachePathForURL(url)); });
    EXPECT_EQ(kept, bytes);
}

TEST_F(ImageLoaderTest, ClearDiskEmptiesTheFolderAndClearMemoryTheMemory)
{
    for (const char* path : {"/e1.png", "/e2.png"}) {
        server.on(path, picture(pngBytes(4, 4)));
        auto target = std::make_shared<tk::ImageView>();
        loader.setImageWithURL(*target, server.url(path));
        ASSERT_TRUE(waitForImage(*target, server.url(path)));
    }
    // A subfolder with a file of its own, so the clear must also remove nested entries, since
    // filesInCache counts folders too.
    ASSERT_TRUE(tk::makeFolders(loader.diskCachePath() + "/sub"));
    std::ofstream(loader.diskCachePath() + "/sub/f", std::ios::binary) << "x";

    // The writes are still queued: clearDisk finishes them first, then clears.
    loader.clearDisk();
    // The cache folder itself survives; only its contents go.
    EXPECT_TRUE(fs::is_directory(loader.diskCachePath()));
    EXPECT_EQ(filesInCache(), 0u);
    // Running the loop after the clear shows that no write is left over to recreate a file.
    tk::RunLoop::main().runUntilIdle();
    EXPECT_EQ(filesInCache(), 0u);

    EXPECT_NE(loader.imageFromMemoryCache(server.url("/e1.png")), nullptr);
    loader.clearMemory();
    EXPECT_EQ(loader.imageFromMemoryCache(server.url("/e1.png")), nullptr);
    // clearMemory empties the whole memory cache, not only the entry looked up.
    EXPECT_EQ(loader.memoryCache().count(), 0u);

    // Both gone: the next load asks the server again.
    loader.setImageWithURL(*view, server.url("/e1.png"), "rollpic_default");
    ASSERT_TRUE(waitForImage(*view, server.url("/e1.png")));
    // A second request for e1 shows that neither memory nor disk served it.
    EXPECT_EQ(server.requestsTo("/e1.png").size(), 2u);
}

TEST_F(ImageLoaderTest, NonURLValuesKeepThePlaceholderAndStartNothing)
{
    // None of these is an http URL with a host: the placeholder's own name, empty, null, a number,
    // another scheme, a URL with no host, a relative path and an object.
    const tk::Json values[] = {"rollpic_default", "", nullptr, 42, "ftp://127.0.0.1/a.png", "http://",
                               "/covers/a.png", tk::Json::object()};
    for (const auto& value : values) {
        SCOPED_TRACE(value.dump());
        // A different image goes in first, so the assertion proves the call replaced it.
        view->setImage(tk::Image::named("top"));
        loader.setImageWithURL(*view, value, "rollpic_default");
        EXPECT_EQ(imageName(*view), "rollpic_default");
        EXPECT_FALSE(loader.isLoading(*view));

        // Without a placeholder, a rejected value clears the image.
        loader.setImageWithURL(*view, value);
        EXPECT_EQ(view->image(), nullptr);
    }
    tk::RunLoop::main().runUntilIdle();
    // For every value, nothing was queued for the disk, requested from the server or written to
    // the cache.
    EXPECT_EQ(loader.diskQueue().pendingCount(), 0u);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(filesInCache(), 0u);
}

TEST_F(ImageLoaderTest, FailuresKeepThePlaceholderAndCacheNothing)
{
    // Answers are status, body and content type: two error statuses and a 200 whose body is not a
    // picture.
    server.on("/missing.png", TestHttpServer::Answer{404, "not found", "text/plain"});
    server.on("/broken.png", TestHttpServer::Answer{500, "oops", "text/plain"});
    server.on("/page.png", TestHttpServer::Answer{200, "<html>not a picture</html>", "text/html"});
    const std::string urls[] = {
        server.url("/missing.png"),
        server.url("/broken.png"),
        server.url("/page.png"),
        "http://127.0.0.1:" + std::to_string(closedPort()) + "/refused.png",
        server.url("/with space.png"),
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        auto target = std::make_shared<tk::ImageView>();
        loader.setImageWithURL(*target, url, "rollpic_default");
        // Waits for the load to end, since a failure never changes the image from the placeholder.
        ASSERT_TRUE(waitUntilDone(*target));
        EXPECT_EQ(imageName(*target), "rollpic_default");
        EXPECT_EQ(loader.imageFromMemoryCache(url), nullptr);
    }
    bool empty = false;
    // Counted on the disk queue, so any pending write would be seen.
    loader.dispatchDiskSync([&] { empty = filesInCache() == 0; });
    EXPECT_TRUE(empty);
}

// The main thread runs nothing while it waits here, yet the answer gets
// posted: the decoding happens elsewhere. The answer then comes on the main
// thread, in the order the jobs were queued.
TEST(ImageDecoderTest, DecodesOnItsOwnThreadAndAnswersOnTheMainThreadInOrder)
{
    auto& loop = tk::RunLoop::main();
    // Draining the loop first means any posted task seen later came from the decoder.
    loop.runUntilIdle();
    ASSERT_FALSE(loop.hasPostedTasks());
    ImageDecoder decoder;
    std::vector<std::string> answered;
    const auto mainThread = std::this_thread::get_id();
    const std::pair<std::string, std::string> jobs[] = {
        {"big", test::greyPng(2048, 2048)},
        {"refused", test::greyPng(32768, 1)},
        {"svg", test::sizedSvg("30", "20")},
        {"small", pngBytes(3, 2)},
    };
    for (const auto& [name, bytes] : jobs)
        decoder.decode(std::make_shared<const std::string>(bytes), name, [&, name = name](tk::ImageRef image) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            answered.push_back(name + (image ? " " + image->name() : " null"));
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Sleeps without running the loop, so callbacks can be posted but cannot run until the loop
    // turns.
    while (answered.empty() && !loop.hasPostedTasks() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // No answer ran during the wait, so none was delivered inside decode or on the decoding
    // thread.
    EXPECT_TRUE(answered.empty());
    ASSERT_TRUE(loop.hasPostedTasks());
    ASSERT_TRUE(loop.runUntil([&] { return answered.size() == std::size(jobs); }, 30));
    // Answers follow queue order even though the first job is the largest. The 32768×1 PNG and the
    // SVG give null, while the 2048×2048 and 3×2 pictures are named after their jobs.
    EXPECT_EQ(answered, (std::vector<std::string>{"big big", "refused null", "svg null", "small small"}));
}

// Both sides at once: jobs queued while the main thread decodes and draws
// pictures of its own, and the decoder dropped with jobs still queued.
TEST(ImageDecoderTest, StressBothThreadsAtOnce)
{
    // Five inputs are cycled by round: three that decode, then a 32768×1 PNG and junk that give
    // null, as decodes records.
    const std::string inputs[] = {pngBytes(40, 30), test::jpegBytes(64, 48), test::dotsGif(20, 20, 5),
                                  test::greyPng(32768, 1), "junk"};
    const bool decodes[] = {true, true, true, false, false};
    // Declared outside the block, so callbacks posted before the decoder goes still reach live
    // counters.
    std::size_t done = 0, wrong = 0;
    {
        ImageDecoder decoder;
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
        for (int round = 0; round < 200; ++round) {
            const std::size_t k = static_cast<std::size_t>(round) % std::size(inputs);
            decoder.decode(std::make_shared<const std::string>(inputs[k]), std::to_string(round),
                           [&, k, round](tk::ImageRef image) {
                               ++done;
                               if (static_cast<bool>(image) != decodes[k] || (image && image->name() != std::to_string(round)))
                                   ++wrong;
                           });
            // The main thread decodes one of the first three inputs itself, all of them decodable,
            // and draws frame round modulo its frame count while the decoder works.
            auto mine = tk::Image::fromData(inputs[round % 3], 1.0);
            ASSERT_TRUE(mine);
            cairo_t* cr = cairo_create(target);
            mine->draw(cr, tk::Rect(0, 0, 32, 32), static_cast<std::size_t>(round) % mine->frameCount());
            cairo_destroy(cr);
            // Delivers whatever answers have been posted so far.
            tk::RunLoop::main().runUntilIdle();
        }
        cairo_surface_destroy(target);
        // At least 150 of the 200 jobs must be answered before the decoder is dropped.
        ASSERT_TRUE(tk::RunLoop::main().runUntil([&] { return done >= 150; }, 60));
        // Goes with some jobs perhaps still queued: they are dropped, uncalled.
    }
    const std::size_t answered = done;
    // Runs leftover posted tasks; done may still grow here, but never past the 200 queued.
    tk::RunLoop::main().runUntil([&] { return tk::RunLoop::main().hasPostedTasks() == false; }, 5);
    EXPECT_LE(done, 200u);
    EXPECT_GE(answered, 150u);
    // wrong counts answers whose success or name does not match their round.
    EXPECT_EQ(wrong, 0u);
}

TEST(DiskQueueTest, RunsTasksInOrderLaterAndSyncFinishesThemFirst)
{
    DiskQueue queue;
    std::vector<std::string> ran;
    // Task a queues c from inside the queue, behind b.
    queue.async([&] {
        ran.push_back("a");
        queue.async([&] { ran.push_back("c"); });
    });
    queue.async([&] { ran.push_back("b"); });
    // async never runs a task inside the call.
    EXPECT_TRUE(ran.empty());

    queue.sync([&] { ran.push_back("sync"); });
    // sync first runs every pending task, including c queued during the drain, then its own task,
    // and only then returns.
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "sync"}));
    EXPECT_EQ(queue.pendingCount(), 0u);

    queue.async([&] { ran.push_back("d"); });
    // Without sync, d has still run by the time the main loop is idle.
    tk::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran.back(), "d");
}

} // namespace
