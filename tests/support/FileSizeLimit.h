#pragma once

#include <csignal>
#include <sys/resource.h>

namespace test {

// Lets no file of the process grow past `bytes` while it lives, as a full
// disk would: a write past it fails with EFBIG (SIGXFSZ is ignored meanwhile
// instead of ending the process). The limit holds for every thread of the
// process, the stores' writer threads too, and for processes started
// meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

} // namespace test
