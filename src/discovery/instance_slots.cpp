/*
 * Claims a numbered slot by asking the platform's TakeSlot for each name in turn, and keeps the
 * result in a move-only owner. Handle and number are set and cleared together, so number 0 goes
 * with no hold. Release is the one way a hold is given back.
 */
#include "discovery/instance_slots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "discovery/private_directory.h"

namespace rqt60 {

std::string InstanceSlotName(int number, std::string_view baseName) {
    std::string name(baseName);
    if (number != 1) name += " (" + std::to_string(number) + ")";
    return name;
}

std::string InstanceLimitText() {
    return "It is forbidden to launch more than " + std::to_string(kInstanceSlotCount) +
           " instance of this application.";
}

InstanceSlot InstanceSlot::ClaimLowestFree(std::string_view baseName) {
    // Each try takes the slot outright instead of asking first, so two copies starting together
    // cannot settle on one number.
    for (int n = 1; n <= kInstanceSlotCount; ++n) {
        InstanceSlot slot = Claim(n, baseName);
        if (slot.held()) return slot;
    }
    return {};
}

InstanceSlot InstanceSlot::Claim(int number, std::string_view baseName) {
    if (number < 1 || number > kInstanceSlotCount) return {};
    const Handle handle = TakeSlot(InstanceSlotName(number, baseName));
    if (handle == kNoSlot) return {};
    return InstanceSlot(handle, number);
}

InstanceSlot::~InstanceSlot() {
    Release();
}

// Empties the source, so its destructor does not release the hold that moved here.
InstanceSlot::InstanceSlot(InstanceSlot&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoSlot)), number_(std::exchange(other.number_, 0)) {}

InstanceSlot& InstanceSlot::operator=(InstanceSlot&& other) noexcept {
    // A self-move would otherwise release the slot and leave this object empty.
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, kNoSlot);
        number_ = std::exchange(other.number_, 0);
    }
    return *this;
}

void InstanceSlot::Release() {
    if (handle_ != kNoSlot) ReleaseSlot(handle_);
    // Makes a repeated call do nothing.
    handle_ = kNoSlot;
    number_ = 0;
}

}  // namespace rqt60
