#include <windows.h>

#include "discovery/instance_slots.h"

namespace rqt60 {

// A named mutex of the slot's name: created atomically between processes; a name that exists
// already, or an object of another kind by that name (no handle), counts as taken. The system
// closes our handle when the process ends, however it ends, and the mutex goes with it.
InstanceSlot::Handle InstanceSlot::TakeSlot(const std::string& slotName) {
    HANDLE mutex = ::CreateMutexA(nullptr, TRUE, slotName.c_str());
    if (mutex == nullptr) return kNoSlot;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return kNoSlot;
    }
    return reinterpret_cast<Handle>(mutex);
}

// A named mutex carries no words.
std::string InstanceSlot::HeldBy(int, std::string_view) {
    return {};
}

void InstanceSlot::ReleaseSlot(Handle handle) {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace rqt60
