#pragma once

#include "ui/Font.h"

#include <vector>

namespace tk {

// The first text a process measures pays for fontconfig's configuration, the
// font files and their shaping tables: tens of milliseconds at launch. A
// program can have that done on a thread of its own while it starts other
// things (the host's window): start() makes a Cairo font map there and lays
// out a sample in each font; the first text measure of the main thread then
// waits for it and makes that font map the main thread's default, so its
// faces and glyph caches are warm. Without start() nothing changes.
struct FontWarmUp {
    // Main thread, before any text is measured or drawn; once.
    static void start(const std::vector<Font>& fonts);
    // Waits for the thread and makes its font map the main thread's default
    // (Pango's default Cairo font map is per thread). Does nothing without a
    // start() or after the first call. TextMeasure calls it before its first
    // measure.
    static void adopt();
};

} // namespace tk
