// Driving a Windows program's window under Wine from a Linux test: a private X server (Xvfb) with
// no window manager (Wine draws the windows' frames and captions itself), keys typed and clicks
// made on that server (xdotool), and what the window shows read back by rqt60-window-probe.exe,
// a Windows program beside it.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/program_run.h"

namespace rqt60::testing {

// One "key=value" line a fact, as the probe prints them.
class WindowState {
  public:
    explicit WindowState(const std::string& text) : text_(text) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.ends_with('\r')) line.pop_back();  // the probe writes in text mode
            const size_t eq = line.find('=');
            if (eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    bool found() const { return Get("found") == "1"; }
    std::string Get(const std::string& key) const {
        const auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }
    int Int(const std::string& key) const {
        const std::string value = Get(key);
        return value.empty() ? -1 : std::stoi(value);
    }
    // "left,top,right,bottom" or "x,y" as numbers.
    std::vector<int> Numbers(const std::string& key) const {
        std::vector<int> numbers;
        std::istringstream in(Get(key));
        for (std::string n; std::getline(in, n, ',');) numbers.push_back(std::stoi(n));
        return numbers;
    }
    // The control (or box control, with "box0.") whose focus is 1, as its ID; empty if none.
    std::string Focus(const std::string& prefix = "") const {
        for (const auto& [key, value] : values_) {
            if (value == "1" && key.starts_with(prefix) && key.ends_with(".focus") &&
                key.find('.', prefix.size()) == key.size() - 6)
                return key.substr(prefix.size(), key.size() - 6 - prefix.size());
        }
        return {};
    }
    const std::string& text() const { return text_; }

  private:
    std::map<std::string, std::string> values_;
    std::string text_;
};

// A 24-bit BMP as the probe writes it, read back by pixel.
class Screenshot {
  public:
    static std::optional<Screenshot> Load(const std::filesystem::path& file) {
        const std::string bytes = ReadFile(file);
        if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
        const auto u32 = [&](size_t at) {
            uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
            return v;
        };
        Screenshot shot;
        shot.offset_ = u32(10);
        shot.width_ = static_cast<int>(u32(18));
        shot.height_ = static_cast<int>(u32(22));
        shot.stride_ = (static_cast<size_t>(shot.width_) * 3 + 3) & ~size_t{3};
        if (bytes.size() < shot.offset_ + shot.stride_ * static_cast<size_t>(shot.height_))
            return std::nullopt;
        shot.bytes_ = bytes;
        return shot;
    }
    int width() const { return width_; }
    int height() const { return height_; }
    // 0xRRGGBB; y from the top.
    uint32_t At(int x, int y) const {
        const size_t row = static_cast<size_t>(height_ - 1 - y);
        const size_t at = offset_ + row * stride_ + static_cast<size_t>(x) * 3;
        const auto byte = [&](size_t i) {
            return static_cast<uint32_t>(static_cast<uint8_t>(bytes_[i]));
        };
        return byte(at + 2) << 16 | byte(at + 1) << 8 | byte(at);
    }

  private:
    std::string bytes_;
    size_t offset_ = 0, stride_ = 0;
    int width_ = 0, height_ = 0;
};

class WineWindows {
  public:
    // `dir` holds the logs; the screen is `width` x `height`.
    explicit WineWindows(std::filesystem::path dir, int width = 1664, int height = 1264)
        : dir_(std::move(dir)) {
        setenv("WINEPREFIX", RQT60_WINE_PREFIX, 1);
        setenv("WINEDEBUG", "-all", 1);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        // -displayfd: the server picks a free display and says which on our log.
        const std::filesystem::path log = dir_ / "xvfb.log";
        xvfb_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp",
                                     "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24"},
            std::vector<std::string>{}, log.string());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string said = ReadFile(log);
            if (const size_t end = said.find('\n'); end != std::string::npos && end > 0) {
                display_ = ":" + said.substr(0, end);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (display_.empty()) return;
        setenv("DISPLAY", display_.c_str(), 1);
        // With no window manager, the frames are Wine's to draw.
        RunToEnd({RQT60_WINE_PATH, "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v",
                  "Decorated", "/t", "REG_SZ", "/d", "N", "/f"},
                 dir_);
    }
    ~WineWindows() {
        programs_.clear();
        Wineserver("-k");  // whatever a program left
        Wineserver("-w");
        xvfb_.reset();
        unsetenv("DISPLAY");
    }
    bool ready() const { return !display_.empty(); }

    // A Windows program, until the end of the test.
    ChildProcess& Start(const std::string& key, std::vector<std::string> args) {
        args.insert(args.begin(), RQT60_WINE_PATH);
        programs_[key] = std::make_unique<ChildProcess>(args, std::vector<std::string>{},
                                                        (dir_ / (key + ".log")).string());
        return *programs_[key];
    }
    ChildProcess& Program(const std::string& key) { return *programs_.at(key); }

    // Runs a Windows program to its end.
    ProgramRun Run(std::vector<std::string> args) const {
        args.insert(args.begin(), RQT60_WINE_PATH);
        return RunToEnd(args, dir_);
    }
    // The top-level window titled `title`, waited for up to `seconds`.
    WindowState State(const std::string& title, double seconds = 20) const {
        return WindowState(
            Run({RQT60_WINDOW_PROBE_PATH, "state", title, std::to_string(seconds)}).out);
    }
    bool Shot(const std::string& title, const std::filesystem::path& file) const {
        return Run({RQT60_WINDOW_PROBE_PATH, "shot", title, "Z:" + file.string()}).exitCode == 0;
    }
    // Keys as xdotool names them ("Return", "alt+x", "F1"), typed on the X server: they reach
    // the window Wine has given the focus.
    void Keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> args{"/usr/bin/xdotool", "key", "--delay", "100"};
        args.insert(args.end(), keys.begin(), keys.end());
        RunToEnd(args, dir_);
    }
    // A click on the window's caption activates it, so that keys reach it.
    void Activate(const WindowState& state) const {
        const std::vector<int> outer = state.Numbers("window");
        const std::vector<int> client = state.Numbers("clientorigin");
        if (outer.size() != 4 || client.size() != 2) return;
        RunToEnd({"/usr/bin/xdotool", "mousemove", std::to_string(outer[0] + 60),
                  std::to_string((outer[1] + client[1]) / 2), "click", "1"},
                 dir_);
    }
    void Wineserver(const std::string& how) const {
        RunToEnd({std::filesystem::path(RQT60_WINE_PATH).parent_path() / "wineserver", how}, dir_);
    }
    // HKCU\Control Panel\Desktop\LogPixels: the DPI programs see once the Wine server has
    // started again (this ends every program running).
    void SetDpi(int dpi) {
        programs_.clear();
        RunToEnd({RQT60_WINE_PATH, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                  "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"},
                 dir_);
        Wineserver("-k");
        Wineserver("-w");
    }

  private:
    std::filesystem::path dir_;
    std::string display_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::map<std::string, std::unique_ptr<ChildProcess>> programs_;
};

}  // namespace rqt60::testing
