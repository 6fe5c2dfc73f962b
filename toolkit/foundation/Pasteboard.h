#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tk {

// The general pasteboard: the text the app copied last. It lives
// in the process (the host may mirror it to the desktop's clipboard by
// watching changeCount()); nothing is stored on disk.
class Pasteboard {
public:
    static Pasteboard& general();

    // Nothing until something is copied.
    const std::optional<std::string>& string() const { return string_; }
    void setString(std::string text);
    void clear();
    // Grows by one with every change.
    std::uint64_t changeCount() const { return changeCount_; }

    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

private:
    Pasteboard() = default;
    std::optional<std::string> string_;
    std::uint64_t changeCount_ = 0;
};

} // namespace tk
