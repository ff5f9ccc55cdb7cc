/*
 * Stands between a procedure and its display, noting error boxes and a declined erase question as
 * they pass, and sums them up in one RunOutcome at the end.
 */
#include "update/run_outcome.h"

namespace rqt60 {

// The procedure's context refers back to this object, so the tracker must outlive the run.
OutcomeTracker::OutcomeTracker(const UpdateContext& c)
    : display_(c.display), tracked_(c.WithDisplay(*this)) {}

void OutcomeTracker::ShowErrorBox(int stringNumber) {
    lastError_ = stringNumber;
    display_.ShowErrorBox(stringNumber);
}

bool OutcomeTracker::ConfirmErase(const EraseQuestion& question) {
    const bool yes = display_.ConfirmErase(question);
    // A window closing while it asked answers no for the person: that run is closing.
    declined_ = !yes && !tracked_.session.closing;
    return yes;
}

void OutcomeTracker::End(bool succeeded, bool verified) {
    RunOutcome outcome;
    // The order decides: success outranks a box shown earlier, and a box outranks a declined
    // question.
    if (succeeded) {
        outcome.verified = verified;
    } else if (lastError_ != 0) {
        outcome.kind = RunOutcome::Kind::Failed;
        outcome.text = lastError_;
    } else if (declined_) {
        outcome.kind = RunOutcome::Kind::Declined;
    } else {
        outcome.kind = RunOutcome::Kind::Closing;
    }
    display_.EndRun(outcome);
}

}  // namespace rqt60
