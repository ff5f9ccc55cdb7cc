// The 20 instance slots that number the running copies of one user. A slot is a Unix socket
// bound in the abstract namespace to the slot's name with the user's id: binding a name is
// atomic between processes, the kernel frees it when the holder ends however it ends, and
// nothing touches the disk.
#pragma once

#include <string>
#include <string_view>

#include "update/message_texts.h"

namespace rqt60 {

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

    bool held() const { return fd_ >= 0; }
    int number() const { return number_; }  // 0 while no slot is held

  private:
    InstanceSlot(int fd, int number) : fd_(fd), number_(number) {}
    void Release();

    int fd_ = -1;
    int number_ = 0;
};

}  // namespace rqt60
