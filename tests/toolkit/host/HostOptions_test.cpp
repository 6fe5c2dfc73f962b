/*
 * Tests command-line parsing for the host. HostOptions::parse reads argc/argv into a HostOptions
 * and returns false with a message in error on bad input. The local helper prepends a program
 * name, so the test lists hold only options.
 */
#include "host/HostOptions.h"

#include <gtest/gtest.h>

#include <vector>

using tk::host::HostOptions;

namespace {
bool parse(std::vector<const char*> args, HostOptions& options, std::string& error)
{
    args.insert(args.begin(), "newsreader");
    return HostOptions::parse(static_cast<int>(args.size()), args.data(), options, error);
}
} // namespace

TEST(HostOptions, ReadsEveryOption)
{
    HostOptions o;
    std::string error;
    // All options in one call; --automation sets automationOnStandardInput.
    ASSERT_TRUE(parse({"--settings", "/tmp/s.json", "--data", "/tmp/d", "--size", "320x480", "--scale", "3",
                       "--headless", "--automation", "--automation-socket", "/tmp/a.sock", "--screenshot",
                       "/tmp/shot.png", "--first-content-exit"},
                      o, error))
        << error;
    EXPECT_EQ(o.settingsFile, "/tmp/s.json");
    EXPECT_EQ(o.dataFolder, "/tmp/d");
    EXPECT_EQ(o.size, (tk::Size{320, 480}));
    EXPECT_EQ(o.scale, 3.0);
    // The screenshot scale follows --scale when one is given.
    EXPECT_EQ(o.screenshotScale(), 3.0);
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.automationOnStandardInput);
    EXPECT_EQ(o.automationSocket, "/tmp/a.sock");
    EXPECT_EQ(o.screenshotFile, "/tmp/shot.png");
    EXPECT_TRUE(o.firstContentExit);

    // Parsing no options into the same object resets each field to its default, and the screenshot
    // scale falls back to 2.
    ASSERT_TRUE(parse({}, o, error));
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.firstContentExit);
    // Without --size, size holds no value.
    EXPECT_FALSE(o.size);
    EXPECT_EQ(o.screenshotScale(), 2.0);
}

TEST(HostOptions, RefusesBadInput)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--settings"}, "--settings needs a value"},
        {{"--screenshot", ""}, "--screenshot needs a value"},
        {{"--size", "375"}, "WIDTHxHEIGHT"},
        {{"--size", "0x667"}, "WIDTHxHEIGHT"},
        {{"--size", "375x-1"}, "WIDTHxHEIGHT"},
        {{"--size", "375x667x2"}, "WIDTHxHEIGHT"},
        {{"--scale", "0"}, "from 1 to 4"},
        {{"--scale", "9"}, "from 1 to 4"},
        {{"--scale", "two"}, "from 1 to 4"},
    };
    for (const auto& c : cases) {
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << c.args[0];
        // Only a fragment of the message is checked.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}
