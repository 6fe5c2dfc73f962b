/*
 * Sums the sizes of everything under the image loader's disk cache folder, in megabytes of 1024 x
 * 1024 bytes, and walks the folder on the loader's disk queue while the caller waits.
 */
#include "store/CacheSize.h"

#include "platform/ImageLoader.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

double getSize(ImageLoader& cache)
{
    double total = 0.0;
    cache.dispatchDiskSync([&] {
        namespace fs = std::filesystem;
        const fs::path folder = cache.diskCachePath();
        std::error_code error;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
        // An iteration error ends the walk and keeps what was already summed.
        for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
            struct stat info {};
            // lstat reports a link's own size, so link targets add nothing.
            if (::lstat(it->path().c_str(), &info) != 0)
                continue;
            total += static_cast<double>(static_cast<unsigned long long>(info.st_size)) * (1.0 / 1024) * (1.0 / 1024);
        }
    });
    return total;
}

double getSize() { return getSize(ImageLoader::shared()); }
