#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    return fd;
}

void InstanceSlot::ReleaseSlot(Handle handle) {
    ::close(static_cast<int>(handle));
}

}  // namespace rqt60
