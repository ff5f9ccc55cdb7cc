#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "discovery/device_lock.h"
#include "discovery/private_directory.h"

namespace rqt60 {

namespace {

// What a holder writes, and what is read back of it: a line of words, no more.
constexpr size_t kHolderTextLimit = 200;

// A file name for any identity: port names may hold any byte, so the name is a hash of it. Two
// devices whose identities share a 64-bit hash would exclude each other, nothing worse.
std::string LockPath(const std::string& identity) {
    const std::string directory = DeviceLockDirectory();
    if (directory.empty()) return {};
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const char c : identity) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "device-%016llx.lock", static_cast<unsigned long long>(hash));
    return directory + "/" + name;
}

std::string ReadHolder(int fd) {
    char text[kHolderTextLimit];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    std::string holder(text, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    // Our own words, in our own directory; still only printable ones are passed on.
    holder.erase(
        std::remove_if(holder.begin(), holder.end(), [](char c) { return c < 0x20 || c > 0x7E; }),
        holder.end());
    return holder;
}

}  // namespace

std::string DeviceLockDirectory() {
    return SharedPrivateDirectory();
}

DeviceLock DeviceLock::Take(const std::string& identity, const std::string& holder,
                            std::string* heldBy) {
    if (identity.empty()) return DeviceLock(Hold{}, true);
    const std::string path = LockPath(identity);
    // CLOEXEC: a program we start must not inherit, and so outlive us in, our lock.
    const int fd =
        path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Nowhere to keep locks: the device is not guarded, but a run that cannot guard it must not
    // be refused for it either.
    if (fd < 0) return DeviceLock(Hold{}, true);
    // flock, not fcntl: two descriptions of one file exclude each other in one process too, as
    // update --all's runs do.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (heldBy) *heldBy = ReadHolder(fd);
        ::close(fd);
        return {};
    }
    const std::string text = holder.substr(0, kHolderTextLimit);
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        // Who we are could not be written; the lock holds all the same.
    }
    return DeviceLock(Hold{fd, -1}, true);
}

std::string DeviceLock::HeldBy(const std::string& identity) {
    if (identity.empty()) return {};
    const std::string path = LockPath(identity);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    std::string holder;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        holder = ReadHolder(fd);
        if (holder.empty()) holder = "another program";
    } else {
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return holder;
}

void DeviceLock::ReleaseHold(const Hold& hold) {
    if (hold.lock >= 0) ::close(static_cast<int>(hold.lock));
}

std::string DeviceLockHolder(const std::string& program, int copy) {
    return program + ", copy " + std::to_string(copy) + ", process " +
           std::to_string(static_cast<long>(::getpid()));
}

}  // namespace rqt60
