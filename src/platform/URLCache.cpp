/*
 * Holds one replaceable handler that empties cached web data; it starts as the toolkit's web view
 * clear and runs on request.
 */
#include "platform/URLCache.h"

#include "ui/WebView.h"

URLCache::URLCache()
    : webCacheClear_([] { tk::WebView::removeAllCachedData(); })
{
}

URLCache& URLCache::shared()
{
    // Made once, on the first call.
    static URLCache cache;
    return cache;
}

void URLCache::removeAllCachedResponses()
{
    // A copy: the handler may replace itself.
    if (auto handler = webCacheClear_)
        handler();
}

void URLCache::setWebCacheClearHandler(std::function<void()> handler)
{
    webCacheClear_ = std::move(handler);
}
