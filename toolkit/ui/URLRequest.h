#pragma once

#include "foundation/Clock.h"

#include <string>

namespace tk {

// What a web view is asked to load: the address, whether a cached answer may
// serve it, and how long the page may take to arrive.
struct URLRequest {
    enum class CachePolicy {
        // The engine's cache answers as HTTP allows.
        UseProtocolCachePolicy,
        // Goes to the server: the request carries "Cache-Control: no-cache"
        // and "Pragma: no-cache", so no cache in between answers it unchecked.
        ReloadIgnoringLocalCacheData,
    };

    static constexpr Seconds defaultTimeoutInterval = 60;

    std::string url;
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
    // Seconds on the run loop's clock from the provisional start of the load
    // until the page's own document has arrived (pictures and other resources
    // are not counted). Past it the load stops and fails with TimedOut.
    Seconds timeoutInterval = defaultTimeoutInterval;
};

} // namespace tk
