#pragma once

namespace tk::web {

// The script world of the web view's own scripts, apart from the page's.
inline constexpr const char* kScriptWorld = "tk-webview";
// The message handler, in that world, that takes the document's measures.
inline constexpr const char* kDocumentHandler = "tkDocument";

// Page scripts, as JavaScript sources.
struct PageScripts {
    // In the page's world, at document start: makes style.webkitTextSizeAdjust
    // of the body and html elements write "-webkit-text-size-adjust: N;" into
    // their style attributes, where the engine's CSS would drop it.
    static const char* textSizeAdjust();
    // In the web view's world, at document end: measures the document and
    // posts {w, h, x, y, s, z} (size without the bottom inset, scroll
    // position, last applied scroll sequence, text zoom) as JSON whenever it
    // changes; window.__tkWebView.report(true) posts at once, and
    // .scrolled(sequence) records a scroll made for the web view.
    static const char* documentObserver();
};

} // namespace tk::web
