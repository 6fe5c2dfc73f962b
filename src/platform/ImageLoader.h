#pragma once

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "platform/DiskQueue.h"
#include "platform/ImageDecoder.h"
#include "platform/ImageMemoryCache.h"
#include "ui/Image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tk {
class ImageView;
}

// The app's image loader and its one shared cache: loads pictures by URL into
// image views, through the app's HTTP client, with a memory cache and a disk
// cache folder.
//
// Loading into a view (setImageWithURL):
//  - The view shows the placeholder at once (no placeholder: the view's image
//    is cleared), then the picture once it is there.
//  - Only an absolute http or https URL is loaded. Anything else ("rollpic_default",
//    "", a JSON null or any non-text value) keeps the placeholder and starts
//    nothing. So does a failure: a transport or HTTP error, or bytes that are
//    not a PNG, JPEG or GIF within tk::Image's pixel budget
//    (tk::Image::fromRasterData; an SVG from outside is refused: its cost to
//    render is not bounded by its size).
//  - A picture in the memory cache is set at once, inside the call. Otherwise
//    the disk cache is read on the disk-work queue (a later loop turn), and
//    only when the picture is not there does a GET go out.
//  - A newer load into the same view supersedes the older one: the older
//    answer never reaches the view (it still fills the caches), so a reused
//    cell never shows its old cover. Views are held weakly; a view that dies
//    while its picture loads is simply skipped.
//  - Loads of one URL share one request, however many views wait for it.
//
// The disk cache: one file per URL in diskCachePath() (Library/Caches/ImageCache),
// named by the MD5 of the URL text (32 lower-case hex digits), holding the
// bytes as downloaded, of pictures that decoded only. Files are written on the
// disk-work queue; a file that no longer decodes is removed and fetched again.
//
// Bytes, downloaded or read from the disk cache, are decoded on the decoder's
// worker (ImageDecoder); the picture comes back to the main thread on a later
// turn. Everything else runs on the main thread. The disk-work queue is serial;
// dispatchDiskSync() finishes the disk work queued so far, then runs the block
// inline (see DiskQueue). Never call it from a disk task.
class ImageLoader {
public:
    // Idle time-out of a picture's GET.
    static constexpr tk::Seconds downloadTimeout = 15;

    static ImageLoader& shared();

    // placeholderName: a named resource image ("rollpic_default"); "" for none.
    void setImageWithURL(tk::ImageView& view, const std::string& url, const std::string& placeholderName = {});
    void setImageWithURL(tk::ImageView& view, const char* url, const std::string& placeholderName = {});
    // A server value: only a string can be a URL.
    void setImageWithURL(tk::ImageView& view, const tk::Json& url, const std::string& placeholderName = {});
    void setImageWithURL(tk::ImageView& view, const std::string& url, tk::ImageRef placeholder);
    // Drops the view's pending load; what it shows stays.
    void cancelLoad(tk::ImageView& view);
    // A load into the view waits for its picture.
    bool isLoading(const tk::ImageView& view) const;

    // Pictures handed to the decoder whose answer has not come back: work the
    // run loop cannot see (the host's idle probe, tests that wait for it).
    std::size_t decodesInFlight() const { return decodesInFlight_; }

    // An absolute http/https URL with a host.
    static bool isLoadableURL(const std::string& text);

    // --- The shared cache ---
    tk::ImageRef imageFromMemoryCache(const std::string& url);
    // The folder of the disk cache (made on first write).
    std::string diskCachePath() const;
    // The file that holds (or would hold) the picture of `url`.
    std::string cachePathForURL(const std::string& url) const;
    // Empties the memory cache.
    void clearMemory();
    // Finishes the disk work queued so far, then removes every file and
    // folder inside the disk cache folder; returns with it empty.
    void clearDisk();
    // Synchronous dispatch onto the disk-work queue.
    void dispatchDiskSync(const std::function<void()>& block);
    DiskQueue& diskQueue() { return disk_; }
    ImageMemoryCache& memoryCache() { return memory_; }

    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

private:
    ImageLoader() = default;

    struct Waiter {
        std::weak_ptr<void> lifetime; // the view's
        tk::ImageView* view = nullptr;
        std::uint64_t generation = 0;
    };
    struct Current {
        std::weak_ptr<void> lifetime;
        std::uint64_t generation = 0;
    };

    void load(tk::ImageView& view, const std::string& url, tk::ImageRef placeholder);
    void lookUpDisk(const std::string& url);
    void download(const std::string& url);
    void deliver(const std::string& url, const tk::ImageRef& image);
    void decode(std::shared_ptr<const std::string> bytes, const std::string& url,
                std::function<void(tk::ImageRef)> done);
    void sweepDeadViews();

    ImageMemoryCache memory_;
    DiskQueue disk_;
    ImageDecoder decoder_; // last: its worker stops before the rest goes
    std::unordered_map<const tk::ImageView*, Current> current_;
    std::map<std::string, std::vector<Waiter>> waiters_; // by URL, while its picture is looked for
    std::uint64_t nextGeneration_ = 1;
    std::size_t nextSweep_ = 64;
    std::size_t decodesInFlight_ = 0;
};
