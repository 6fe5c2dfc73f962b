#pragma once

#include <fstream>
#include <string>

namespace test {

// How many threads this process has now (from /proc), -1 when unknown.
// A test that forks checks it is 1: forking is only safe without others.
inline int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

} // namespace test
