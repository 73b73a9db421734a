// Project
#include "platform/debug.h"

// Test framework
#include <gtest/gtest.h>

// System
#include <cstdlib>

// Standard library
#include <ostream>
#include <string>

namespace {

struct DebugCase {
    const char *name;
    const char *value;  // nullptr: unset
    bool enabled;
};

void PrintTo(const DebugCase &c, std::ostream *os)
{
    *os << c.name;
}

class DebugOutputTest : public testing::TestWithParam<DebugCase> {
protected:
    void TearDown() override { unsetenv("VELMORA_DEBUG"); }
};

TEST_P(DebugOutputTest, WritesToStandardErrorOnlyWhenEnabled)
{
    const DebugCase &c = GetParam();
    if (c.value != nullptr)
        setenv("VELMORA_DEBUG", c.value, 1);
    else
        unsetenv("VELMORA_DEBUG");
    EXPECT_EQ(platform::DebugEnabled(), c.enabled);
    testing::internal::CaptureStderr();
    platform::DebugOutput("frame %d of %s", 3, "five");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, c.enabled ? "frame 3 of five\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Environment, DebugOutputTest,
                         testing::Values(DebugCase{"Unset", nullptr, false},
                                         DebugCase{"Empty", "", false},
                                         DebugCase{"One", "1", true},
                                         DebugCase{"Word", "yes", true}),
                         [](const testing::TestParamInfo<DebugCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
