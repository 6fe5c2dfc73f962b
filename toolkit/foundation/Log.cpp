#include "foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace tk {

namespace {
struct Sink {
    std::mutex mutex;
    std::vector<std::string> lines;
    bool echo = true;
};
Sink& sink()
{
    // Never destroyed: threads may log during exit, after static destructors
    // have begun.
    static auto* s = new Sink;
    return *s;
}
constexpr std::size_t kMaxLines = 10000;
} // namespace

void log(const std::string& line)
{
    auto& s = sink();
    std::lock_guard lock(s.mutex);
    if (s.lines.size() >= kMaxLines)
        s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxLines / 2);
    s.lines.push_back(line);
    // Under the lock, so that lines from two threads reach standard error whole.
    if (s.echo)
        std::fprintf(stderr, "%s\n", line.c_str());
}

std::vector<std::string> LogSink::lines()
{
    auto& s = sink();
    std::lock_guard lock(s.mutex);
    return s.lines;
}

void LogSink::clear()
{
    auto& s = sink();
    std::lock_guard lock(s.mutex);
    s.lines.clear();
}

void LogSink::setEcho(bool echo)
{
    auto& s = sink();
    std::lock_guard lock(s.mutex);
    s.echo = echo;
}

bool LogSink::contains(const std::string& line)
{
    auto& s = sink();
    std::lock_guard lock(s.mutex);
    return std::find(s.lines.begin(), s.lines.end(), line) != s.lines.end();
}

} // namespace tk
