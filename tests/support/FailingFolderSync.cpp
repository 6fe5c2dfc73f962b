/*
 * Replaces fsync for the whole test binary. While a FailingFolderSync holds a nonzero error, each
 * fsync on a folder fails with that errno and is counted. Every other call goes to the next fsync
 * that dlsym finds.
 */
#include "support/FailingFolderSync.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::atomic<int> failWith{0};
std::atomic<int> failed{0};
} // namespace

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    const int error = failWith.load();
    struct stat st {};
    // A descriptor that fstat cannot read is passed through, not failed.
    if (error != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ++failed;
        errno = error;
        return -1;
    }
    return real(fd);
}

namespace test {

FailingFolderSync::FailingFolderSync(int error)
{
    failed = 0;
    failWith = error;
}

FailingFolderSync::~FailingFolderSync()
{
    failWith = 0;
}

int FailingFolderSync::failures() const
{
    return failed.load();
}

} // namespace test
