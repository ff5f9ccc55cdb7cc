// The Windows window, rqt60-updater.exe, under Wine on a private X server: driven by keys typed
// on that server and read back by rqt60-window-probe.exe, as a person and an assistive tool
// would meet it. Here, with no MIDI device, it finds no device; the VM's tests run it against
// the simulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/wine_window.h"

namespace rqt60 {
namespace {

using namespace rqt60::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kTitle = "TARN RQT-60 System v1.10 Updater";
const std::string kAboutTitle = "About TARN RQT-60 Firmware Updater";

class WindowsWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("rqt60-window-windows-" + std::to_string(getpid()) + "-" + test->name());
        fs::create_directories(dir_);
        wine_.emplace(dir_);
        ASSERT_TRUE(wine_->ready()) << ReadFile(dir_ / "xvfb.log");
    }
    void TearDown() override {
        wine_.reset();
        fs::remove_all(dir_);
    }

    // The window once it is up and active, so that keys reach it.
    WindowState Open(const std::string& key = "updater", const std::string& title = kTitle) {
        wine_->Start(key, {RQT60_WINDOWS_UPDATER_PATH});
        WindowState state = wine_->State(title);
        EXPECT_TRUE(state.found())
            << state.text() << ReadFile(dir_ / "run.err") << ReadFile(dir_ / (key + ".log"));
        wine_->Activate(state);
        // Active with a focus, so that keys reach it (Wine activates a new window a moment
        // after it shows).
        return WaitFor(
            [](const WindowState& s) { return s.Int("active") == 1 && !s.Focus().empty(); }, title);
    }
    // Waits until `holds` is true of the window's state (the window works between keys).
    template <typename Holds>
    WindowState WaitFor(Holds holds, const std::string& title = kTitle) {
        WindowState state = wine_->State(title, 5);
        for (int tries = 0; tries < 50 && !holds(state); ++tries) {
            std::this_thread::sleep_for(100ms);
            state = wine_->State(title, 5);
        }
        return state;
    }

    fs::path dir_;
    std::optional<WineWindows> wine_;
};

TEST_F(WindowsWindow, OpensWithItsControlsWhereTheTemplatePutsThemAndNoDevice) {
    const WindowState state = Open();
    ASSERT_TRUE(state.found());
    EXPECT_EQ(state.Get("title"), kTitle);
    EXPECT_EQ(state.Get("1.text"), "&Execute");
    EXPECT_EQ(state.Get("2.text"), "E&xit");
    EXPECT_EQ(state.Get("1004.text"), "&Rescan Device");
    EXPECT_EQ(state.Get("1007.text"), "&Version Check");
    EXPECT_EQ(state.Get("1008.text"), "No device found.");
    // No MIDI port here: the port-count rule turns both commands off.
    EXPECT_EQ(state.Int("1.enabled"), 0);
    EXPECT_EQ(state.Int("1007.enabled"), 0);
    EXPECT_EQ(state.Int("1004.enabled"), 1);
    EXPECT_EQ(state.Int("2.enabled"), 1);
    // The port lists are never shown; the progress bar starts at 0 of 100.
    EXPECT_EQ(state.Int("1000.visible"), 0);
    EXPECT_EQ(state.Int("1001.visible"), 0);
    EXPECT_EQ(state.Int("1002.position"), 0);
    EXPECT_EQ(state.Int("1002.maximum"), 100);
    // With Execute off the focus waits on the device message, not on Exit.
    EXPECT_EQ(state.Focus(), "1008");
    // Template order, top to bottom: device message, Rescan, step counter, status line,
    // progress bar, then the row of buttons.
    const auto top = [&](const std::string& id) { return state.Numbers(id + ".rect").at(1); };
    EXPECT_LT(top("1008"), top("1004"));
    EXPECT_LT(top("1004"), top("1006"));
    EXPECT_LT(top("1006"), top("1003"));
    EXPECT_LT(top("1003"), top("1002"));
    EXPECT_LT(top("1002"), top("1"));
}

TEST_F(WindowsWindow, ReturnNeverClosesItAndEscDoes) {
    Open();
    // Execute is off: Return on the device message, pressed again and again, does nothing.
    wine_->Keys({"Return", "Return", "Return"});
    WindowState state = wine_->State(kTitle, 5);
    ASSERT_TRUE(state.found()) << "Return closed the window";
    EXPECT_EQ(state.Int("boxes"), 0);
    // Alt+R rescans (the status texts cleared, the device message written again).
    wine_->Keys({"alt+r"});
    state = wine_->State(kTitle, 5);
    EXPECT_EQ(state.Get("1008.text"), "No device found.");
    // Tab reaches Exit; Esc closes the window from anywhere, and the program ends.
    wine_->Keys({"Escape"});
    auto& program = wine_->Program("updater");
    const auto status = program.Wait(20s);
    ASSERT_TRUE(status) << "the program did not end after Esc";
    EXPECT_FALSE(wine_->State(kTitle, 1).found());
}

TEST_F(WindowsWindow, F1OpensTheAboutBoxAndEscClosesItLeavingTheWindowAsItWas) {
    const WindowState before = Open();
    wine_->Keys({"F1"});
    const WindowState about = wine_->State(kAboutTitle, 10);
    ASSERT_TRUE(about.found());
    // The program's title in the edit, the OK button focused.
    EXPECT_EQ(about.Get("1003.text"), kTitle);
    EXPECT_EQ(about.Get("1.text"), "OK");
    EXPECT_EQ(about.Focus(), "1");
    EXPECT_FALSE(about.Get("1009.text").empty());
    wine_->Keys({"Escape"});
    // The focus goes back once the box has gone.
    const WindowState after =
        WaitFor([](const WindowState& s) { return s.Int("boxes") == 0 && !s.Focus().empty(); });
    EXPECT_EQ(after.Int("boxes"), 0);
    EXPECT_EQ(after.Get("1008.text"), before.Get("1008.text"));
    EXPECT_EQ(after.Focus(), before.Focus());
}

TEST_F(WindowsWindow, ASecondCopyTakesNumberTwoAndSaysSoInItsTitle) {
    Open("first");
    const WindowState second = Open("second", kTitle + " (2)");
    ASSERT_TRUE(second.found());
    EXPECT_EQ(second.Get("title"), kTitle + " (2)");
    // Copy 2 opens one title bar down and to the right of copy 1, so both titles show.
    const std::vector<int> first = wine_->State(kTitle).Numbers("window");
    const std::vector<int> other = second.Numbers("window");
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(other.size(), 4u);
    EXPECT_GT(other[1], first[1]);
    EXPECT_GT(other[0], first[0]);
}

// What a screenshot at `dpi` shows: every control inside the client area, each edge of the
// window's controls drawn, and each label's ink clear of its control's edges (not clipped).
void CheckScreenshot(WineWindows& wine, const fs::path& file, const WindowState& state,
                     int dpiScale) {
    ASSERT_TRUE(wine.Shot(kTitle, file));
    const std::optional<Screenshot> shot = Screenshot::Load(file);
    ASSERT_TRUE(shot);
    const std::vector<int> outer = state.Numbers("window");
    const std::vector<int> origin = state.Numbers("clientorigin");
    const std::vector<int> client = state.Numbers("client");
    ASSERT_EQ(shot->width(), outer[2] - outer[0]);
    ASSERT_EQ(shot->height(), outer[3] - outer[1]);
    const int dx = origin[0] - outer[0], dy = origin[1] - outer[1];
    const uint32_t face = shot->At(dx + 2, dy + 2);
    const auto differs = [&](uint32_t pixel) { return pixel != face; };
    for (const std::string id : {"1", "2", "1002", "1003", "1004", "1006", "1007", "1008"}) {
        SCOPED_TRACE("control " + id);
        const std::vector<int> r = state.Numbers(id + ".rect");
        ASSERT_EQ(r.size(), 4u);
        EXPECT_GE(r[0], 0);
        EXPECT_GE(r[1], 0);
        EXPECT_LE(r[2], client[0]);
        EXPECT_LE(r[3], client[1]);
        // Each edge: most of its pixels are not the dialog's face.
        const int left = dx + r[0], top = dy + r[1], right = dx + r[2] - 1, bottom = dy + r[3] - 1;
        int drawn[4] = {0, 0, 0, 0};
        for (int x = left; x <= right; ++x) {
            drawn[0] += differs(shot->At(x, top));
            drawn[1] += differs(shot->At(x, bottom));
        }
        for (int y = top; y <= bottom; ++y) {
            drawn[2] += differs(shot->At(left, y));
            drawn[3] += differs(shot->At(right, y));
        }
        EXPECT_GT(drawn[0] * 2, right - left) << "top edge";
        EXPECT_GT(drawn[1] * 2, right - left) << "bottom edge";
        EXPECT_GT(drawn[2] * 2, bottom - top) << "left edge";
        EXPECT_GT(drawn[3] * 2, bottom - top) << "right edge";
        // A button's label stays clear of its frame: past the frame and the focus rectangle
        // (a band `inset` wide), the ring just inside holds no ink, which a label cut off at
        // the button's edge would cross.
        if (id == "1" || id == "2" || id == "1004" || id == "1007") {
            const int inset = 4 * dpiScale;
            const auto luma = [](uint32_t p) {
                return static_cast<int>(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255));
            };
            const auto ink = [&](int x, int y) {
                return std::abs(luma(shot->At(x, y)) - luma(face)) > 3 * 40;
            };
            int inside = 0, ring = 0;
            for (int y = top + inset; y <= bottom - inset; ++y) {
                for (int x = left + inset; x <= right - inset; ++x) {
                    if (!ink(x, y)) continue;
                    ++inside;
                    if (x == left + inset || x == right - inset || y == top + inset ||
                        y == bottom - inset)
                        ++ring;
                }
            }
            EXPECT_GT(inside, 0) << "no label drawn";
            EXPECT_EQ(ring, 0) << "the label runs into the edge";
        }
    }
}

TEST_F(WindowsWindow, HoldsItsLayoutAt100And200Percent) {
    // The shots stay for people to look at: in the build, beside this test.
    const fs::path shots = fs::path(RQT60_WINDOW_SHOTS_DIR);
    fs::create_directories(shots);
    std::vector<int> clients;
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE("DPI " + std::to_string(dpi));
        wine_->SetDpi(dpi);
        const std::string key = "updater-" + std::to_string(dpi);
        const WindowState state = Open(key);
        ASSERT_TRUE(state.found());
        EXPECT_EQ(state.Int("dpi"), dpi);
        CheckScreenshot(*wine_, shots / ("window-" + std::to_string(dpi * 100 / 96) + ".bmp"),
                        state, dpi / 96);
        clients.push_back(state.Numbers("client").at(0));
        wine_->Keys({"Escape"});
        EXPECT_TRUE(wine_->Program(key).Wait(20s));
    }
    wine_->SetDpi(96);
    // The layout is in dialog units: twice the DPI, about twice the size.
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_NEAR(clients[1], 2 * clients[0], clients[0] / 5);
}

TEST_F(WindowsWindow, VersionAndHelpNeedNoWindow) {
    const ProgramRun version =
        RunToEnd({RQT60_WINE_PATH, RQT60_WINDOWS_UPDATER_PATH, "--version"}, dir_);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("rqt60-updater 1.0.0.0")) << version.out << version.err;
    // No Qt here: the help names no Qt options.
    const ProgramRun help = RunToEnd({RQT60_WINE_PATH, RQT60_WINDOWS_UPDATER_PATH, "--help"}, dir_);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("usage: rqt60-updater [--firmware DIR]\r\n")) << help.out;
    EXPECT_EQ(help.out.find("Qt"), std::string::npos) << help.out;
    const ProgramRun bad = RunToEnd({RQT60_WINE_PATH, RQT60_WINDOWS_UPDATER_PATH, "--bogus"}, dir_);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown option --bogus"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace rqt60
