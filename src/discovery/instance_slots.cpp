#include "discovery/instance_slots.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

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

// A directory of ours that no one else can enter or change: owned by us, no access for group
// or others, and not a symbolic link (lstat) someone else left in a shared place.
bool PrivateDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && path.front() == '/' && ::lstat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// `path` when it is, or could be made, a private directory; made 0700 where missing (its parent
// must exist).
bool MakePrivateDirectory(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return PrivateDirectory(path);
}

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
    const std::string uid = std::to_string(::geteuid());
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && PrivateDirectory(runtime))
        return runtime;
    if (PrivateDirectory("/run/user/" + uid)) return "/run/user/" + uid;
    // Only root can make a directory in /run, so no one can be there first.
    if (::geteuid() == 0 && MakePrivateDirectory("/run/rqt60-slots")) return "/run/rqt60-slots";
    // Not $TMPDIR: copies started with different ones would not meet.
    const std::string shared = "/tmp/rqt60-slots-" + uid;
    if (MakePrivateDirectory(shared)) return shared;
    // Someone else made that one first: a place no one else can write to.
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        const std::string own = std::string(home) + "/.rqt60-slots";
        if (MakePrivateDirectory(own)) return own;
    }
    return {};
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
