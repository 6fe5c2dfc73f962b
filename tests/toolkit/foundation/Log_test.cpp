/*
 * Checks that tk::log can be called from two threads at once. Each thread's lines must reach
 * tk::LogSink whole and in that thread's order. The first test uses a plain second thread. The
 * second uses the favourites writer's own thread, which logs failed saves while a file-size limit
 * makes every write fail.
 */
#include "foundation/Log.h"

#include "foundation/RunLoop.h"
#include "store/CacheManager.h"

#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

std::size_t countWithPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Every line of each thread arrives whole and in that thread's order.
void expectWholeAndInOrder(const std::vector<std::string>& lines, const std::string& prefix, int count)
{
    // next counts the lines with this prefix seen so far, and each line must carry exactly that
    // number. A lost, doubled or reordered line fails at the first mismatch.
    int next = 0;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) {
            // The multi-byte text and padding make every line longer than the small-string buffer,
            // so a torn or mixed line cannot match.
            ASSERT_EQ(line, prefix + std::to_string(next) + " 一二三四五六七八九十 padding past the small-string buffer");
            ++next;
        }
    EXPECT_EQ(next, count);
}

std::string numbered(const std::string& prefix, int i)
{
    return prefix + std::to_string(i) + " 一二三四五六七八九十 padding past the small-string buffer";
}

TEST(LogTest, TwoThreadsLogAtOnceAndEveryLineArrivesWhole)
{
    tk::LogSink::clear();
    constexpr int kEach = 3000;
    std::thread other([] {
        for (int i = 0; i < kEach; ++i)
            tk::log(numbered("other ", i));
    });
    for (int i = 0; i < kEach; ++i) {
        tk::log(numbered("main ", i));
        if (i % 100 == 0)
            (void)tk::LogSink::contains("other 0"); // readers race the writer too
    }
    other.join();

    const auto lines = tk::LogSink::lines();
    // Exactly 2 × 3000 = 6000 lines, so no line is lost or doubled.
    EXPECT_EQ(lines.size(), std::size_t{2 * kEach});
    expectWholeAndInOrder(lines, "main ", kEach);
    expectWholeAndInOrder(lines, "other ", kEach);
}

// The favourites writer logs each failed write from its own thread while the
// main thread goes on logging.
TEST(LogTest, TheFavouritesWriterLogsWhileTheMainThreadLogs)
{
    auto& store = CacheManager::sharedManager();
    // Finishes earlier writes and their queued work before the sink is cleared, so none of their
    // log lines or results mix into this test's counts.
    store.waitForWrites();
    tk::RunLoop::main().runUntilIdle();
    tk::LogSink::clear();

    constexpr int kRounds = 300;
    int failed = 0;
    {
        test::FileSizeLimit full(64); // every rewrite of the file fails
        for (int i = 0; i < kRounds; ++i) {
            // Each save is expected to fail, and its callback adds one to failed; 300 rounds must
            // give 300.
            store.saveCollectData(tk::Json::array({"标题", "描述", 5, "", "shipin", std::to_string(i)}),
                                  [&failed](bool saved) { failed += saved ? 0 : 1; });
            tk::log(numbered("main ", i));
        }
        // Waits while the limit is still in force, so that every queued write fails under it.
        store.waitForWrites();
    }
    tk::RunLoop::main().runUntilIdle();

    EXPECT_EQ(failed, kRounds);
    const auto lines = tk::LogSink::lines();
    expectWholeAndInOrder(lines, "main ", kRounds);
    // Only one failure line is required, not one for each round.
    EXPECT_GE(countWithPrefix(lines, "Cache.plist: not saved"), 1u);
}

} // namespace
