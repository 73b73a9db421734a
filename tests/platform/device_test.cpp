// Project
#include "platform/device.h"

// Test framework
#include <gtest/gtest.h>

// System
#include <cstdlib>
#include <unistd.h>

// Standard library
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the requests it is given and answers each with true.
class RecordingDevice : public platform::Device {
public:
    bool request(std::uint32_t code, const void *, std::size_t inSize, void *, std::size_t outSize) override
    {
        codes.push_back(code);
        sizes.emplace_back(inSize, outSize);
        return code != refusedCode;
    }
    std::uint32_t refusedCode = 0;  // a request with this code fails
    std::vector<std::uint32_t> codes;
    std::vector<std::pair<std::size_t, std::size_t>> sizes;
};

class DeviceTest : public testing::Test {
protected:
    void TearDown() override { platform::SetDeviceProvider(nullptr); }
};

TEST_F(DeviceTest, InstalledProviderAnswersInsteadOfTheSystem)
{
    std::vector<std::string> opened;
    RecordingDevice *made = nullptr;
    platform::SetDeviceProvider([&](const std::string &path) -> std::unique_ptr<platform::Device> {
        opened.push_back(path);
        auto device = std::make_unique<RecordingDevice>();
        made = device.get();
        return device;
    });
    auto device = platform::OpenDevice("/dev/qrellis0");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(opened, std::vector<std::string>{"/dev/qrellis0"});
    EXPECT_EQ(device.get(), made) << "the provider's device, not the system's";
    const unsigned char in[2] = {0x10, 0x20};
    unsigned char out[4] = {};
    ASSERT_TRUE(device->request(3, in, sizeof in, out, sizeof out));
    EXPECT_EQ(made->codes, std::vector<std::uint32_t>{3});
    EXPECT_EQ(made->sizes, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 4}}));
}

// A device that takes no batch of its own sends it one request after the other, in order,
// and stops at the first that fails.
TEST_F(DeviceTest, ABatchIsSentInOrderUpToTheFirstFailure)
{
    const platform::DeviceRequest batch[] = {
        {.code = 1, .in = nullptr, .inSize = 0, .out = nullptr, .outSize = 0},
        {.code = 2, .in = nullptr, .inSize = 0, .out = nullptr, .outSize = 0},
        {.code = 3, .in = nullptr, .inSize = 0, .out = nullptr, .outSize = 0},
    };
    RecordingDevice whole;
    EXPECT_TRUE(whole.requests(batch, 3));
    EXPECT_EQ(whole.codes, (std::vector<std::uint32_t>{1, 2, 3}));
    RecordingDevice cut;
    cut.refusedCode = 2;
    EXPECT_FALSE(cut.requests(batch, 3));
    EXPECT_EQ(cut.codes, (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(DeviceTest, ProviderMayRefuse)
{
    platform::SetDeviceProvider([](const std::string &) { return nullptr; });
    EXPECT_EQ(platform::OpenDevice("/dev/null"), nullptr);
}

TEST_F(DeviceTest, EmptyProviderRestoresTheRealDevices)
{
    platform::SetDeviceProvider([](const std::string &) { return nullptr; });
    platform::SetDeviceProvider(nullptr);
    EXPECT_NE(platform::OpenDevice("/dev/null"), nullptr);
}

TEST_F(DeviceTest, MissingDeviceIsNotCreated)
{
    char folder[] = "/tmp/velmora-device-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/qrellis0";
    EXPECT_EQ(platform::OpenDevice(path), nullptr);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    rmdir(folder);
}

// /dev/null opens but answers no request code: the failure must reach the caller.
TEST_F(DeviceTest, RealDeviceReportsAFailedRequest)
{
    auto device = platform::OpenDevice("/dev/null");
    ASSERT_NE(device, nullptr);
    const std::uint32_t in = 0x1234;
    std::uint32_t out = 0xAAAA5555;
    EXPECT_FALSE(device->request(0x80002000, &in, sizeof in, &out, sizeof out));
    EXPECT_EQ(out, 0xAAAA5555u);
}

}  // namespace
