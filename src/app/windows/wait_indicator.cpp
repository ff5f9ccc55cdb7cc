/*
 * Switches one progress bar between the run's position and a marquee by a window timer. Start and
 * Activity arm the timer, its expiry shows the marquee, and Activity, Hold or Stop takes it away.
 */
#include "app/windows/wait_indicator.h"

#include <commctrl.h>

namespace rqt60 {

WaitIndicator::WaitIndicator(HWND window, HWND bar, UINT_PTR timerId)
    : window_(window), bar_(bar), timerId_(timerId) {}

void WaitIndicator::Start() {
    running_ = true;
    Arm();
}

void WaitIndicator::Activity() {
    if (!running_) return;
    Hide();
    Arm();
}

// running_ stays set, so the next Activity arms the timer again; after Stop only Start does.
void WaitIndicator::Hold() {
    KillTimer(window_, timerId_);
    Hide();
}

void WaitIndicator::Stop() {
    running_ = false;
    KillTimer(window_, timerId_);
    Hide();
}

void WaitIndicator::OnTimer() {
    // SetTimer's timers repeat, so this makes each arming fire once.
    KillTimer(window_, timerId_);
    if (running_) Show();
}

void WaitIndicator::Arm() {
    SetTimer(window_, timerId_, static_cast<UINT>(quiet_.count()), nullptr);
}

void WaitIndicator::SetBarRange(int maximum) {
    maximum_ = maximum;
    if (!showing_) SendMessageW(bar_, PBM_SETRANGE32, 0, maximum);
}

void WaitIndicator::SetBarValue(int value) {
    value_ = value;
    if (!showing_) SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(value), 0);
}

void WaitIndicator::Show() {
    if (showing_) return;
    showing_ = true;
    SetWindowLongPtrW(bar_, GWL_STYLE, GetWindowLongPtrW(bar_, GWL_STYLE) | PBS_MARQUEE);
    SendMessageW(bar_, PBM_SETMARQUEE, TRUE, 30);
    // The pointer over the window says so too (WM_SETCURSOR asks showing()).
    POINT at;
    GetCursorPos(&at);
    // Setting the pointer where it already is makes Windows ask for its shape without waiting for
    // the user to move it.
    SetCursorPos(at.x, at.y);
}

void WaitIndicator::Hide() {
    if (!showing_) return;
    showing_ = false;
    SendMessageW(bar_, PBM_SETMARQUEE, FALSE, 0);
    SetWindowLongPtrW(bar_, GWL_STYLE, GetWindowLongPtrW(bar_, GWL_STYLE) & ~PBS_MARQUEE);
    // The range goes first, because the bar clamps a position to the range it has.
    SendMessageW(bar_, PBM_SETRANGE32, 0, maximum_);
    SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(value_), 0);
}

}  // namespace rqt60
