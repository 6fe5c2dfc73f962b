/*
 * Runs the gtest tests inside a new temporary data folder. main creates the folder, points
 * tk::Paths and test::dataFolder() at it, loads the settings from the source tree, switches the
 * main run loop to a manual clock, and turns off log echo unless NEWSREADER_TEST_LOG is set.
 * Afterwards it removes the folder, ignoring errors, and returns the test result.
 */
#include "support/TestEnvironment.h"

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace test {

namespace {
std::string& folder()
{
    static std::string f;
    return f;
}
} // namespace

std::string dataFolder() { return folder(); }
std::string sourceDir() { return NEWSREADER_SOURCE_DIR; }
std::string binaryDir() { return NEWSREADER_BINARY_DIR; }

} // namespace test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // mkdtemp fills in the six X's in place, so tmpl holds the created folder's name once it
    // succeeds.
    std::string tmpl = (std::filesystem::temp_directory_path() / "newsreader-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        perror("mkdtemp");
        return 2;
    }
    test::folder() = tmpl;
    tk::Paths::setDataFolder(tmpl);
    tk::Settings::load(test::sourceDir() + "/config/settings.json");
    tk::RunLoop::main().useManualClock();
    if (!std::getenv("NEWSREADER_TEST_LOG"))
        tk::LogSink::setEcho(false);

    int result = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return result;
}
