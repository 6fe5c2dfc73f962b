#include "foundation/NotificationCenter.h"

#include <algorithm>

namespace tk {

struct NotificationCenter::Entry {
    std::string name;
    const void* object = nullptr;
    std::function<void(const Notification&)> block;
    const void* registration = nullptr;
    bool active = true;
};

// What the token holds: releasing the last copy of it ends the observation.
// It never points back at the centre, so a token may outlive its centre.
struct NotificationCenter::Registration {
    std::shared_ptr<Entry> entry;
    ~Registration() { entry->active = false; }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter::Token NotificationCenter::observe(const std::string& name,
                                                      std::function<void(const Notification&)> block,
                                                      const void* object)
{
    purge();
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->object = object;
    entry->block = std::move(block);
    auto registration = std::make_shared<Registration>();
    registration->entry = entry;
    entry->registration = registration.get();
    entries_.push_back(std::move(entry));
    return registration;
}

void NotificationCenter::remove(const Token& token)
{
    if (!token)
        return;
    for (const auto& entry : entries_)
        if (entry->registration == token.get())
            entry->active = false;
    purge();
}

void NotificationCenter::post(const std::string& name, const void* object, const Json& userInfo)
{
    purge();
    // The snapshot keeps each entry, and so its block, alive while it runs,
    // even if the block releases its own token.
    std::vector<std::shared_ptr<Entry>> targets;
    for (const auto& entry : entries_)
        if (entry->active && entry->name == name && (!entry->object || entry->object == object))
            targets.push_back(entry);
    const Notification notification{name, object, userInfo};
    for (const auto& entry : targets)
        if (entry->active && entry->block)
            entry->block(notification);
}

std::size_t NotificationCenter::observerCount(const std::string& name) const
{
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return entry->active && entry->name == name;
    }));
}

void NotificationCenter::purge()
{
    std::erase_if(entries_, [](const auto& entry) { return !entry->active; });
}

} // namespace tk
