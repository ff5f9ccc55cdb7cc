#include "discovery/device_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace rqt60 {
namespace {

// An identity of this test run's own, so the tests never meet a running copy of the tool.
std::string TestIdentity(const char* port) {
    return "test:" + std::to_string(::getpid()) + ":" + port;
}

// A private directory for $XDG_RUNTIME_DIR, as a session has.
std::string MakeRuntimeDirectory() {
    char path[] = "/tmp/rqt60-lock-test-XXXXXX";
    return ::mkdtemp(path) != nullptr ? path : "";
}

// One writer per device, whatever the runs' environments: the second is told who holds it, and
// once the first lets go the device is free again. Another device is not held by it.
TEST(DeviceLock, OneHolderPerDeviceWhateverTheSessionsRuntimeDirectory) {
    const std::string device = TestIdentity("TARN RQT-60:in");
    const std::string sessionA = MakeRuntimeDirectory();
    const std::string sessionB = MakeRuntimeDirectory();
    ASSERT_FALSE(sessionA.empty() || sessionB.empty());

    ::setenv("XDG_RUNTIME_DIR", sessionA.c_str(), 1);
    DeviceLock first = DeviceLock::Take(device, "rqt60-cli, copy 2, process 1");
    ASSERT_TRUE(first.held());

    ::setenv("XDG_RUNTIME_DIR", sessionB.c_str(), 1);
    std::string heldBy;
    EXPECT_FALSE(DeviceLock::Take(device, "rqt60-updater, copy 1, process 2", &heldBy).held());
    EXPECT_EQ(heldBy, "rqt60-cli, copy 2, process 1");
    EXPECT_EQ(DeviceLock::HeldBy(device), "rqt60-cli, copy 2, process 1");
    EXPECT_TRUE(DeviceLock::Take(TestIdentity("TARN RQT-60 (2):in"), "other").held());

    first = DeviceLock();
    EXPECT_EQ(DeviceLock::HeldBy(device), "");
    EXPECT_TRUE(DeviceLock::Take(device, "rqt60-updater, copy 1, process 2").held());
    ::unsetenv("XDG_RUNTIME_DIR");
    ::rmdir(sessionA.c_str());
    ::rmdir(sessionB.c_str());
}

// A device of the program's own (the in-process one) has no identity and needs no lock; what a
// holder wrote is passed on only as printable text.
TEST(DeviceLock, OwnDeviceIsNeverGuardedAndHolderTextStaysPrintable) {
    EXPECT_TRUE(DeviceLock::Take("", "x").held());
    EXPECT_TRUE(DeviceLock::Take("", "y").held());
    EXPECT_EQ(DeviceLock::HeldBy(""), "");

    const std::string device = TestIdentity("odd");
    const DeviceLock held = DeviceLock::Take(device, "rqt60-cli\n\x1b[2J, copy 1");
    std::string heldBy;
    EXPECT_FALSE(DeviceLock::Take(device, "second", &heldBy).held());
    EXPECT_EQ(heldBy, "rqt60-cli[2J, copy 1");
}

}  // namespace
}  // namespace rqt60
