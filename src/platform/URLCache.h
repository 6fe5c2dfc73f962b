#pragma once

#include <functional>

// The shared URL cache as the app sees it: one operation, emptying every
// cache of web answers.
//
// The app's HTTP client keeps no response cache (each GET goes to the
// server), so what there is to empty is the web view's: the web view layer
// installs a handler that clears the web engine's caches, and
// removeAllCachedResponses() runs it. With no handler installed it does
// nothing.
class URLCache {
public:
    static URLCache& shared();

    void removeAllCachedResponses();

    // One handler; setting replaces, an empty function removes it.
    void setWebCacheClearHandler(std::function<void()> handler);
    bool hasWebCacheClearHandler() const { return static_cast<bool>(webCacheClear_); }

    URLCache(const URLCache&) = delete;
    URLCache& operator=(const URLCache&) = delete;

private:
    URLCache() = default;
    std::function<void()> webCacheClear_;
};
