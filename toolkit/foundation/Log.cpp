#include "foundation/Log.h"

#include <algorithm>
#include <cstdio>

namespace tk {

namespace {
struct Sink {
    std::vector<std::string> lines;
    bool echo = true;
};
Sink& sink()
{
    static Sink s;
    return s;
}
constexpr std::size_t kMaxLines = 10000;
} // namespace

void log(const std::string& line)
{
    auto& s = sink();
    if (s.lines.size() >= kMaxLines)
        s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxLines / 2);
    s.lines.push_back(line);
    if (s.echo)
        std::fprintf(stderr, "%s\n", line.c_str());
}

std::vector<std::string> LogSink::lines() { return sink().lines; }
void LogSink::clear() { sink().lines.clear(); }
void LogSink::setEcho(bool echo) { sink().echo = echo; }

bool LogSink::contains(const std::string& line)
{
    const auto& l = sink().lines;
    return std::find(l.begin(), l.end(), line) != l.end();
}

} // namespace tk
