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
// released (or remove() is called) the observer is never called again, not
// even later in a post that is under way. An observer that lives as long as
// its owner keeps the token as a member.
// Posting runs the observers of that name synchronously, in the order they
// were added. The observers to run are taken when the post starts: one added
// during a post is first called by the next post. An observer may release
// its own token while it runs. Main thread only.
class NotificationCenter {
public:
    using Token = std::shared_ptr<void>;
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();

    // `object` filters by sender; nullptr observes every sender.
    [[nodiscard]] Token observe(const std::string& name, std::function<void(const Notification&)> block,
                                const void* object = nullptr);
    // A token from observe(); anything else is ignored.
    void remove(const Token& token);
    void post(const std::string& name, const void* object = nullptr, const Json& userInfo = nullptr);

    // Observers of `name` whose tokens are still held.
    std::size_t observerCount(const std::string& name) const;

    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

private:
    struct Entry;
    struct Registration;
    void purge();
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace tk
