/*
 * Moves the calling thread one step above normal priority, ignoring failure.
 */
#include <windows.h>

#include "protocol/thread_priority.h"

namespace rqt60 {

void RaiseThreadPriority() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

}  // namespace rqt60
