/*
 * Sums the workers' ends over repeated waits until enough have come. The ends are listed before
 * the interrupt: when both are ready the ends are counted first, so an interrupt after the last
 * end still gives true.
 */
#include "cli/worker_wait.h"

namespace rqt60 {

bool WaitForWorkers(DoneCounter& done, uint64_t workers, const InterruptSource& interrupt,
                    const WaitTick* tick) {
    uint64_t ended = 0;
    while (ended < workers) {
        const int ready = WaitForAny({done.handle(), interrupt.handle},
                                     tick ? std::optional(tick->interval) : std::nullopt);
        if (ready == kWaitTimedOut) {
            tick->call();
            continue;
        }
        if (ready < 0) return true;  // a failed wait: just join
        if (ready == 0) {
            ended += done.Take();
            continue;
        }
        // The interrupt is left untaken for the caller.
        return false;
    }
    return true;
}

}  // namespace rqt60
