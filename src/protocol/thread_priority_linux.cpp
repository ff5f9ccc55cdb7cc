/*
 * Sets nice value -1 on the calling thread alone, by its kernel id.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "protocol/thread_priority.h"

namespace rqt60 {

void RaiseThreadPriority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -1);
}

}  // namespace rqt60
