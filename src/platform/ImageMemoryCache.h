#pragma once

#include "ui/Image.h"

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

// Decoded images by URL, least recently used first out once their pixels
// exceed the cost limit. An image larger than the whole limit is not kept.
class ImageMemoryCache {
public:
    // 64 MB of decoded pixels: some hundreds of cover pictures.
    static constexpr std::size_t defaultCostLimit = 64u << 20;

    explicit ImageMemoryCache(std::size_t costLimit = defaultCostLimit) : costLimit_(costLimit) {}

    // Null when absent; a hit makes the entry the most recently used.
    tk::ImageRef find(const std::string& key);
    void insert(const std::string& key, tk::ImageRef image);
    void remove(const std::string& key);
    void clear();

    std::size_t count() const { return entries_.size(); }
    std::size_t totalCost() const { return totalCost_; }
    std::size_t costLimit() const { return costLimit_; }
    void setCostLimit(std::size_t limit);

    // Bytes of decoded pixels, every frame counted.
    static std::size_t costOf(const tk::Image& image);

private:
    struct Entry {
        std::string key;
        tk::ImageRef image;
        std::size_t cost = 0;
    };
    void evictToLimit();

    std::list<Entry> order_; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
    std::size_t totalCost_ = 0;
    std::size_t costLimit_;
};
