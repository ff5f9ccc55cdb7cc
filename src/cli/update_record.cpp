#include "cli/update_record.h"

#include "cli/cli_texts.h"
#include "update/message_texts.h"

namespace rqt60 {

UpdateRecord RecordRun(const DeviceRun& run, bool interrupted, bool verifyAsked) {
    const ConsoleDisplay& display = run.display();
    const std::optional<RunOutcome>& outcome = display.outcome();
    UpdateRecord r;
    r.ran = true;
    r.bytes = display.bytesWritten();
    r.writeSeconds = display.writeSeconds();
    if (outcome) r.seconds = run.seconds();
    if (interrupted && (!outcome || outcome->kind == RunOutcome::Kind::Closing)) {
        r.result = UpdateRecord::Result::Stopped;
        r.left = StateAfterStop(CliCommand::Update, display.stageReached());
    } else if (outcome && outcome->kind == RunOutcome::Kind::Succeeded) {
        r.result =
            run.alreadyCurrent() ? UpdateRecord::Result::Current : UpdateRecord::Result::Updated;
        r.verified = outcome->verified;
        // A run that saw the MIDI system lose messages reads back even under --no-verify.
        if (!r.verified) {
            using Unverified = UpdateRecord::Unverified;
            switch (display.notVerifiedText()) {
                case Text::kNotVerifiedDamaged:
                    r.unverified = Unverified::DamagedReads;
                    break;
                case Text::kNotVerifiedUnsettled:
                    r.unverified = Unverified::Unsettled;
                    break;
                case Text::kNotVerified:
                    r.unverified = Unverified::NoReads;
                    break;
                default:
                    r.unverified = verifyAsked ? Unverified::NoReads : Unverified::Option;
            }
        }
    } else {
        r.result = UpdateRecord::Result::Failed;
        r.error = outcome && outcome->kind == RunOutcome::Kind::Failed
                      ? std::string(MessageText(outcome->text))
                      : std::string(kNoResultText);
    }
    return r;
}

}  // namespace rqt60
