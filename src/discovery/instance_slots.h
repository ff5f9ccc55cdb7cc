// The 20 instance slots that number the running copies of one user. A slot is an exclusive
// flock on a file named after the slot, in a directory only this user can reach (see
// InstanceSlotDirectory): taking a lock is atomic between processes, the kernel lets go of it
// when the holder ends however it ends, and no other user can take or block our numbers (any
// user may bind any name in the abstract socket namespace, so that is not used).
#pragma once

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

// Where this user's slots are: the first of these that is a directory owned by the user and
// closed to everyone else, made so when missing: $XDG_RUNTIME_DIR (the session's, mode 0700),
// /run/user/<uid>, for root /run/rqt60-slots, /tmp/rqt60-slots-<uid>, then $HOME/.rqt60-slots.
// "" when none is.
std::string InstanceSlotDirectory();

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

    bool held() const { return fd_ >= 0; }
    int number() const { return number_; }  // 0 while no slot is held

  private:
    InstanceSlot(int fd, int number) : fd_(fd), number_(number) {}
    void Release();

    int fd_ = -1;
    int number_ = 0;
};

}  // namespace rqt60
