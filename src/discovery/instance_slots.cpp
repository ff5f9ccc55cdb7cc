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

namespace {

// The slot's file, locked: its descriptor, or -1 when another copy holds it or it cannot be
// made. Every failure counts as taken, so at worst we move on to the next number.
int LockSlot(const std::string& slotName) {
    const std::string directory = InstanceSlotDirectory();
    if (directory.empty()) return -1;
    const std::string path = directory + "/" + slotName + ".lock";
    // CLOEXEC: a program we start must not inherit, and so outlive us in, our slot.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    // flock, not fcntl: two descriptions of one file exclude each other in one process too, as
    // update --all's copies do.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string InstanceSlotDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && PrivateDirectory(runtime))
        return runtime;
    return SharedPrivateDirectory();
}

InstanceSlot InstanceSlot::ClaimLowestFree(std::string_view baseName) {
    for (int n = 1; n <= kInstanceSlotCount; ++n) {
        InstanceSlot slot = Claim(n, baseName);
        if (slot.held()) return slot;
    }
    return {};
}

InstanceSlot InstanceSlot::Claim(int number, std::string_view baseName) {
    if (number < 1 || number > kInstanceSlotCount) return {};
    const int fd = LockSlot(InstanceSlotName(number, baseName));
    if (fd < 0) return {};
    return InstanceSlot(fd, number);
}

InstanceSlot::~InstanceSlot() {
    Release();
}

InstanceSlot::InstanceSlot(InstanceSlot&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), number_(std::exchange(other.number_, 0)) {}

InstanceSlot& InstanceSlot::operator=(InstanceSlot&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        number_ = std::exchange(other.number_, 0);
    }
    return *this;
}

void InstanceSlot::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    number_ = 0;
}

}  // namespace rqt60
