#pragma once

namespace test {

// Makes every fsync of a folder fail with `error` for as long as it lives, as
// a failing disk would, in every thread of the process; files still sync.
// The fault is injected at the C library's boundary: the test binary's own
// fsync stands in front of the library's and passes every other call through.
class FailingFolderSync {
public:
    explicit FailingFolderSync(int error);
    ~FailingFolderSync();
    // How many folder syncs failed meanwhile.
    int failures() const;

    FailingFolderSync(const FailingFolderSync&) = delete;
    FailingFolderSync& operator=(const FailingFolderSync&) = delete;
};

} // namespace test
