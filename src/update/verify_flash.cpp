#include "update/verify_flash.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "protocol/messages.h"
#include "update/exchange.h"
#include "update/flash_steps.h"
#include "update/identify_device.h"
#include "update/message_texts.h"
#include "update/run_outcome.h"

namespace rqt60 {

namespace {

// How much one ReadRequest asks for. The device's acknowledgements and read data carry no
// address, so a read's answer is told from another read's by its length: read k of a pass asks
// for `longest - (k mod lengths)` bytes. Any `lengths` reads in a row ask for different lengths,
// so a reply repeated, delayed or answering a resend of any of the reads before (up to 63 reads
// back in the long sizes) never passes for this read's data; a resend of this read asks for the
// same address and length, so all its answers carry the same bytes. The sizes' length ranges do
// not overlap either. Reads may reach a little past a block: every byte read is compared.
//
// Long reads cost a round trip per 13 or so blocks instead of one per block; a device that
// refuses or ignores them is read in the next smaller size, down to the version stamp's 4 bytes.
// The longest read's reply (3456 bytes as 3967 bytes of SysEx) stays within a page, the size of
// the kernel's raw MIDI buffers: a USB MIDI port's input buffer then holds a whole reply while
// the kernel's bridge to the sequencer runs late under load (a longer reply lost its tail there).
struct ReadSize {
    int32_t longest;
    int32_t lengths;
};
constexpr std::array<ReadSize, 4> kReadSizes{{{3456, 64}, {512, 64}, {64, 32}, {4, 2}}};

enum class ReadEnd { Data, Unanswered, Closing, MidiSystemGone, DeviceGone };

bool AllErased(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

// What the reads found in one block of the write's size.
struct BlockRead {
    bool equal = true;       // every byte read equals the image's
    bool readErased = true;  // every byte read was 0xFF
};

enum class BlockState { Equal, Erased, Differs };

BlockState Judge(const BlockRead& b) {
    if (b.equal) return BlockState::Equal;
    return b.readErased ? BlockState::Erased : BlockState::Differs;
}

// Reads one written image back, every byte of it, in reads whose lengths tell their answers
// apart. The worker's alone.
class FlashReader {
  public:
    FlashReader(const UpdateContext& c, std::span<const uint8_t> image, int32_t address)
        : c_(c), image_(image), address_(address), blocks_(BlockCount()) {}

    // Finds the largest read size the device answers, and two lengths of it (a device that
    // answers one length only cannot be told from a repeated reply), each read with its resends.
    // At the first address every size is tried, largest first; at the middle and the last block
    // the smallest, the version stamp's, and only if that is answered the larger ones again (the
    // first address's failures were then losses on the way). Unanswered when no address answers.
    ReadEnd Probe() {
        std::vector<int32_t> offsets;
        for (const int32_t block : {0, BlockCount() / 2, BlockCount() - 1}) {
            const int32_t offset = block * kWriteBlockSize;
            if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
                offsets.push_back(offset);
        }
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (i > 0) {
                const ReadEnd smallest = TrySize(offsets[i], kReadSizes.back());
                if (smallest == ReadEnd::Unanswered) continue;
                if (smallest != ReadEnd::Data) return smallest;
            }
            for (const ReadSize& size : kReadSizes) {
                if (const ReadEnd end = TrySize(offsets[i], size); end != ReadEnd::Unanswered)
                    return end;
            }
        }
        size_ = nullptr;
        return ReadEnd::Unanswered;
    }

    // Reads blocks [first, last) again and judges them; the progress shows each read. Data,
    // or how the reads ended.
    ReadEnd ReadBlocks(int32_t first, int32_t last, std::vector<BlockState>& states) {
        const int32_t end = std::min(last * kWriteBlockSize, Size());
        for (int32_t b = first; b < last; ++b) blocks_[static_cast<size_t>(b)] = BlockRead{};
        for (int32_t at = first * kWriteBlockSize; at < end;) {
            const int32_t length = NextLength();
            const int32_t start = std::min(at, Size() - length);
            ShowPosition(start);
            if (const ReadEnd e = Read(start, length, true); e != ReadEnd::Data) return e;
            at = start + length;
            c_.display.SetProgressPosition(std::min(at, Size()));
        }
        states.clear();
        for (int32_t b = first; b < last; ++b)
            states.push_back(Judge(blocks_[static_cast<size_t>(b)]));
        return ReadEnd::Data;
    }

    int32_t Size() const { return static_cast<int32_t>(image_.size()); }
    int32_t BlockCount() const { return (Size() + kWriteBlockSize - 1) / kWriteBlockSize; }

  private:
    // Two reads of `size` at `offset`; Data when both were answered, and `size` is then the one.
    ReadEnd TrySize(int32_t offset, const ReadSize& size) {
        if (size.longest > Size()) return ReadEnd::Unanswered;
        size_ = &size;
        ReadEnd end = ReadEnd::Data;
        for (int i = 0; i < 2 && end == ReadEnd::Data; ++i) {
            const int32_t length = NextLength();
            end = Read(std::min(offset, Size() - length), length, false);
        }
        return end;
    }

    int32_t NextLength() {
        const int32_t length = size_->longest - static_cast<int32_t>(reads_ % size_->lengths);
        ++reads_;
        return length;
    }

    // One ReadRequest for `length` bytes from `offset`, sent again while unanswered. With
    // `judge`, its bytes are compared with the image's and noted per block.
    ReadEnd Read(int32_t offset, int32_t length, bool judge) {
        const auto wait = c_.timing.verifyReadWait + c_.timing.verifyReadWaitPerKiB * length / 1024;
        for (int sends = 1;; ++sends) {
            c_.session.readBackCount = 0;
            const Exchanged x = Exchange(c_, ReadAnswer(length), wait, [&] {
                return SendReadRequest(c_.session, c_.out, static_cast<uint32_t>(address_ + offset),
                                       static_cast<uint32_t>(length));
            });
            if (x.end == ExchangeEnd::Closing) return ReadEnd::Closing;
            if (x.end == ExchangeEnd::MidiSystemGone) return ReadEnd::MidiSystemGone;
            if (x.end == ExchangeEnd::DeviceGone) return ReadEnd::DeviceGone;
            if (x.end == ExchangeEnd::Answered && x.reply.kind == ReplyKind::ReadData) {
                if (judge) Note(offset, c_.session.readBack->data() + x.reply.dataOffset, length);
                return ReadEnd::Data;
            }
            if (sends >= c_.timing.verifyReadSends) return ReadEnd::Unanswered;
            std::this_thread::sleep_for(c_.timing.writePause);
        }
    }

    void Note(int32_t offset, const uint8_t* got, int32_t length) {
        for (int32_t i = 0; i < length;) {
            const int32_t at = offset + i;
            const int32_t block = at / kWriteBlockSize;
            const int32_t n = std::min(length - i, (block + 1) * kWriteBlockSize - at);
            const std::span<const uint8_t> read(got + i, static_cast<size_t>(n));
            const auto expected = image_.subspan(static_cast<size_t>(at), static_cast<size_t>(n));
            BlockRead& b = blocks_[static_cast<size_t>(block)];
            b.equal = b.equal && std::equal(read.begin(), read.end(), expected.begin());
            b.readErased = b.readErased && AllErased(read);
            i += n;
        }
    }

    void ShowPosition(int32_t offset) {
        const int text =
            size_->longest < kWriteBlockSize ? Text::kVerifyingShort : Text::kVerifying;
        c_.display.SetStatusLine(FormatText(MessageText(text), {offset, Size()}));
    }

    const UpdateContext& c_;
    const std::span<const uint8_t> image_;
    const int32_t address_;
    const ReadSize* size_ = nullptr;  // chosen by Probe
    uint64_t reads_ = 0;              // reads sent in this pass, resends not counted
    std::vector<BlockRead> blocks_;
};

void BeginPass(const UpdateContext& c, int32_t total) {
    c.display.SetStage(RunStage::Verify);
    c.display.SetProgressRange(total);
    c.display.SetProgressPosition(0);
}

VerifyResult Failed(const UpdateContext& c, int text) {
    Fail(c, text);
    return VerifyResult::Ended;
}

// The failure for reads that ended the pass: the close shows nothing.
VerifyResult ReadsEnded(const UpdateContext& c, ReadEnd end) {
    if (end == ReadEnd::MidiSystemGone) return Failed(c, Text::kMidiSystemGone);
    if (end == ReadEnd::DeviceGone) return Failed(c, Text::kDeviceGone);
    if (end == ReadEnd::Unanswered) return Failed(c, Text::kReadsUnanswered);
    return VerifyResult::Ended;
}

// The first pass over the whole range: the size probe, then every block into `states`. Nothing
// when every block was read; else how the pass ended.
std::optional<VerifyResult> ReadWholeRange(const UpdateContext& c, FlashReader& reader,
                                           std::vector<BlockState>& states) {
    BeginPass(c, reader.Size());
    if (const ReadEnd probed = reader.Probe(); probed != ReadEnd::Data) {
        if (probed == ReadEnd::Unanswered) return VerifyResult::Unverifiable;
        return ReadsEnded(c, probed);
    }
    if (const ReadEnd e = reader.ReadBlocks(0, reader.BlockCount(), states); e != ReadEnd::Data)
        return ReadsEnded(c, e);
    return std::nullopt;
}

}  // namespace

VerifyResult VerifyAndRepair(const UpdateContext& c, std::span<const uint8_t> image,
                             int32_t address) {
    FlashReader reader(c, image, address);
    std::vector<BlockState> states;
    if (const std::optional<VerifyResult> ended = ReadWholeRange(c, reader, states)) return *ended;
    std::vector<int32_t> erased;  // blocks never written
    for (size_t b = 0; b < states.size(); ++b) {
        if (states[b] == BlockState::Differs) return Failed(c, Text::kVerifyError);
        if (states[b] == BlockState::Erased) erased.push_back(static_cast<int32_t>(b));
    }

    for (int round = 0; round < c.timing.verifyRepairRounds && !erased.empty(); ++round) {
        for (int32_t b : erased)
            if (WriteBlock(c, image, address, b * kWriteBlockSize) != 0) return VerifyResult::Ended;
        std::vector<int32_t> still;
        for (int32_t b : erased) {
            if (const ReadEnd e = reader.ReadBlocks(b, b + 1, states); e != ReadEnd::Data)
                return ReadsEnded(c, e);
            if (states[0] == BlockState::Differs) return Failed(c, Text::kVerifyError);
            if (states[0] == BlockState::Erased) still.push_back(b);
        }
        erased.swap(still);
    }
    if (!erased.empty()) return Failed(c, Text::kVerifyError);
    return VerifyResult::Verified;
}

VerifyResult CompareFlash(const UpdateContext& c, std::span<const uint8_t> image, int32_t address,
                          VerifyFindings& findings) {
    FlashReader reader(c, image, address);
    std::vector<BlockState> states;
    if (const std::optional<VerifyResult> ended = ReadWholeRange(c, reader, states)) return *ended;
    for (size_t b = 0; b < states.size(); ++b) {
        ++findings.blocks;
        if (states[b] == BlockState::Equal) continue;
        if (findings.differing++ == 0)
            findings.firstDiffering = int64_t{address} + static_cast<int64_t>(b) * kWriteBlockSize;
        if (states[b] == BlockState::Erased) ++findings.erased;
    }
    return VerifyResult::Verified;
}

namespace {

int RunVerify(const UpdateContext& c, VerifyFindings* findings) {
    if (IdentifyDevice(c, false) != IdentifyResult::Identified) return -1;
    VerifyFindings all;
    for (const UpdatePlanEntry& row : c.device.plan) {
        if (row.action != PlanAction::kWrite) continue;
        const auto image = WrittenBytes(c, row.length, row.imageId);
        if (!image) return Fail(c, Text::kTransferError);
        VerifyFindings found;
        const VerifyResult result = CompareFlash(c, *image, row.address, found);
        if (result == VerifyResult::Ended) return -1;
        if (result == VerifyResult::Unverifiable) return Fail(c, Text::kNotVerified);
        if (all.firstDiffering < 0) all.firstDiffering = found.firstDiffering;
        all.blocks += found.blocks;
        all.differing += found.differing;
        all.erased += found.erased;
    }
    if (findings) *findings = all;
    if (all.differing > 0) return Fail(c, Text::kVerifyError);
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
