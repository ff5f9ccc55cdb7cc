#include "discovery/instance_slots.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

namespace rqt60 {

std::string InstanceSlotName(int number, std::string_view baseName) {
    std::string name(baseName);
    if (number != 1) name += " (" + std::to_string(number) + ")";
    return name;
}

std::string InstanceLimitText() {
    return FormatText(kInstanceLimitFormat, {static_cast<long long>(kInstanceSlotCount)});
}

namespace {

// The abstract namespace is one for the whole machine: the user's id in the socket's name keeps
// the copies of every user (and of every session) of the machine apart, so copies of other
// users never take a number from ours.
std::string SlotSocketName(const std::string& slotName) {
    return slotName + " (uid " + std::to_string(::getuid()) + ")";
}

// The bound socket's descriptor, or -1 when the name is taken or cannot be bound. Every
// failure counts as taken, so a name held by something else only moves us to the next number.
int BindSlot(const std::string& slotName) {
    const std::string name = SlotSocketName(slotName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract namespace: a leading NUL, then the name's bytes without a terminator.
    if (name.size() + 1 > sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

    // CLOEXEC: a program we start must not inherit, and so outlive us in, our slot.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

InstanceSlot InstanceSlot::ClaimLowestFree(std::string_view baseName) {
    for (int n = 1; n <= kInstanceSlotCount; ++n) {
        InstanceSlot slot = Claim(n, baseName);
        if (slot.held()) return slot;
    }
    return {};
}

InstanceSlot InstanceSlot::Claim(int number, std::string_view baseName) {
    if (number < 1 || number > kInstanceSlotCount) return {};
    const int fd = BindSlot(InstanceSlotName(number, baseName));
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
