// Raising the calling thread's priority a little above the others': the listener's, so that a
// reply is taken before the worker runs on. Best effort: lowering a nice value (Linux) needs
// privileges a user may not have, and then nothing changes (thread_priority_linux.cpp,
// thread_priority_windows.cpp).
#pragma once

namespace rqt60 {

void RaiseThreadPriority();

}  // namespace rqt60
