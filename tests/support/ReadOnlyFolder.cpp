/*
 * Sets a folder to mode 0555 for the object's life, while the data folder gets its execute bits
 * added so it stays traversable, and restores both saved modes on destruction. A probe file that
 * must be newly created then tests whether writing into the folder really fails.
 */
#include "support/ReadOnlyFolder.h"

#include "support/TestEnvironment.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test {

namespace {
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    // Only the permission bits are kept, and a path that cannot be stat'ed gets 0700 when
    // restored.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0700;
}
constexpr uid_t kNobody = 65534;
} // namespace

ReadOnlyFolder::ReadOnlyFolder(std::string folder)
    : folder_(std::move(folder))
{
    folderMode_ = modeOf(folder_);
    dataFolderMode_ = modeOf(dataFolder());
    ::chmod(dataFolder().c_str(), dataFolderMode_ | 0111);
    ::chmod(folder_.c_str(), 0555);
    if (::geteuid() == 0) {
        ::setfsuid(kNobody);
        droppedUid_ = true;
    }
    const std::string probe = folder_ + "/.write-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    effective_ = fd < 0;
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
    }
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (droppedUid_)
        ::setfsuid(0);
    ::chmod(folder_.c_str(), folderMode_);
    ::chmod(dataFolder().c_str(), dataFolderMode_);
}

} // namespace test
