/*
 * Gives each hold one owner: a move leaves its source unheld, and a release resets the hold so
 * that it is not closed twice.
 */
#include "discovery/device_lock.h"

#include <utility>

namespace rqt60 {

DeviceLock::~DeviceLock() {
    Release();
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : hold_(std::exchange(other.hold_, Hold{})), held_(std::exchange(other.held_, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    // Self-assignment would otherwise release the lock being kept.
    if (this != &other) {
        Release();
        hold_ = std::exchange(other.hold_, Hold{});
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

void DeviceLock::Release() {
    ReleaseHold(hold_);
    hold_ = Hold{};
    held_ = false;
}

}  // namespace rqt60
