#pragma once

#include <functional>

// The shared URL cache as the app sees it: one operation, emptying every
// cache of web answers.
//
// The app's HTTP client keeps no response cache (each GET goes to the
// server), so what there is to empty is the web view's. The handler starts as
// the toolkit's web cache clear (tk::WebView::removeAllCachedData: the
// installed web engine's memory and disk caches; nothing in a process with no
// engine), and removeAllCachedResponses() runs it. With the handler removed
// it does nothing.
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
    URLCache();
    std::function<void()> webCacheClear_;
};
