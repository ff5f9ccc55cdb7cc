// Makes a long wait for the device visible, as the Qt window does: when the worker's display
// calls have been quiet for a while (an erase may take 30 s, an unanswered identity request 10 s
// each), the progress bar turns to a marquee and the pointer shows that the program works; the
// next call that changes what the window shows gives the bar back the run's range and position.
// Window thread only.
#pragma once

#include <windows.h>

#include <chrono>

namespace rqt60 {

// How long the worker may stay quiet before the window shows that it waits.
inline constexpr std::chrono::milliseconds kQuietBeforeWaitShown{1000};

class WaitIndicator {
  public:
    // `timerId` is a timer of `window`'s own, which passes its WM_TIMER on to OnTimer.
    WaitIndicator(HWND window, HWND bar, UINT_PTR timerId);

    void Start();     // a run begins: the quiet time counts from now
    void Activity();  // a display call changed the window: the quiet time counts again
    void Hold();      // a box is up: the user, not the device, is awaited
    void Stop();      // the run has ended
    void OnTimer();

    // The run's range and position for the bar; kept while the marquee shows.
    void SetBarRange(int maximum);
    void SetBarValue(int value);
    int barMaximum() const { return maximum_; }
    int barValue() const { return value_; }
    bool showing() const { return showing_; }
    void setQuietLimit(std::chrono::milliseconds limit) { quiet_ = limit; }

  private:
    void Arm();
    void Show();
    void Hide();

    HWND window_;
    HWND bar_;
    UINT_PTR timerId_;
    std::chrono::milliseconds quiet_ = kQuietBeforeWaitShown;
    bool running_ = false;
    bool showing_ = false;
    int maximum_ = 100;
    int value_ = 0;
};

}  // namespace rqt60
