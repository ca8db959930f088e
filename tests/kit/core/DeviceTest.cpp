/*
 * Checks that kit::Device reports a non-empty system name and machine and a version of only digits
 * and dots. Also checks that uniqueIdentifierForMachineId turns a machine id into a 40-character
 * lowercase hex digest.
 */
#include "kit/core/Device.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceTest, DescribesThisMachine) {
    const auto& device = kit::Device::currentDevice();
    EXPECT_FALSE(device.systemName().empty());
    EXPECT_FALSE(device.machine().empty());
    EXPECT_EQ(device.systemVersion().find_first_not_of("0123456789."), std::string::npos);
}

TEST(DeviceTest, UniqueIdentifierIsAStableDigestOfTheMachineId) {
    auto identifier = kit::uniqueIdentifierForMachineId("4c4c4544003457108052b4c04f4b4e32");
    ASSERT_TRUE(identifier);
    EXPECT_EQ(identifier->size(), 40u);
    EXPECT_EQ(identifier->find_first_not_of("0123456789abcdef"), std::string::npos);
    // Equal ids give equal digests and a one-character change gives a different one. An empty id
    // gives no identifier.
    EXPECT_EQ(identifier, kit::uniqueIdentifierForMachineId("4c4c4544003457108052b4c04f4b4e32"));
    EXPECT_NE(identifier, kit::uniqueIdentifierForMachineId("4c4c4544003457108052b4c04f4b4e33"));
    EXPECT_EQ(identifier->find("4c4c4544"), std::string::npos) << "the machine id is not sent";
    EXPECT_FALSE(kit::uniqueIdentifierForMachineId(""));
}

}  // namespace
