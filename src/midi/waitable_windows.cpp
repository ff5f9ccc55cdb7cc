/*
 * Tests the handle with a zero wait, which still resets an auto-reset event.
 */
#include <windows.h>

#include "midi/midi_system.h"

namespace rqt60 {

bool Ready(Waitable handle) {
    return handle != kNoWaitable &&
           ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0) == WAIT_OBJECT_0;
}

}  // namespace rqt60
