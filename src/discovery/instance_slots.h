// The 20 instance slots that number the running copies of one user. Taking one is atomic between
// processes, and the system lets go of it when its holder ends however it ends. On Linux a slot
// is an exclusive flock on a file named after the slot, in a directory only this user can reach
// (InstanceSlotDirectory, discovery/private_directory.h), so no other user can take or block our
// numbers (any user may bind any name in the abstract socket namespace, so that is not used;
// instance_slots_linux.cpp). On Windows it is a named mutex of the slot's name, in the session's
// namespace (instance_slots_windows.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rqt60 {

// The program's name: the window title and instance slot name of copy 1 (other copies add
// " (n)"), and the name in the About box.
inline constexpr std::string_view kProgramTitle = "TARN RQT-60 System v1.10 Updater";

inline constexpr int kInstanceSlotCount = 20;
inline constexpr std::string_view kInstanceSlotBaseName = kProgramTitle;

// The slot name of copy n, which is also its window title: the base name for 1,
// "<base> (n)" otherwise. `baseName` is replaced only by tests, so they never meet running copies.
std::string InstanceSlotName(int number, std::string_view baseName = kInstanceSlotBaseName);

// "It is forbidden to launch more than 20 instance of this application."
std::string InstanceLimitText();

// One claimed slot, held until this object is destroyed or the process ends. The programs keep
// theirs for their whole life.
class InstanceSlot {
  public:
    InstanceSlot() = default;
    ~InstanceSlot();
    InstanceSlot(InstanceSlot&& other) noexcept;
    InstanceSlot& operator=(InstanceSlot&& other) noexcept;
    InstanceSlot(const InstanceSlot&) = delete;
    InstanceSlot& operator=(const InstanceSlot&) = delete;

    // The lowest free of the 20 slots; an unheld slot when all are taken.
    static InstanceSlot ClaimLowestFree(std::string_view baseName = kInstanceSlotBaseName);
    // Exactly slot `number`; an unheld slot when it is taken or outside 1..20.
    static InstanceSlot Claim(int number, std::string_view baseName = kInstanceSlotBaseName);

    // Who holds slot `number` now, in words ("rqt60-updater, process 1234"); "" when no one
    // does, or when the platform keeps no words beside the slot (Windows).
    static std::string HeldBy(int number, std::string_view baseName = kInstanceSlotBaseName);

    bool held() const { return handle_ != kNoSlot; }
    int number() const { return number_; }  // 0 while no slot is held

  private:
    // The platform's hold on a slot: a descriptor, or a mutex's handle.
    using Handle = std::intptr_t;
    static constexpr Handle kNoSlot = -1;
    InstanceSlot(Handle handle, int number) : handle_(handle), number_(number) {}
    // The slot named `slotName`, held; kNoSlot when another holds it or it cannot be had.
    static Handle TakeSlot(const std::string& slotName);
    static void ReleaseSlot(Handle handle);
    void Release();

    Handle handle_ = kNoSlot;
    int number_ = 0;
};

}  // namespace rqt60
