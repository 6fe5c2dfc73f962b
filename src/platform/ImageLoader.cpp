/*
 * Loads pictures by URL into image views through three layers, tried in order: the memory cache,
 * then a file in the disk cache folder, then an HTTP GET. load() records a per-view generation in
 * current_ and queues the view under its URL in waiters_. Only the first waiter for a URL starts
 * lookUpDisk. lookUpDisk and download decode the bytes and finish in deliver(), which hands the
 * picture to each waiter whose generation is still the view's current one. Pictures that decode
 * fill the memory cache, and a downloaded picture's bytes are also written to disk.
 */
#include "platform/ImageLoader.h"

#include "foundation/Hash.h"
#include "foundation/Paths.h"
#include "platform/HttpClient.h"
#include "ui/ImageView.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read error after opening yields nothing rather than a truncated byte string.
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Atomic (temporary file, then rename), so a half-written file is never read
// back as a picture.
void writeFile(const std::string& folder, const std::string& path, const std::string& bytes)
{
    if (!tk::makeFolders(folder))
        return;
    GError* error = nullptr;
    if (!g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error))
        g_error_free(error);
}

} // namespace

ImageLoader& ImageLoader::shared()
{
    static ImageLoader loader;
    return loader;
}

bool ImageLoader::isLoadableURL(const std::string& text)
{
    std::size_t hostStart = 0;
    if (text.size() > 7 && g_ascii_strncasecmp(text.c_str(), "http://", 7) == 0)
        hostStart = 7;
    else if (text.size() > 8 && g_ascii_strncasecmp(text.c_str(), "https://", 8) == 0)
        hostStart = 8;
    else
        return false;
    const std::size_t hostEnd = std::min(text.find_first_of("/?#", hostStart), text.size());
    return hostEnd > hostStart;
}

void ImageLoader::setImageWithURL(tk::ImageView& view, const std::string& url, const std::string& placeholderName)
{
    load(view, url, placeholderName.empty() ? nullptr : tk::Image::named(placeholderName));
}

void ImageLoader::setImageWithURL(tk::ImageView& view, const char* url, const std::string& placeholderName)
{
    setImageWithURL(view, std::string(url ? url : ""), placeholderName);
}

void ImageLoader::setImageWithURL(tk::ImageView& view, const tk::Json& url, const std::string& placeholderName)
{
    setImageWithURL(view, url.is_string() ? url.get<std::string>() : std::string(), placeholderName);
}

void ImageLoader::setImageWithURL(tk::ImageView& view, const std::string& url, tk::ImageRef placeholder)
{
    load(view, url, std::move(placeholder));
}

void ImageLoader::load(tk::ImageView& view, const std::string& url, tk::ImageRef placeholder)
{
    // Cancelling first drops any older generation, so even a memory hit or an unloadable URL
    // leaves no earlier answer able to reach this view.
    cancelLoad(view);
    view.setImage(std::move(placeholder));
    if (!isLoadableURL(url))
        return;
    // A memory hit never enters current_ or waiters_, so isLoading stays false for it.
    if (auto image = memory_.find(url)) {
        view.setImage(std::move(image));
        return;
    }

    const std::uint64_t generation = nextGeneration_++;
    current_[&view] = Current{view.lifetime(), generation};
    // Dead views are swept only when the map reaches the threshold, which keeps sweeps rare.
    if (current_.size() >= nextSweep_)
        sweepDeadViews();

    auto [it, first] = waiters_.try_emplace(url);
    it->second.push_back(Waiter{view.lifetime(), &view, generation});
    // Later loads of the same URL only append a waiter and share the lookup already under way.
    if (first)
        disk_.async([this, url] { lookUpDisk(url); });
}

void ImageLoader::cancelLoad(tk::ImageView& view)
{
    current_.erase(&view);
}

bool ImageLoader::isLoading(const tk::ImageView& view) const
{
    auto it = current_.find(&view);
    return it != current_.end() && !it->second.lifetime.expired();
}

void ImageLoader::lookUpDisk(const std::string& url)
{
    // Filled meanwhile by an earlier request for the same URL.
    if (auto image = memory_.find(url)) {
        // deliver takes the whole waiter list, so this URL's lookup ends here.
        deliver(url, image);
        return;
    }
    auto bytes = readFile(cachePathForURL(url));
    if (!bytes) {
        download(url);
        return;
    }
    decode(std::make_shared<const std::string>(std::move(*bytes)), url, [this, url](tk::ImageRef image) {
        if (image) {
            memory_.insert(url, image);
            deliver(url, image);
            return;
        }
        // Not a picture (damaged), or one over the budget kept by an earlier
        // version: fetch it again.
        disk_.async([path = cachePathForURL(url)] {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        });
        download(url);
    });
}

void ImageLoader::download(const std::string& url)
{
    HttpClient::shared().get(
        url, {}, downloadTimeout, [this, url](std::optional<std::string> body, std::optional<HttpError> error) {
            if (!body || error) {
                deliver(url, nullptr);
                return;
            }
            auto bytes = std::make_shared<const std::string>(std::move(*body));
            decode(bytes, url, [this, url, bytes](tk::ImageRef image) {
                // Only a picture that decoded is kept: one refused would cost
                // the same again at every launch.
                if (image) {
                    memory_.insert(url, image);
                    disk_.async([folder = diskCachePath(), path = cachePathForURL(url), bytes] {
                        writeFile(folder, path, *bytes);
                    });
                }
                deliver(url, image);
            });
        });
}

void ImageLoader::decode(std::shared_ptr<const std::string> bytes, const std::string& url,
                         std::function<void(tk::ImageRef)> done)
{
    // Counted before handing off and uncounted before done runs, so decodesInFlight() covers
    // exactly the decoder's pending work.
    ++decodesInFlight_;
    decoder_.decode(std::move(bytes), url, [this, done = std::move(done)](tk::ImageRef image) {
        --decodesInFlight_;
        done(std::move(image));
    });
}

void ImageLoader::deliver(const std::string& url, const tk::ImageRef& image)
{
    // Extracting removes every waiter of the URL at once, so a later load of it starts a new
    // lookup.
    auto node = waiters_.extract(url);
    if (node.empty())
        return;
    for (const Waiter& waiter : node.mapped()) {
        if (waiter.lifetime.expired())
            continue;
        auto it = current_.find(waiter.view);
        // For example, a view loaded with URL A (generation 1) and then URL B (generation 2) holds
        // 2, so A's waiter is skipped.
        if (it == current_.end() || it->second.generation != waiter.generation)
            continue; // superseded or cancelled
        // The entry is erased even when image is null, so a failure ends the load and the
        // placeholder stays.
        current_.erase(it);
        if (image)
            waiter.view->setImage(image);
    }
}

void ImageLoader::sweepDeadViews()
{
    std::erase_if(current_, [](const auto& entry) { return entry.second.lifetime.expired(); });
    // For example, 100 live entries after a sweep put the next sweep at 200; the floor of 64 keeps
    // small maps from sweeping on every load.
    nextSweep_ = std::max<std::size_t>(64, current_.size() * 2);
}

tk::ImageRef ImageLoader::imageFromMemoryCache(const std::string& url)
{
    return memory_.find(url);
}

std::string ImageLoader::diskCachePath() const
{
    return tk::Paths::caches() + "/ImageCache";
}

std::string ImageLoader::cachePathForURL(const std::string& url) const
{
    return diskCachePath() + "/" + tk::md5Hex(url);
}

void ImageLoader::clearMemory()
{
    memory_.clear();
}

void ImageLoader::clearDisk()
{
    disk_.sync([folder = diskCachePath()] {
        std::error_code ec;
        std::vector<std::filesystem::path> items;
        // Entries are collected before anything is removed so the directory is not changed while
        // it is being iterated. Errors go into ec, and a missing folder gives no entries.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            items.push_back(entry.path());
        for (const auto& item : items)
            std::filesystem::remove_all(item, ec);
    });
}

void ImageLoader::dispatchDiskSync(const std::function<void()>& block)
{
    disk_.sync(block);
}
