#include "update/erase_question.h"

#include <array>

#include "update/message_texts.h"
#include "update/version_report.h"

namespace rqt60 {

namespace {

// Takes a read's failure without showing it: the question goes on without the version, since
// what was asked for is the erase, not the report. Only the read's own calls come here.
class QuietRead final : public DisplaySurface {
  public:
    int failure() const { return failure_; }

    void ShowErrorBox(int stringNumber) override { failure_ = stringNumber; }
    void EndBusy() override {}
    void SetStage(RunStage) override {}
    void SetStatusLine(const std::string&) override {}
    void SetStepCounter(const std::string&) override {}
    void SetProgressRange(int32_t) override {}
    void SetProgressPosition(int32_t) override {}
    void ShowWarning(int) override {}
    void ShowVersionReport(const VersionReport&) override {}
    void EnableExecute(bool) override {}
    void AnnounceShortReads(int32_t, std::chrono::seconds) override {}
    void ClearStatusTexts() override {}
    void EndRun(const RunOutcome&) override {}

  private:
    // Still 0 after a failed read when no error box was asked for, which MakeEraseQuestion takes
    // as the window closing.
    int failure_ = 0;
};

// The version row of the image the plan writes (MAIN on the RQT-60); -1 for none.
int WrittenRow(const DeviceProfile& device) {
    // A write row whose image has no version row is passed over, and the search goes on to the
    // next write.
    for (const UpdatePlanEntry& write : device.plan) {
        if (write.action != PlanAction::kWrite) continue;
        for (size_t i = 0; i < device.versionRows.size(); ++i)
            if (device.versionRows[i] == write.imageId) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

std::optional<EraseQuestion> MakeEraseQuestion(const UpdateContext& c,
                                               const std::optional<MainStampSeen>& seen) {
    EraseQuestion question;
    for (const UpdatePlanEntry& row : c.device.plan) {
        if (row.action != PlanAction::kWrite) continue;
        if (const std::optional<FirmwareImage> image = c.loadImage(row.imageId)) {
            question.to = image->VersionStamp();
            question.testFirmware = question.testFirmware || image->testImage;
        }
    }
    if (!c.display.AsksBeforeErase()) return question;
    if (seen) {
        question.fromErased = seen->text == kErasedText;
        if (!question.fromErased) question.from = seen->text;
        return question;
    }

    const int writtenRow = WrittenRow(c.device);
    if (writtenRow < 0) return question;
    QuietRead quiet;
    std::array<char, 7> stamp{};
    if (ReadDeviceVersion(c.WithDisplay(quiet), writtenRow, stamp, c.timing.questionReadWait) ==
        0) {
        question.fromErased = std::string_view(stamp.data()) == kErasedText;
        if (!question.fromErased) question.from = std::string(stamp.data());
        return question;
    }
    if (quiet.failure() == Text::kMidiSystemGone || quiet.failure() == Text::kDeviceGone) {
        Fail(c, quiet.failure(), StatusTexts::Clear);
        return std::nullopt;
    }
    if (quiet.failure() == 0) return std::nullopt;  // closing
    return question;
}

bool ConfirmErase(const UpdateContext& c, const std::optional<MainStampSeen>& seen) {
    if (!c.display.AsksBeforeErase()) return true;
    const std::optional<EraseQuestion> question = MakeEraseQuestion(c, seen);
    if (!question) return false;
    if (c.display.ConfirmErase(*question)) return true;
    if (c.session.closing) return false;
    c.display.ClearStatusTexts();
    c.display.EndBusy();
    return false;
}

}  // namespace rqt60
