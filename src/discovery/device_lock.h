// One writer per device: a run that talks to a device holds that device's lock for as long as it
// runs, so a second program (another copy, one started from another session with its own
// runtime directory, one that found the device under another copy's name after an unplug
// renumbered the ports) is refused instead of erasing what the first is writing.
//
// A lock is named after the device's port as the MIDI system knows it (MidiSystem::PortIdentity:
// an ALSA address, a JACK server and port, a WinMM device's name), and the holder leaves who it
// is beside it, so the one refused can say. On Linux an exclusive flock on a file in a directory
// only this user can reach and that does not depend on the session's environment
// (DeviceLockDirectory, discovery/private_directory.h; another user's programs do not see our
// locks, as they do not share our copies' numbers; device_lock_linux.cpp). On Windows a named
// mutex, and the holder's words in a named block of shared memory, in the session's namespace
// (device_lock_windows.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace rqt60 {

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
    // The platform's hold on a lock: a descriptor; a mutex's and a shared block's handles.
    struct Hold {
        std::intptr_t lock = -1;
        std::intptr_t words = -1;
    };
    DeviceLock(Hold hold, bool held) : hold_(hold), held_(held) {}
    static void ReleaseHold(const Hold& hold);
    void Release();

    Hold hold_{};
    bool held_ = false;
};

// How a program names itself in a lock it holds.
std::string DeviceLockHolder(const std::string& program, int copy);

}  // namespace rqt60
