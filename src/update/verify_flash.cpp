#include "update/verify_flash.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "protocol/messages.h"
#include "update/flash_steps.h"
#include "update/identify_device.h"
#include "update/message_texts.h"
#include "update/run_outcome.h"

namespace rqt60 {

namespace {

using std::chrono::steady_clock;

enum class ReadOutcome { Data, Failed, Closing, Gone };

// One ReadRequest for `length` bytes and its data in readBack. A reply that carries no read data
// (a late acknowledgement of a write) is not this read's answer: the wait goes on to the limit.
// A reply with more bytes than asked for had another read's bytes mixed in, and fails.
ReadOutcome ReadFlash(const UpdateContext& c, uint32_t address, int32_t length) {
    c.session.readBackCount = 0;
    ResetBeforeRequest(c.session);
    SendReadRequest(c.session, c.out, address, static_cast<uint32_t>(length));
    const auto deadline = steady_clock::now() + c.timing.readWait;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0 || !WaitForReply(c.session, left)) return ReadOutcome::Failed;
        const int32_t status = c.session.replyStatus.load();
        if (status == ReplyStatus::kClosing) return ReadOutcome::Closing;
        if (status == ReplyStatus::kMidiSystemGone || status == ReplyStatus::kDeviceGone)
            return ReadOutcome::Gone;
        if (status != ReplyStatus::kSuccess) return ReadOutcome::Failed;  // refused or damaged
        const int32_t count = c.session.readBackCount.load();
        if (count == length) return ReadOutcome::Data;
        if (count > length) return ReadOutcome::Failed;
    }
}

bool AllErased(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

// The text for a read that found the link gone: the device's or the whole MIDI system's.
int GoneText(const UpdateContext& c) {
    return c.session.replyStatus.load() == ReplyStatus::kDeviceGone ? Text::kDeviceGone
                                                                    : Text::kMidiSystemGone;
}

enum class BlockState { Equal, Erased, Differs, Unread, Closing, Gone };

// Reads blocks of one written image back and judges them. The first read that gets an answer
// settles how: whole blocks, or, when the device refuses or ignores them, 4 bytes a block.
class FlashReader {
  public:
    FlashReader(const UpdateContext& c, std::span<const uint8_t> image, int32_t address,
                bool readAgainIfDiffering)
        : c_(c), image_(image), address_(address), readAgainIfDiffering_(readAgainIfDiffering) {}

    BlockState Check(int32_t offset) {
        const auto block = image_.subspan(
            static_cast<size_t>(offset),
            static_cast<size_t>(std::min<int32_t>(kWriteBlockSize, Size() - offset)));
        for (int sends = 1;; ++sends) {
            std::span<const uint8_t> expected = sampled_ ? SampleOf(block) : block;
            if (expected.empty()) return BlockState::Equal;  // nothing but erased bytes to see
            const int32_t at = offset + static_cast<int32_t>(expected.data() - block.data());
            const auto length = static_cast<int32_t>(expected.size());
            switch (ReadFlash(c_, static_cast<uint32_t>(address_ + at), length)) {
                case ReadOutcome::Closing:
                    return BlockState::Closing;
                case ReadOutcome::Gone:
                    return BlockState::Gone;
                case ReadOutcome::Data: {
                    answered_ = true;
                    const std::span<const uint8_t> got(c_.session.readBack->data(),
                                                       expected.size());
                    if (std::equal(expected.begin(), expected.end(), got.begin()))
                        return BlockState::Equal;
                    if (AllErased(got)) return BlockState::Erased;
                    // A reply delivered twice (a missed JACK cycle) can carry the block before's
                    // bytes: before a run fails on it, a block must read back differing again.
                    if (!readAgainIfDiffering_ || sends >= c_.timing.verifyReadSends)
                        return BlockState::Differs;
                    std::this_thread::sleep_for(c_.timing.writePause);
                    continue;
                }
                case ReadOutcome::Failed:
                    break;
            }
            if (!answered_) {
                // The first read tells what the device answers: no resend, but the smaller
                // read, and then nothing more to try.
                if (sampled_) return BlockState::Unread;
                sampled_ = true;
                continue;
            }
            if (sends >= c_.timing.verifyReadSends) return BlockState::Unread;
            std::this_thread::sleep_for(c_.timing.writePause);
        }
    }

    int32_t Size() const { return static_cast<int32_t>(image_.size()); }
    int32_t address() const { return address_; }
    bool answered() const { return answered_; }
    bool sampled() const { return sampled_; }

  private:
    // The image's bytes a sampled block is judged by: 4 bytes from its first byte that is not
    // erased (earlier when the block ends first), so an unwritten block always shows; empty when
    // the whole block is erased in the image too.
    static std::span<const uint8_t> SampleOf(std::span<const uint8_t> block) {
        const auto first =
            std::find_if(block.begin(), block.end(), [](uint8_t b) { return b != 0xFF; });
        if (first == block.end()) return {};
        const size_t length = std::min<size_t>(kVerifySampleLength, block.size());
        const size_t at =
            std::min(static_cast<size_t>(first - block.begin()), block.size() - length);
        return block.subspan(at, length);
    }

    const UpdateContext& c_;
    const std::span<const uint8_t> image_;
    const int32_t address_;
    const bool readAgainIfDiffering_;
    bool answered_ = false;  // some read of this pass has been answered with data
    bool sampled_ = false;
};

void ShowPosition(const UpdateContext& c, int32_t offset, int32_t total) {
    c.display.SetStatusLine(FormatText(MessageText(Text::kVerifying), {offset, total}));
}

VerifyResult Fail(const UpdateContext& c, int text) {
    c.display.ShowErrorBox(text);
    c.display.EndBusy();
    return VerifyResult::Ended;
}

void BeginPass(const UpdateContext& c, int32_t total) {
    c.display.SetStage(RunStage::Verify);
    c.display.SetProgressRange(total);
    c.display.SetProgressPosition(0);
}

}  // namespace

VerifyResult VerifyAndRepair(const UpdateContext& c, std::span<const uint8_t> image,
                             int32_t address) {
    FlashReader reader(c, image, address, true);
    const int32_t total = reader.Size();
    BeginPass(c, total);
    std::vector<int32_t> erased;  // offsets of blocks never written
    for (int32_t offset = 0; offset < total; offset += kWriteBlockSize) {
        ShowPosition(c, offset, total);
        switch (reader.Check(offset)) {
            case BlockState::Equal:
                break;
            case BlockState::Erased:
                erased.push_back(offset);
                break;
            case BlockState::Differs:
                return Fail(c, Text::kVerifyError);
            case BlockState::Unread:
                if (!reader.answered()) return VerifyResult::Unverifiable;
                return Fail(c, Text::kVerifyError);
            case BlockState::Closing:
                return VerifyResult::Ended;
            case BlockState::Gone:
                return Fail(c, GoneText(c));
        }
        c.display.SetProgressPosition(std::min(offset + kWriteBlockSize, total));
    }

    for (int round = 0; round < c.timing.verifyRepairRounds && !erased.empty(); ++round) {
        for (int32_t offset : erased)
            if (WriteBlock(c, image, address, offset) != 0) return VerifyResult::Ended;
        std::vector<int32_t> still;
        for (int32_t offset : erased) {
            ShowPosition(c, offset, total);
            switch (reader.Check(offset)) {
                case BlockState::Equal:
                    break;
                case BlockState::Erased:
                    still.push_back(offset);
                    break;
                case BlockState::Closing:
                    return VerifyResult::Ended;
                case BlockState::Gone:
                    return Fail(c, GoneText(c));
                default:
                    return Fail(c, Text::kVerifyError);
            }
        }
        erased.swap(still);
    }
    if (!erased.empty()) return Fail(c, Text::kVerifyError);
    return VerifyResult::Verified;
}

VerifyResult CompareFlash(const UpdateContext& c, std::span<const uint8_t> image, int32_t address,
                          VerifyFindings& findings) {
    // Comparing only: a block read once is counted as it read back.
    FlashReader reader(c, image, address, false);
    const int32_t total = reader.Size();
    BeginPass(c, total);
    for (int32_t offset = 0; offset < total; offset += kWriteBlockSize) {
        ShowPosition(c, offset, total);
        const BlockState state = reader.Check(offset);
        if (state == BlockState::Closing) return VerifyResult::Ended;
        if (state == BlockState::Gone) return Fail(c, GoneText(c));
        if (state == BlockState::Unread) {
            if (!reader.answered()) return VerifyResult::Unverifiable;
            return Fail(c, Text::kVerifyError);
        }
        ++findings.blocks;
        findings.sampled = reader.sampled();
        if (state != BlockState::Equal) {
            if (findings.differing++ == 0) findings.firstDiffering = int64_t{address} + offset;
            if (state == BlockState::Erased) ++findings.erased;
        }
        c.display.SetProgressPosition(std::min(offset + kWriteBlockSize, total));
    }
    return VerifyResult::Verified;
}

namespace {

int RunVerify(const UpdateContext& c, VerifyFindings* findings) {
    const auto fail = [&c](int text) {
        Fail(c, text);
        return -1;
    };
    if (IdentifyDevice(c, false) != IdentifyResult::Identified) return -1;
    VerifyFindings all;
    for (const UpdatePlanEntry& row : c.plan) {
        if (row.action != PlanAction::kWrite) continue;
        const auto image = WrittenBytes(c, row.length, row.imageId);
        if (!image) return fail(Text::kTransferError);
        VerifyFindings found;
        const VerifyResult result = CompareFlash(c, *image, row.address, found);
        if (result == VerifyResult::Ended) return -1;
        if (result == VerifyResult::Unverifiable) return fail(Text::kNotVerified);
        if (all.firstDiffering < 0) all.firstDiffering = found.firstDiffering;
        all.blocks += found.blocks;
        all.differing += found.differing;
        all.erased += found.erased;
        all.sampled = all.sampled || found.sampled;
    }
    if (findings) *findings = all;
    if (all.differing > 0) return fail(Text::kVerifyError);
    c.display.EndBusy();
    return 0;
}

}  // namespace

int VerifyThreadProc(const UpdateContext& c, VerifyFindings* findings) {
    OutcomeTracker run(c);
    const int result = RunVerify(run.context(), findings);
    run.End(result == 0, result == 0);
    return result;
}

}  // namespace rqt60
