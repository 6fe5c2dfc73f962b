/*
 * Answers whether the app has settled by collecting, in a fixed order, what still keeps it busy:
 * animations running or waiting, closures posted to the main run loop, a timer due within the
 * horizon, then each registered probe that reports work. Probes live in one function-local static
 * map keyed by name, so a name holds at most one probe and they are asked in name order.
 */
#include "host/Idle.h"

#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/Geometry.h"

#include <map>

namespace tk::host {

namespace {
std::map<std::string, std::function<bool()>>& probes()
{
    static std::map<std::string, std::function<bool()>> map;
    return map;
}
} // namespace

void Idle::setBusyProbe(const std::string& name, std::function<bool()> busy)
{
    if (busy)
        probes()[name] = std::move(busy);
    else
        probes().erase(name);
}

std::vector<std::string> Idle::busyReasons(Seconds horizon)
{
    std::vector<std::string> reasons;
    if (Animation::runningCount() > 0 || Animation::pendingBlockCount() > 0)
        reasons.push_back("animation");
    auto& loop = RunLoop::main();
    if (loop.hasPostedTasks())
        reasons.push_back("posted work");
    // A deadline already past gives a negative gap, which still counts as due; the text clamps it
    // to 0 s.
    if (auto next = loop.nextDeadline(); next && *next - loop.now() <= horizon)
        reasons.push_back("timer due in " + formatNumber(std::max(0.0, *next - loop.now())) + " s");
    for (const auto& [name, busy] : probes())
        if (busy())
            reasons.push_back(name);
    return reasons;
}

} // namespace tk::host
