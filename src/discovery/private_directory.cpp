#include "discovery/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace rqt60 {

bool PrivateDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && path.front() == '/' && ::lstat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool MakePrivateDirectory(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return PrivateDirectory(path);
}

std::string SharedPrivateDirectory() {
    const std::string uid = std::to_string(::geteuid());
    if (PrivateDirectory("/run/user/" + uid)) return "/run/user/" + uid;
    // Only root can make a directory in /run, so no one can be there first.
    if (::geteuid() == 0 && MakePrivateDirectory("/run/rqt60-slots")) return "/run/rqt60-slots";
    // Not $TMPDIR: programs started with different ones would not meet.
    const std::string shared = "/tmp/rqt60-slots-" + uid;
    if (MakePrivateDirectory(shared)) return shared;
    // Someone else made that one first: a place no one else can write to.
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        const std::string own = std::string(home) + "/.rqt60-slots";
        if (MakePrivateDirectory(own)) return own;
    }
    return {};
}

}  // namespace rqt60
