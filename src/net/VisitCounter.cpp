/*
 * Keeps each channel's visit counters in the user-defaults store: save applies one departure to
 * one counter by its index, recordDeparture runs all four, and acknowledgeUpload takes an uploaded
 * amount back off. A per-channel tally of departures, held only in this process and bumped only by
 * the user-count update, lets an acknowledgement see whether the user count was set again after
 * its upload was sent.
 */
#include "net/VisitCounter.h"

#include "foundation/UserDefaults.h"

#include <algorithm>
#include <map>

namespace {

// Created on first use and held only in memory; std::less<> lets find take a string_view without
// building a string.
std::map<std::string, std::uint64_t, std::less<>>& departureCounts()
{
    static std::map<std::string, std::uint64_t, std::less<>> counts;
    return counts;
}

} // namespace

std::string VisitCounter::key(std::string_view channelKey, int index)
{
    if (index < 0 || index >= count)
        return {};
    std::string out(channelKey);
    out += '_';
    out += names[static_cast<std::size_t>(index)];
    return out;
}

std::array<std::string, VisitCounter::count> VisitCounter::keys(std::string_view channelKey)
{
    std::array<std::string, count> out;
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = key(channelKey, i);
    return out;
}

void VisitCounter::save(tk::UserDefaults& store, std::string_view channelKey, int index, long long staySeconds)
{
    const std::string name = key(channelKey, index);
    if (name.empty())
        return;
    const long long value = store.integerForKey(name);
    switch (index) {
    case 0:
    case 3:
        store.setInteger(value + 1, name);
        break;
    case 1:
        store.setInteger(1, name);
        ++departureCounts()[std::string(channelKey)];
        break;
    case 2:
        // For example, a stored 30 and a stay of 12 give 42; a stay of -5 adds nothing.
        store.setInteger(value + std::max(0LL, staySeconds), name);
        break;
    }
}

void VisitCounter::recordDeparture(tk::UserDefaults& store, std::string_view channelKey, long long staySeconds)
{
    for (int i = 0; i < count; ++i)
        save(store, channelKey, i, staySeconds);
}

std::uint64_t VisitCounter::departures(std::string_view channelKey)
{
    const auto& counts = departureCounts();
    const auto it = counts.find(channelKey);
    return it == counts.end() ? 0 : it->second;
}

void VisitCounter::acknowledgeUpload(tk::UserDefaults& store, std::string_view channelKey, int index, long long sent,
                                     std::uint64_t departuresAtSend)
{
    const std::string name = key(channelKey, index);
    // Checking presence first matters: setInteger would otherwise write the key back and leave the
    // channel with only some counters.
    if (name.empty() || !store.objectForKey(name))
        return;
    if (index == 1 && departures(channelKey) != departuresAtSend)
        return;
    // For example, a stored 7 after sending 5 leaves 2, the growth counted while the request was
    // out.
    store.setInteger(std::max(0LL, store.integerForKey(name) - sent), name);
}

std::vector<long long> VisitCounter::storedValues(const tk::UserDefaults& store, std::string_view channelKey)
{
    std::vector<long long> values;
    for (const auto& name : keys(channelKey))
        if (store.objectForKey(name))
            values.push_back(store.integerForKey(name));
    return values;
}
