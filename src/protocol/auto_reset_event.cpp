#include "protocol/auto_reset_event.h"

namespace rqt60 {

void AutoResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    changed_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool AutoResetEvent::Wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate uses the steady clock, so wall-clock jumps cannot stretch it.
    if (!changed_.wait_for(lock, limit, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}

}  // namespace rqt60
