/*
 * Keeps decoded images in an LRU list, with a map from key to list position, and holds the summed
 * pixel cost at or under costLimit_ by dropping the least recently used entries. List iterators
 * stay valid across splice and erase of other nodes, so the map's stored positions remain usable.
 */
#include "platform/ImageMemoryCache.h"

tk::ImageRef ImageMemoryCache::find(const std::string& key)
{
    auto it = entries_.find(key);
    if (it == entries_.end())
        return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->image;
}

void ImageMemoryCache::insert(const std::string& key, tk::ImageRef image)
{
    // Removing first keeps totalCost_ from counting a replaced entry twice; a null image only
    // removes.
    remove(key);
    if (!image)
        return;
    const std::size_t cost = costOf(*image);
    if (cost > costLimit_)
        return;
    order_.push_front(Entry{key, std::move(image), cost});
    entries_[key] = order_.begin();
    totalCost_ += cost;
    evictToLimit();
}

void ImageMemoryCache::remove(const std::string& key)
{
    auto it = entries_.find(key);
    if (it == entries_.end())
        return;
    totalCost_ -= it->second->cost;
    order_.erase(it->second);
    entries_.erase(it);
}

void ImageMemoryCache::clear()
{
    entries_.clear();
    order_.clear();
    totalCost_ = 0;
}

void ImageMemoryCache::setCostLimit(std::size_t limit)
{
    costLimit_ = limit;
    evictToLimit();
}

std::size_t ImageMemoryCache::costOf(const tk::Image& image)
{
    // Negative dimensions count as zero; a 100×50 image with one frame costs 100·50·4 = 20000
    // bytes.
    const auto pixels = static_cast<std::size_t>(image.pixelWidth() > 0 ? image.pixelWidth() : 0) *
                        static_cast<std::size_t>(image.pixelHeight() > 0 ? image.pixelHeight() : 0);
    return pixels * 4 * image.frameCount();
}

void ImageMemoryCache::evictToLimit()
{
    while (totalCost_ > costLimit_ && !order_.empty()) {
        totalCost_ -= order_.back().cost;
        // The map entry is erased before pop_back because its key lives in the list node.
        entries_.erase(order_.back().key);
        order_.pop_back();
    }
}
