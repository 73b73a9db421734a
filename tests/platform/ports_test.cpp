// Project
#include "platform/ports.h"

// Test framework
#include <gtest/gtest.h>

// Standard library
#include <map>
#include <utility>
#include <vector>

namespace {

class RecordingPorts : public platform::PortIo {
public:
    bool enable(std::uint16_t base, std::uint16_t count) override
    {
        enabled.emplace_back(base, count);
        return true;
    }
    std::uint16_t in16(std::uint16_t port) override { return values[port]; }
    void out16(std::uint16_t port, std::uint16_t value) override { values[port] = value; }

    std::vector<std::pair<std::uint16_t, std::uint16_t>> enabled;
    std::map<std::uint16_t, std::uint16_t> values;
};

TEST(Ports, InstalledPortsAreUsedUntilRemoved)
{
    RecordingPorts fake;
    platform::SetPortIo(&fake);
    EXPECT_EQ(&platform::Ports(), &fake);
    EXPECT_TRUE(platform::Ports().enable(0x260, 16));
    EXPECT_EQ(fake.enabled, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x260, 16}}));
    platform::SetPortIo(nullptr);
    EXPECT_NE(&platform::Ports(), &fake);
    platform::Ports().enable(0x260, 16);
    EXPECT_EQ(fake.enabled.size(), 1u) << "the removed ports are no longer called";
}

// Without a granted range the real ports answer like an empty bus instead of faulting.
TEST(Ports, RealPortsOutsideAGrantedRangeReadAsAllOnes)
{
    platform::SetPortIo(nullptr);
    platform::PortIo &real = platform::Ports();
    EXPECT_EQ(real.in16(0x360), 0xFFFF);
    // A write there goes nowhere (and does not fault): the port still reads as all ones.
    real.out16(0x360, 0x1234);
    EXPECT_EQ(real.in16(0x360), 0xFFFF);
    EXPECT_FALSE(real.enable(0xFFFF, 2));
}

}  // namespace
