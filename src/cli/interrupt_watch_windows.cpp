#include <windows.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "cli/interrupt_watch.h"
#include "cli/wakeup.h"

namespace rqt60 {

namespace {

// The one watch a console control handler can reach: Windows calls the handler on a thread of
// its own, with no argument. Guarded by watchMutex.
std::mutex watchMutex;
Wakeup* watchWakeup = nullptr;
std::atomic<int> firstSignal{0};

BOOL WINAPI OnConsoleControl(DWORD event) {
    int signal = 0;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            signal = SIGINT;
            break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            signal = SIGTERM;
            break;
        default:
            return FALSE;
    }
    {
        std::lock_guard lock(watchMutex);
        if (watchWakeup == nullptr) return FALSE;  // no run: the default, which ends the process
        int none = 0;
        firstSignal.compare_exchange_strong(none, signal);
        watchWakeup->Add(1);
    }
    // A closed console ends the process once the handler returns: give the run the time Windows
    // allows (5 s) to end the orderly way; the main thread ends the process before that.
    if (signal == SIGTERM) ::Sleep(5000);
    return TRUE;
}

}  // namespace

struct InterruptWatch::State {
    Wakeup wakeup;
};

InterruptWatch::InterruptWatch() : state_(std::make_unique<State>()) {
    if (!state_->wakeup.ok()) return;
    {
        std::lock_guard lock(watchMutex);
        watchWakeup = &state_->wakeup;
        firstSignal = 0;
    }
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    std::lock_guard lock(watchMutex);
    if (watchWakeup == &state_->wakeup) watchWakeup = nullptr;
}

Waitable InterruptWatch::handle() const {
    return state_->wakeup.handle();
}

int InterruptWatch::TakeSignal() {
    state_->wakeup.Take();
    const int signal = firstSignal.load();
    return signal == SIGTERM ? SIGTERM : SIGINT;
}

}  // namespace rqt60
