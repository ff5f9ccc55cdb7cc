// The Windows window, rqt60-updater.exe under Wine, against rqt60-sim on the ALSA sequencer, used
// with the keyboard alone: Execute by Return, the question answered, the update read back; a
// second copy for a second device; the device gone mid-write. It needs /dev/snd/seq; elsewhere
// CTest runs the whole binary inside a VM that has one (one boot), with a private X server there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "device/device_model.h"
#include "discovery/discovery.h"
#include "midi/midi_backends.h"
#include "midi/midi_system.h"
#include "support/child_process.h"
#include "support/device_ports_wait.h"
#include "support/program_run.h"
#include "support/sim_trace.h"
#include "support/wine_window.h"
#include "update/firmware_image.h"

namespace rqt60 {
namespace {

using namespace rqt60::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kTitle = "TARN RQT-60 System v1.10 Updater";
const std::string kFound = "Device found. \\r\\nReady for update.";  // as the probe escapes it

class WindowsWindowOverAlsa : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        probe_ = OpenMidiSystem(MidiChoice::Alsa, "rqt60-window-windows-probe", &error);
        ASSERT_EQ(probe_->name(), "alsa") << "no ALSA sequencer here: " << error;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("rqt60-window-alsa-" + std::to_string(getpid()) + "-" + test->name());
        fs::create_directories(dir_);
        wine_.emplace(dir_);
        ASSERT_TRUE(wine_->ready()) << ReadFile(dir_ / "xvfb.log");
    }
    void TearDown() override {
        wine_.reset();
        sims_.clear();
        fs::remove_all(dir_);
    }

    fs::path SimLog(int key) const { return dir_ / ("sim-" + std::to_string(key) + ".log"); }
    fs::path FlashDump(int key) const { return dir_ / ("flash-" + std::to_string(key) + ".bin"); }
    void StartSim(int key, const std::string& name, int copy) {
        sims_[key] = std::make_unique<ChildProcess>(
            std::vector<std::string>{RQT60_SIM_PATH, "--midi", "alsa", "--name", name, "--trace",
                                     "--main", "1.00", "--dump-flash", FlashDump(key).string()},
            std::vector<std::string>{}, SimLog(key).string());
        ASSERT_TRUE(WaitForDevicePorts(*probe_, copy)) << ReadFile(SimLog(key));
    }
    std::string StopSim(int key) {
        sims_.at(key)->Stop();
        return ReadFile(FlashDump(key));
    }

    // Waits up to `limit` until `holds` is true of the window titled `title`.
    template <typename Holds>
    WindowState WaitFor(Holds holds, std::chrono::seconds limit,
                        const std::string& title = kTitle) {
        const auto deadline = Clock::now() + limit;
        WindowState state = wine_->State(title, 30);
        while (!holds(state) && Clock::now() < deadline) {
            std::this_thread::sleep_for(250ms);
            state = wine_->State(title, 30);
        }
        return state;
    }
    // A copy of the window once it has found its device and is active with a focus (Wine, with
    // no window manager, activates a new window a moment after it shows): keys reach it.
    WindowState OpenFound(const std::string& key, const std::string& title = kTitle) {
        wine_->Start(key, {RQT60_WINDOWS_UPDATER_PATH});
        return WaitFor(
            [](const WindowState& s) {
                return s.Get("1008.text") == kFound && s.Int("active") == 1 && !s.Focus().empty();
            },
            60s, title);
    }
    // Return on Execute; the question before the erase answered Yes with its letter.
    void ExecuteAndAnswerYes() {
        wine_->Keys({"Return"});
        const WindowState asked =
            WaitFor([](const WindowState& s) { return s.Int("boxes") == 1; }, 60s);
        ASSERT_EQ(asked.Int("boxes"), 1) << asked.text();
        EXPECT_EQ(asked.Get("box0.title"), "Write TEST FIRMWARE?");
        wine_->Keys({"y"});
    }

    std::unique_ptr<MidiSystem> probe_;
    fs::path dir_;
    std::optional<WineWindows> wine_;
    std::map<int, std::unique_ptr<ChildProcess>> sims_;
};

TEST_F(WindowsWindowOverAlsa, ExecuteByKeyboardWritesTheImageAndReadsItBack) {
    ASSERT_NO_FATAL_FAILURE(StartSim(1, "TARN RQT-60", 1));
    const WindowState found = OpenFound("updater");
    ASSERT_EQ(found.Get("1008.text"), kFound) << found.text();
    EXPECT_EQ(found.Focus(), "1");  // Execute, the default button
    ASSERT_NO_FATAL_FAILURE(ExecuteAndAnswerYes());
    const WindowState done = WaitFor(
        [](const WindowState& s) {
            return s.Get("1003.text") == "Version update completed." || s.Int("boxes") > 0;
        },
        300s);
    // The status line alone: a run that could not read the flash back says so after it.
    ASSERT_EQ(done.Get("1003.text"), "Version update completed.") << done.text();
    // Written: Execute and Version Check off until a rescan, Rescan on, and the focus not on
    // Exit (where the next Return would close the window).
    EXPECT_EQ(done.Int("1.enabled"), 0);
    EXPECT_EQ(done.Int("1007.enabled"), 0);
    EXPECT_EQ(done.Int("1004.enabled"), 1);
    EXPECT_NE(done.Focus(), "2");
    wine_->Keys({"Escape"});
    EXPECT_TRUE(wine_->Program("updater").Wait(30s));
    const std::string flash = StopSim(1);
    ASSERT_EQ(flash.size(), kFlashSize);
    const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
    ASSERT_TRUE(image);
    EXPECT_TRUE(std::equal(image->bytes.begin(), image->bytes.end(),
                           reinterpret_cast<const uint8_t*>(flash.data()) + kMainRegion));
}

TEST_F(WindowsWindowOverAlsa, ASecondCopyServesTheSecondDevice) {
    ASSERT_NO_FATAL_FAILURE(StartSim(1, DeviceNamePattern(1), 1));
    ASSERT_NO_FATAL_FAILURE(StartSim(2, DeviceNamePattern(2), 2));
    wine_->Start("first", {RQT60_WINDOWS_UPDATER_PATH});
    const WindowState first = WaitFor(
        [](const WindowState& s) { return s.Get("1008.text").starts_with("Multiple"); }, 60s);
    // Copy 1's name is part of copy 2's: it sees two devices and turns its commands off.
    EXPECT_EQ(first.Get("1008.text"), "Multiple devices found. \\r\\nConnect only one device.");
    EXPECT_EQ(first.Int("1.enabled"), 0);
    const WindowState second = OpenFound("second", kTitle + " (2)");
    EXPECT_EQ(second.Get("title"), kTitle + " (2)");
    EXPECT_EQ(second.Get("1008.text"), kFound);
    EXPECT_EQ(second.Int("1.enabled"), 1);
}

TEST_F(WindowsWindowOverAlsa, DeviceGoneMidWriteEndsInAnErrorBoxNeverCompleted) {
    ASSERT_NO_FATAL_FAILURE(StartSim(1, "TARN RQT-60", 1));
    ASSERT_EQ(OpenFound("updater").Get("1008.text"), kFound);
    ASSERT_NO_FATAL_FAILURE(ExecuteAndAnswerYes());
    const auto deadline = Clock::now() + 120s;
    while (CountWriteRequests(ReadFile(SimLog(1))) < 50 && Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_GE(CountWriteRequests(ReadFile(SimLog(1))), 50u) << "the write never started";
    sims_.at(1)->Signal(SIGKILL);
    const WindowState failed =
        WaitFor([](const WindowState& s) { return s.Int("boxes") > 0; }, 180s);
    ASSERT_EQ(failed.Int("boxes"), 1) << failed.text();
    EXPECT_EQ(failed.Get("box0.title"), "Error");
    EXPECT_NE(failed.Get("1003.text"), "Version update completed.");
    // The box's OK by Return; the window is idle again, and Esc closes it.
    wine_->Keys({"Return"});
    const WindowState after = WaitFor(
        [](const WindowState& s) { return s.Int("boxes") == 0 && s.Int("1004.enabled") == 1; },
        30s);
    EXPECT_EQ(after.Int("1004.enabled"), 1) << after.text();
    wine_->Keys({"Escape"});
    EXPECT_TRUE(wine_->Program("updater").Wait(30s));
}

}  // namespace
}  // namespace rqt60
