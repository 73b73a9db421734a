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
#include <vector>

namespace {

// Answers every request by echoing its input bytes back incremented by the code.
class EchoDevice : public platform::Device {
public:
    bool request(std::uint32_t code, const void *in, std::size_t inSize, void *out,
                 std::size_t outSize) override
    {
        if (outSize > inSize)
            return false;
        const auto *bytes = static_cast<const unsigned char *>(in);
        auto *answer = static_cast<unsigned char *>(out);
        for (std::size_t i = 0; i < outSize; ++i)
            answer[i] = static_cast<unsigned char>(bytes[i] + code);
        return true;
    }
};

class DeviceTest : public testing::Test {
protected:
    void TearDown() override { platform::SetDeviceProvider(nullptr); }
};

TEST_F(DeviceTest, InstalledProviderAnswersInsteadOfTheSystem)
{
    std::vector<std::string> opened;
    platform::SetDeviceProvider([&](const std::string &path) -> std::unique_ptr<platform::Device> {
        opened.push_back(path);
        return std::make_unique<EchoDevice>();
    });
    auto device = platform::OpenDevice("/dev/qrellis0");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(opened, std::vector<std::string>{"/dev/qrellis0"});
    const unsigned char in[2] = {0x10, 0x20};
    unsigned char out[2] = {};
    ASSERT_TRUE(device->request(3, in, sizeof in, out, sizeof out));
    EXPECT_EQ(out[0], 0x13);
    EXPECT_EQ(out[1], 0x23);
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
