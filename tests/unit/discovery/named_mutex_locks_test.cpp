// On Windows the copies' slots and the devices' locks are named mutexes: taken atomically, one
// holder at a time, given back with the holder.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/device_lock.h"
#include "discovery/instance_slots.h"

namespace rqt60 {
namespace {

std::string TestBaseName() {
    return "rqt60 slot test " + std::to_string(::GetCurrentProcessId());
}

TEST(NamedMutexSlots, LowestFreeFirstTwentyAtMostAndAGapIsFilled) {
    const std::string base = TestBaseName();
    std::vector<InstanceSlot> held;
    for (int n = 1; n <= kInstanceSlotCount; ++n) {
        held.push_back(InstanceSlot::ClaimLowestFree(base));
        ASSERT_TRUE(held.back().held());
        EXPECT_EQ(held.back().number(), n);
    }
    EXPECT_FALSE(InstanceSlot::ClaimLowestFree(base).held());
    held[2] = InstanceSlot();  // copy 3 ends
    const InstanceSlot again = InstanceSlot::ClaimLowestFree(base);
    EXPECT_EQ(again.number(), 3);
    EXPECT_FALSE(InstanceSlot::Claim(5, base).held());
}

TEST(NamedMutexDeviceLock, OneHolderTheSecondToldWhoAndFreeOnceItEnds) {
    const std::string device = "test:" + std::to_string(::GetCurrentProcessId()) + ":device";
    auto first =
        std::make_unique<DeviceLock>(DeviceLock::Take(device, "rqt60-cli, copy 2, process 1"));
    ASSERT_TRUE(first->held());
    std::string heldBy;
    EXPECT_FALSE(DeviceLock::Take(device, "second", &heldBy).held());
    EXPECT_EQ(heldBy, "rqt60-cli, copy 2, process 1");
    EXPECT_EQ(DeviceLock::HeldBy(device), "rqt60-cli, copy 2, process 1");
    first.reset();
    EXPECT_EQ(DeviceLock::HeldBy(device), "");
    EXPECT_TRUE(DeviceLock::Take(device, "second").held());
    EXPECT_TRUE(DeviceLock::Take("", "own device").held());
}

}  // namespace
}  // namespace rqt60
