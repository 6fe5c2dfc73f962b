#pragma once

#include "foundation/Json.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tk {

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender, or nullptr
    Json userInfo;                // null when none
};

// Observers are held weakly: observe() returns a token; when the token is
// released (or remove() is called) the observer is never called again. An
// observer that lives as long as its owner keeps the token as a member.
// Posting runs the observers of that name synchronously, in the order they
// were added; observers added or removed during a post take effect from the
// next post.
class NotificationCenter {
public:
    using Token = std::shared_ptr<void>;
    static NotificationCenter& defaultCenter();

    // `object` filters by sender; nullptr observes every sender.
    [[nodiscard]] Token observe(const std::string& name, std::function<void(const Notification&)> block,
                                const void* object = nullptr);
    void remove(const Token& token);
    void post(const std::string& name, const void* object = nullptr, const Json& userInfo = nullptr);

    std::size_t observerCount(const std::string& name) const;

private:
    struct Entry;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace tk
