// The CLI's runs against the simulated device, in-process, interrupted while they wait: the
// run's stderr read through a pipe as it is written (Linux).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/wakeup.h"
#include "cli_test_support.h"
#include "discovery/device_lock.h"
#include "discovery/instance_slots.h"
#include "midi/null_midi_system.h"
#include "midi/virtual/virtual_midi_system.h"
#include "support/fast_timing.h"
#include "update/firmware_image.h"

namespace rqt60 {
namespace {

using testing::RunCliCaptured;
using testing::ShippedDevice;

// An interrupt (Ctrl+C or SIGTERM) while the worker waits ends the run as closing the window
// does: at once, with no error and nothing further sent; one line says what state the device was
// left in.
TEST(CliRunTest, InterruptDuringAWaitEndsTheRunAndTellsTheDevicesState) {
    struct Case {
        const char* name;
        bool holdsImage;   // the device's MAIN already holds the image: the comparison reads it
        RequestKind held;  // the replies held back from the first of these on
        int skip;
        const char* interruptAt;  // a text on stderr
        int signal;
        int exitCode;
        const char* line;
        int erases;
    };
    const Case cases[] = {
        // Reads of about 3.4 KiB: "compare  10%" comes with the pass's eighth read or so, before
        // the held one.
        {"Ctrl+C in the comparison", true, RequestKind::Read, 19, "compare  10%", SIGINT, 130,
         "The run was interrupted. Nothing was changed on the device.\n", 0},
        {"Ctrl+C entering update mode", false, RequestKind::EnterUpdate, 0, "Erasing Flash memory.",
         SIGINT, 130,
         "The run was interrupted. Nothing was erased, but the device is in update mode: run "
         "`rqt60-cli update --force` to complete the update.\n",
         0},
        {"SIGTERM in the write", false, RequestKind::Write, 150, "2/2 write  10%", SIGTERM, 143,
         "The run was stopped by SIGTERM. The device is in update mode and its MAIN firmware may "
         "not be complete: run `rqt60-cli update --force` to write it whole and end update mode.\n",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceModel model = ShippedDevice();
        if (c.holdsImage) model.Fill(kMainRegion, LoadFirmwareImage(kMainImageId)->bytes);
        VirtualMidiSystem system(std::move(model));
        FaultRule hold;
        hold.action = FaultRule::Action::Late;  // kept until released: the run would wait
        hold.on = c.held;
        hold.skip = c.skip;
        hold.count = -1;
        system.WithModel([&](DeviceModel& m) { m.SetFaultPlan({{hold}}); });

        int errPipe[2];
        ASSERT_EQ(::pipe(errPipe), 0);
        Wakeup interrupt;
        std::string err;
        // Interrupts once the run has said the text, then reads on to the end.
        std::thread watcher([&] {
            char buffer[256];
            ssize_t n;
            bool sent = false;
            while ((n = ::read(errPipe[0], buffer, sizeof buffer)) > 0) {
                err.append(buffer, static_cast<size_t>(n));
                if (!sent && err.find(c.interruptAt) != std::string::npos) {
                    interrupt.Add(1);
                    sent = true;
                }
            }
        });

        std::FILE* errFile = ::fdopen(errPipe[1], "w");
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
        const std::string base = testing::TestSlotBaseName();
        CliEnvironment env;
        env.out = out.get();
        env.err = errFile;
        env.interrupt = interrupt.handle();
        env.interruptSignal = c.signal;
        env.slotBaseName = base;
        env.openMidiSystem = [&](MidiChoice, MidiOpenFailure*, const MidiOpenLimits&) {
            return std::make_unique<testing::BorrowedMidiSystem>(system);
        };
        const std::vector<std::string> args{"update"};
        const int code = RunCli(args, env);
        std::fclose(errFile);
        watcher.join();
        ::close(errPipe[0]);

        EXPECT_EQ(code, c.exitCode);
        EXPECT_EQ(testing::ReadAll(out.get()), "");
        EXPECT_EQ(err.find("error:"), std::string::npos) << err;
        EXPECT_TRUE(err.ends_with(c.line)) << err;
        system.WaitUntilIdle();
        EXPECT_EQ(
            system.WithModel([](DeviceModel& m) { return m.CountRequests(RequestKind::Erase); }),
            c.erases);
    }
}

}  // namespace
}  // namespace rqt60
