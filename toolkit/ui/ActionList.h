#pragma once

#include "ui/Object.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace tk {

// Target–action as controls and gesture recognisers keep it. Each entry is an
// action plus, usually, the weak lifetime of the object that asked for it (see
// Object): once that object dies the entry is dropped and never called. An
// entry added without an owner is held strongly; it must not capture its own
// control, or the two keep each other alive.
template <class Sender>
class ActionList {
public:
    using Action = std::function<void(Sender&)>;
    using Handle = std::uint64_t;

    Handle add(std::weak_ptr<void> owner, Action action, unsigned mask = ~0u)
    {
        entries_.push_back({std::move(owner), true, std::move(action), mask, ++lastHandle_});
        return lastHandle_;
    }
    Handle addUnowned(Action action, unsigned mask = ~0u)
    {
        entries_.push_back({{}, false, std::move(action), mask, ++lastHandle_});
        return lastHandle_;
    }
    void remove(Handle handle)
    {
        std::erase_if(entries_, [&](const Entry& e) { return e.handle == handle; });
    }
    // Removes `mask` from every entry of `owner`; entries left with no event go.
    void removeOwner(const std::weak_ptr<void>& owner, unsigned mask = ~0u)
    {
        for (auto& e : entries_)
            if (e.owned && !e.owner.owner_before(owner) && !owner.owner_before(e.owner))
                e.mask &= ~mask;
        std::erase_if(entries_, [](const Entry& e) { return e.mask == 0; });
    }
    void clear() { entries_.clear(); }

    // Runs the live actions that listen to any event of `mask`, in the order
    // they were added. Entries added or removed by an action take effect from
    // the next send.
    void send(Sender& sender, unsigned mask = ~0u)
    {
        std::erase_if(entries_, [](const Entry& e) { return e.owned && e.owner.expired(); });
        auto snapshot = entries_;
        for (auto& e : snapshot) {
            if (!(e.mask & mask))
                continue;
            std::shared_ptr<void> keep = e.owned ? e.owner.lock() : nullptr;
            if (e.owned && !keep)
                continue;
            if (e.action)
                e.action(sender);
        }
    }
    std::size_t count(unsigned mask = ~0u) const
    {
        return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return (e.mask & mask) && (!e.owned || !e.owner.expired());
        }));
    }

private:
    struct Entry {
        std::weak_ptr<void> owner;
        bool owned = false;
        Action action;
        unsigned mask = 0;
        Handle handle = 0;
    };
    std::vector<Entry> entries_;
    Handle lastHandle_ = 0;
};

// A member function as an action: `void T::m(S*)` gets the sender cast to S
// (nullptr when it is no S), `void T::m()` gets nothing. The raw target
// pointer is safe to keep because ActionList calls only while it lives.
template <class Sender, class T, class S>
std::function<void(Sender&)> bindAction(T* target, void (T::*method)(S*))
{
    return [target, method](Sender& sender) {
        S* s;
        if constexpr (std::is_base_of_v<S, Sender>)
            s = &sender;
        else
            s = dynamic_cast<S*>(&sender);
        (target->*method)(s);
    };
}

template <class Sender, class T>
std::function<void(Sender&)> bindAction(T* target, void (T::*method)())
{
    return [target, method](Sender&) { (target->*method)(); };
}

} // namespace tk
