// The size of the image disk cache: every item under its folder, sub-folders
// included, summed after the disk work queued before the query.

#include "store/CacheSize.h"

#include "platform/ImageLoader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Sizes are compared in binary megabytes, so a file of 3 * MB bytes counts as 3.0.
constexpr double MB = 1024.0 * 1024.0;

class CacheSizeTest : public ::testing::Test {
protected:
    ImageLoader& loader = ImageLoader::shared();
    fs::path folder = loader.diskCachePath();

    // Makes the parent folders, then an empty file, then grows it to `bytes`, so its size is exact
    // without writing any data.
    void file(const fs::path& path, std::uintmax_t bytes)
    {
        fs::create_directories(path.parent_path());
        { std::ofstream(path) << ""; }
        fs::resize_file(path, bytes);
    }

    static double entrySize(const fs::path& path)
    {
        struct stat info {};
        // lstat measures a symlink's own entry, not its target; a failed lstat fails the test.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        return static_cast<double>(info.st_size);
    }
};

TEST_F(CacheSizeTest, AMissingOrEmptyFolderIsZero)
{
    // The test needs the cache folder not to exist yet; if it already exists the test stops here.
    ASSERT_FALSE(fs::exists(folder));
    EXPECT_EQ(getSize(), 0.0);
    fs::create_directories(folder);
    EXPECT_EQ(getSize(loader), 0.0);
}

TEST_F(CacheSizeTest, SumsFilesAndFoldersRecursivelyWithoutFollowingLinks)
{
    file(folder / "a", 512 * 1024);
    file(folder / "sub" / "b", 3 * 1024 * 1024);
    file(folder / "sub" / "deeper" / "c", 100);
    // The 50 MB target sits outside the cache folder, so following the link would push the result
    // up by about 50.
    const fs::path outside = folder.parent_path() / "outside";
    file(outside, 50 * 1024 * 1024);
    fs::create_symlink(outside, folder / "link");

    // Expected is 0.5 + 3 + 100 bytes, plus the entry sizes of both sub-folders and of the link
    // itself, all over MB.
    const double expected = (512.0 * 1024 + 3 * MB + 100 + entrySize(folder / "sub")
                             + entrySize(folder / "sub" / "deeper") + entrySize(folder / "link"))
        / MB;
    EXPECT_DOUBLE_EQ(getSize(), expected);
}

TEST_F(CacheSizeTest, CountsWhatTheDiskQueueWroteBeforeTheQuery)
{
    // The file is only queued here; getSize must wait for it to give 2.0, and the queue is empty
    // afterwards.
    loader.diskQueue().async([this] { file(folder / "queued", 2 * 1024 * 1024); });
    EXPECT_DOUBLE_EQ(getSize(), 2.0);
    EXPECT_EQ(loader.diskQueue().pendingCount(), 0u);
}

} // namespace
