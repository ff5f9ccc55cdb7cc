// One writer per device: a run that talks to a device holds that device's lock for as long as it
// runs, so a second program (another copy, one started from another session with its own
// runtime directory, one that found the device under another copy's name after an unplug
// renumbered the ports) is refused instead of erasing what the first is writing.
//
// A lock is an exclusive flock on a file named after the device's port as the MIDI system knows
// it (MidiSystem::PortIdentity: an ALSA address, a JACK server and port), in a directory only
// this user can reach and that does not depend on the session's environment (see
// DeviceLockDirectory). The holder writes who it is into the file, so the one refused can say.
// Another user's programs do not see our locks, as they do not share our copies' numbers.
#pragma once

#include <string>

namespace rqt60 {

// /run/user/<uid> when it is this user's and private, for root /run/rqt60-slots, then
// /tmp/rqt60-slots-<uid>, then $HOME/.rqt60-slots, each made 0700 where missing; "" when none is.
// Unlike the copies' slots, never $XDG_RUNTIME_DIR: two sessions of one user must meet here.
std::string DeviceLockDirectory();

class DeviceLock {
  public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // The lock of the device whose port is `identity`, held as `holder` (who we are, in words:
    // "rqt60-cli, copy 2, process 1234"). Unheld when another holds it, with what that one wrote
    // in *heldBy. An empty identity (a device of our own, in process) needs no lock: held.
    static DeviceLock Take(const std::string& identity, const std::string& holder,
                           std::string* heldBy = nullptr);
    // Who holds the lock of `identity` now; "" when no one does, or for an empty identity.
    static std::string HeldBy(const std::string& identity);

    bool held() const { return held_; }

  private:
    DeviceLock(int fd, bool held) : fd_(fd), held_(held) {}
    void Release();

    int fd_ = -1;
    bool held_ = false;
};

// How a program names itself in a lock it holds.
std::string DeviceLockHolder(const std::string& program, int copy);

}  // namespace rqt60
