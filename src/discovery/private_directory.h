// Directories of this user's that no one else can enter or change, for the locks that number
// the copies and guard the devices on Linux.
#pragma once

#include <string>

namespace rqt60 {

// Owned by us, no access for group or others, and not a symbolic link (lstat) someone else left
// in a shared place.
bool PrivateDirectory(const std::string& path);

// `path` when it is, or could be made, a private directory; made 0700 where missing (its parent
// must exist).
bool MakePrivateDirectory(const std::string& path);

// The places every session of this user shares, in the order tried: /run/user/<uid>, for root
// /run/rqt60-slots, /tmp/rqt60-slots-<uid>, then $HOME/.rqt60-slots. "" when none is private.
std::string SharedPrivateDirectory();

// Where this user's copies' slots are: $XDG_RUNTIME_DIR (the session's, mode 0700) when it is
// private, else SharedPrivateDirectory (instance_slots_linux.cpp).
std::string InstanceSlotDirectory();

// Where this user's device locks are: SharedPrivateDirectory, never the session's runtime
// directory, so that two sessions of one user meet there (device_lock_linux.cpp).
std::string DeviceLockDirectory();

}  // namespace rqt60
