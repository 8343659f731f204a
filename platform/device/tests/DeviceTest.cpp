/*
 * Exercises the device layer through a fake driver that is registered before each fixture test and
 * removed after it. The fake lists three devices, of which one refuses to open, and counts the
 * opens that succeed. Tests take their paths from enumeration, as a real caller would, then check
 * exclusive access, the in-place control buffer and the behaviour of closed handles. The
 * identifier parser is tested separately, without the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "plat/dev/Device.h"

namespace {

using namespace plat::dev;

const Guid kClass = *Guid::Parse("{22222222-0000-0000-0000-0000000000AB}");

// A driver whose devices echo the request with every byte incremented; "locked" never opens.
class EchoInstance : public DeviceInstance {
public:
    explicit EchoInstance(uint8_t* shared) : shared_(shared) {}
    bool Control(uint32_t code, void* buffer, uint32_t size, uint32_t* returned) override {
        // The one code the fake accepts; any other stands for a request the driver refuses.
        if (code != 0x1234) return false;
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < size; ++i) ++bytes[i];
        if (returned) *returned = size;
        return true;
    }
    uint8_t* SharedBase() override { return shared_; }

private:
    uint8_t* shared_;
};

class EchoProvider : public DeviceProvider {
public:
    std::vector<std::string> DeviceNames() override { return {"dev0", "locked", "dev2"}; }
    std::unique_ptr<DeviceInstance> Open(const std::string& name) override {
        if (name == "locked") return nullptr;
        ++opens;
        return std::make_unique<EchoInstance>(shared);
    }
    // Handed to each instance as its shared base, so a test can compare the address it gets back.
    // The provider must therefore outlive the instances that use it.
    uint8_t shared[16]{};
    // Counts only the opens that returned an instance; "locked" returns before the increment.
    int opens = 0;
};

class DeviceLayer : public ::testing::Test {
protected:
    void SetUp() override {
        provider_ = std::make_shared<EchoProvider>();
        RegisterProvider(kClass, provider_);
    }
    void TearDown() override { UnregisterProvider(kClass, provider_.get()); }
    std::shared_ptr<EchoProvider> provider_;
};

TEST(Guid, ParsesAndPrintsTheBoardClass) {
    const auto guid = Guid::Parse("{11111111-0000-0000-0000-000000aaaa00}");
    ASSERT_TRUE(guid);
    EXPECT_EQ(guid->bytes[0], 0x11);
    // The last group, 000000aaaa00, fills bytes 10 to 15, which puts its first aa in byte 13.
    EXPECT_EQ(guid->bytes[13], 0xAA);
    EXPECT_EQ(guid->ToString(), "{11111111-0000-0000-0000-000000AAAA00}");
    EXPECT_EQ(Guid::Parse("11111111-0000-0000-0000-000000AAAA00"), guid);
    // Besides the empty text, these are one digit short (37 characters), have an x where a dash
    // belongs, and have a g among the hex digits.
    for (const char* bad : {"", "{11111111-0000-0000-0000-000000AAAA0}", "{11111111x0000-0000-0000-000000AAAA00}",
                            "{1111111g-0000-0000-0000-000000AAAA00}"})
        EXPECT_FALSE(Guid::Parse(bad)) << bad;
}

TEST_F(DeviceLayer, EnumeratesInIndexOrderPerClass) {
    const auto paths = EnumerateDeviceInterfaces(kClass);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_NE(paths[0], paths[2]);
    EXPECT_TRUE(EnumerateDeviceInterfaces(*Guid::Parse("{33333333-0000-0000-0000-000000000000}")).empty());
}

TEST_F(DeviceLayer, OpenIsExclusiveUntilClosed) {
    const auto paths = EnumerateDeviceInterfaces(kClass);
    DeviceHandle first = OpenDevice(paths[0]);
    ASSERT_NE(first, kInvalidDevice);
    EXPECT_EQ(OpenDevice(paths[0]), kInvalidDevice);
    DeviceHandle other = OpenDevice(paths[2]);
    EXPECT_NE(other, kInvalidDevice);
    // The provider returns null here, after the layer has already claimed the path and must
    // release it again.
    EXPECT_EQ(OpenDevice(paths[1]), kInvalidDevice) << "a device that does not open";
    EXPECT_EQ(OpenDevice("no such path"), kInvalidDevice);
    CloseDevice(first);
    DeviceHandle again = OpenDevice(paths[0]);
    EXPECT_NE(again, kInvalidDevice);
    CloseDevice(again);
    CloseDevice(other);
    CloseDevice(nullptr);
    // The three are first, other and again. The second open of paths[0] was refused by the layer
    // before it reached the provider.
    EXPECT_EQ(provider_->opens, 3);
}

TEST_F(DeviceLayer, ControlUsesOneBufferInAndOut) {
    DeviceHandle handle = OpenDevice(EnumerateDeviceInterfaces(kClass)[0]);
    ASSERT_NE(handle, kInvalidDevice);
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t returned = 0;
    EXPECT_TRUE(DeviceIoControl(handle, 0x1234, buffer, sizeof buffer, &returned));
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[7], 9);
    EXPECT_FALSE(DeviceIoControl(handle, 0x9999, buffer, sizeof buffer, &returned));
    // The null buffer is turned down by the layer itself, so the fake's loop never sees it.
    EXPECT_FALSE(DeviceIoControl(handle, 0x1234, nullptr, 4, &returned));
    EXPECT_EQ(DeviceSharedBase(handle), provider_->shared);
    CloseDevice(handle);
    // The handle's value is used only as a key for the lookup here, which no longer finds it.
    EXPECT_FALSE(DeviceIoControl(handle, 0x1234, buffer, sizeof buffer, &returned)) << "closed handle";
    EXPECT_EQ(DeviceSharedBase(handle), nullptr);
}

}  // namespace
