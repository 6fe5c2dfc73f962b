#pragma once

#include "foundation/Clock.h"

#include <functional>
#include <string>
#include <vector>

namespace tk::host {

// Whether the app has settled: what the automation driver's wait-idle and the
// start-up screenshot wait for. The app is idle when
//  - no view animation runs and no animation block waits for its completion;
//  - no closure is posted to the run loop (layout passes and redraws included);
//  - no run-loop timer falls due within `horizon` (2 s by default: long
//    enough to see through the app's short one-shot delays, such as a message
//    box's 0.8 s or a HUD's 1.5 s, and short of the background time-out);
//  - no busy probe reports work: probes are what the toolkit cannot see, such
//    as HTTP requests in flight ("http") or a page loading, registered by
//    whoever owns that work.
// Playing GIFs do not count: they loop forever.
struct Idle {
    static constexpr Seconds defaultHorizon = 2.0;

    // Replaces the probe of that name; a null function removes it.
    static void setBusyProbe(const std::string& name, std::function<bool()> busy);
    // What keeps the app busy now, one short text each ("animation", "posted
    // work", "timer due in 0.5 s", a probe's name); empty when idle.
    static std::vector<std::string> busyReasons(Seconds horizon = defaultHorizon);
    static bool isIdle(Seconds horizon = defaultHorizon) { return busyReasons(horizon).empty(); }
};

} // namespace tk::host
