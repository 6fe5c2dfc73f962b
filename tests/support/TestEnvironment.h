#pragma once

#include <string>

namespace test {

// Every test process runs in a fresh data folder (removed at exit), with the
// repository's settings file and the run loop on a manual clock.
std::string dataFolder();
std::string sourceDir();
std::string binaryDir();

} // namespace test
