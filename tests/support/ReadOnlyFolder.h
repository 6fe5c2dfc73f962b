#pragma once

#include <string>
#include <sys/types.h>

namespace test {

// Makes a folder read-only for as long as it lives. Root ignores folder
// permissions, so under root the calling thread's file-system uid drops to an
// unprivileged one meanwhile (the rest of the test data folder stays
// traversable). effective() says whether writing into the folder now fails.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder);
    ~ReadOnlyFolder();
    bool effective() const { return effective_; }

    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::string folder_;
    mode_t folderMode_ = 0;
    mode_t dataFolderMode_ = 0;
    bool droppedUid_ = false;
    bool effective_ = false;
};

} // namespace test
