#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "discovery/instance_slots.h"
#include "discovery/private_directory.h"

namespace rqt60 {

std::string InstanceSlotDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && PrivateDirectory(runtime))
        return runtime;
    return SharedPrivateDirectory();
}

// The slot's file, locked: its descriptor, or none when another copy holds it or it cannot be
// made. Every failure counts as taken, so at worst we move on to the next number.
InstanceSlot::Handle InstanceSlot::TakeSlot(const std::string& slotName) {
    const std::string directory = InstanceSlotDirectory();
    if (directory.empty()) return kNoSlot;
    const std::string path = directory + "/" + slotName + ".lock";
    // CLOEXEC: a program we start must not inherit, and so outlive us in, our slot.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return kNoSlot;
    // flock, not fcntl: two descriptions of one file exclude each other in one process too, as
    // update --all's copies do.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return kNoSlot;
    }
    // Who we are, for the copy that finds the slot taken; a slot is held without them too.
    const std::string words =
        std::string(program_invocation_short_name) + ", process " + std::to_string(::getpid());
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, words.data(), words.size(), 0);
    }
    return fd;
}

std::string InstanceSlot::HeldBy(int number, std::string_view baseName) {
    if (number < 1 || number > kInstanceSlotCount) return {};
    const std::string directory = InstanceSlotDirectory();
    if (directory.empty()) return {};
    const std::string path = directory + "/" + InstanceSlotName(number, baseName) + ".lock";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    std::string words;
    // Held when a shared lock cannot be had beside the holder's exclusive one.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        char text[128];
        const ssize_t n = ::pread(fd, text, sizeof text, 0);
        words.assign(text, static_cast<size_t>(std::max<ssize_t>(n, 0)));
        words.erase(
            std::remove_if(words.begin(), words.end(), [](char c) { return c < 0x20 || c > 0x7E; }),
            words.end());
        if (words.empty()) words = "another program";
    }
    ::close(fd);
    return words;
}

void InstanceSlot::ReleaseSlot(Handle handle) {
    ::close(static_cast<int>(handle));
}

}  // namespace rqt60
