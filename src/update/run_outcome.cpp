#include "update/run_outcome.h"

namespace rqt60 {

OutcomeTracker::OutcomeTracker(const UpdateContext& c)
    : display_(c.display), tracked_(c.WithDisplay(*this)) {}

void OutcomeTracker::ShowErrorBox(int stringNumber) {
    lastError_ = stringNumber;
    display_.ShowErrorBox(stringNumber);
}

void OutcomeTracker::End(bool succeeded, bool verified) {
    RunOutcome outcome;
    if (succeeded) {
        outcome.verified = verified;
    } else if (lastError_ != 0) {
        outcome.kind = RunOutcome::Kind::Failed;
        outcome.text = lastError_;
    } else {
        outcome.kind = RunOutcome::Kind::Closing;
    }
    display_.EndRun(outcome);
}

}  // namespace rqt60
