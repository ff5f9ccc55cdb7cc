#include <windows.h>

#include <algorithm>
#include <vector>

#include "cli/wakeup.h"

namespace rqt60 {

namespace {

HANDLE Native(Waitable handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

Wakeup::Wakeup() {
    // Manual reset: ready from an Add until the Take that empties the count.
    if (HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr))
        handle_ = reinterpret_cast<Waitable>(event);
}

Wakeup::~Wakeup() {
    if (ok()) ::CloseHandle(Native(handle_));
}

void Wakeup::Add(uint64_t n) {
    if (!ok()) return;
    count_.fetch_add(n);
    ::SetEvent(Native(handle_));
}

uint64_t Wakeup::Take() {
    if (!ok()) return 0;
    // Reset before the exchange: an Add between the two leaves the event set for its count.
    ::ResetEvent(Native(handle_));
    return count_.exchange(0);
}

int WaitForAny(std::initializer_list<Waitable> handles,
               std::optional<std::chrono::milliseconds> limit) {
    std::vector<HANDLE> natives;
    std::vector<int> positions;
    int position = 0;
    for (const Waitable h : handles) {
        if (h != kNoWaitable) {
            natives.push_back(Native(h));
            positions.push_back(position);
        }
        ++position;
    }
    if (natives.empty()) return -1;
    const DWORD timeout =
        limit ? static_cast<DWORD>(std::max<long long>(limit->count(), 0)) : INFINITE;
    const DWORD r = ::WaitForMultipleObjects(static_cast<DWORD>(natives.size()), natives.data(),
                                             FALSE, timeout);
    if (r == WAIT_TIMEOUT) return kWaitTimedOut;
    if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + natives.size())
        return positions[r - WAIT_OBJECT_0];
    return -1;
}

}  // namespace rqt60
