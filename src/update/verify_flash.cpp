#include "update/verify_flash.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <initializer_list>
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

using std::chrono::steady_clock;

// The read sizes tried, smallest first: the version stamp's 4 bytes, which every device answers,
// then longer reads, which save round trips where a device answers them. Each longer size costs
// a device that ignores it one wait, so a 4-byte device has spent about a second when the probe
// is over. The longest read's reply (3456 bytes as 3967 bytes of SysEx) stays within a page, the
// size of the kernel's raw MIDI buffers: a USB MIDI port's input buffer then holds a whole reply
// while the kernel's bridge to the sequencer runs late under load (a longer reply lost its tail
// there).
constexpr std::array<int32_t, 4> kReadSizes{kStampLength, 64, 512, 3456};

// Rounds of reading again the blocks that saw read data nobody asked for, or that looked
// different from the image, before what they show counts.
constexpr int kSecondLooks = 3;

enum class ReadEnd { Data, Unanswered, Damaged, Closing, MidiSystemGone, DeviceGone, Unsettled };

ReadEnd EndOf(ExchangeEnd end) {
    switch (end) {
        case ExchangeEnd::Closing:
            return ReadEnd::Closing;
        case ExchangeEnd::MidiSystemGone:
            return ReadEnd::MidiSystemGone;
        default:
            return ReadEnd::DeviceGone;
    }
}

bool AllErased(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

// What the reads found in one block of the write's size.
struct BlockRead {
    bool equal = true;       // every byte read equals the image's
    bool readErased = true;  // every byte read was 0xFF
    bool unsure = false;     // read data nobody asked for came while it was read
};

enum class BlockState { Equal, Erased, Differs };

BlockState Judge(const BlockRead& b) {
    if (b.equal) return BlockState::Equal;
    return b.readErased ? BlockState::Erased : BlockState::Differs;
}

// Reads one written image back, every byte of it. The worker's alone.
class FlashReader {
  public:
    FlashReader(const UpdateContext& c, std::span<const uint8_t> image, int32_t address)
        : c_(c), image_(image), address_(address), blocks_(static_cast<size_t>(BlockCount())) {}

    // Finds out how the device answers reads. First 4 bytes, sent up to the read-back's sends,
    // at the first, the middle and the last block in turn until one is answered: Unanswered, or
    // Damaged when replies came but every one was damaged, when none is. Then each longer size
    // once, as long as the device answers them.
    ReadEnd Probe() {
        std::vector<int32_t> offsets;
        for (const int32_t block : {0, BlockCount() / 2, BlockCount() - 1}) {
            const int32_t offset = std::min(block * kWriteBlockSize, Size() - ReadLength(4));
            if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
                offsets.push_back(offset);
        }
        bool damaged = false;
        bool answered = false;
        for (const int32_t offset : offsets) {
            const ReadEnd end = Read(offset, ReadLength(4), c_.timing.verifyReadSends, {});
            if (end == ReadEnd::Data) {
                answered = true;
                break;
            }
            if (end == ReadEnd::Damaged) {
                damaged = true;
                continue;
            }
            if (end != ReadEnd::Unanswered) return end;
        }
        if (!answered) return damaged ? ReadEnd::Damaged : ReadEnd::Unanswered;
        size_ = ReadLength(4);
        roundTrip_ = lastRoundTrip_;
        // At the end, where the pass's first read does not ask for the same bytes again.
        for (const int32_t size : kReadSizes) {
            if (size <= size_ || size > Size()) continue;
            const ReadEnd end = Read(Size() - size, size, 1, {});
            if (end == ReadEnd::Data) {
                size_ = size;
                continue;
            }
            if (end != ReadEnd::Unanswered && end != ReadEnd::Damaged) return end;
            break;
        }
        return ReadEnd::Data;
    }

    // About how long reading every byte takes in the size found, at the probe's round trip.
    std::chrono::seconds TimeForAll() const {
        const int64_t reads = (Size() + size_ - 1) / size_;
        return std::chrono::duration_cast<std::chrono::seconds>(roundTrip_ * reads);
    }
    int32_t readSize() const { return size_; }
    // A size found by an earlier probe of the same device.
    void UseSize(int32_t size) { size_ = ReadLength(size); }

    // Reads the listed blocks (in order) and judges them into states[block]. A block that saw
    // read data nobody asked for, or that differs from the image, is read again, for a few
    // rounds; one still unsure after them ends the reading Unsettled. The progress shows each
    // block as it is reached.
    ReadEnd ReadBlocks(const std::vector<int32_t>& list, std::vector<BlockState>& states) {
        states.resize(static_cast<size_t>(BlockCount()));
        std::vector<int32_t> pending = list;
        for (int look = 0; !pending.empty(); ++look) {
            // A second look fences every read: no answer can then be the reply before repeated.
            if (const ReadEnd e = ReadRuns(pending, look > 0); e != ReadEnd::Data) return e;
            std::vector<int32_t> again;
            for (const int32_t b : pending) {
                const BlockRead& read = blocks_[static_cast<size_t>(b)];
                states[static_cast<size_t>(b)] = Judge(read);
                // A block that differs is looked at once more, a block read unsure until it is
                // read sure.
                const bool differs = Judge(read) == BlockState::Differs && look == 0;
                if (read.unsure || differs) again.push_back(b);
            }
            if (!again.empty() && look + 1 >= kSecondLooks) {
                for (const int32_t b : again)
                    if (blocks_[static_cast<size_t>(b)].unsure) return ReadEnd::Unsettled;
                break;
            }
            pending.swap(again);
        }
        return ReadEnd::Data;
    }

    std::vector<int32_t> AllBlocks() const {
        std::vector<int32_t> all(static_cast<size_t>(BlockCount()));
        for (int32_t b = 0; b < BlockCount(); ++b) all[static_cast<size_t>(b)] = b;
        return all;
    }

    int32_t Size() const { return static_cast<int32_t>(image_.size()); }
    int32_t BlockCount() const { return (Size() + kWriteBlockSize - 1) / kWriteBlockSize; }

  private:
    // A read never asks past the image's end: an image shorter than a read is read whole.
    int32_t ReadLength(int32_t size) const { return std::min(size, Size()); }

    // Reads each run of consecutive blocks in `list` in reads of the size found.
    ReadEnd ReadRuns(const std::vector<int32_t>& list, bool careful) {
        for (size_t i = 0; i < list.size();) {
            size_t j = i + 1;
            while (j < list.size() && list[j] == list[j - 1] + 1) ++j;
            if (const ReadEnd e = ReadRange(list[i], list[j - 1] + 1, careful); e != ReadEnd::Data)
                return e;
            i = j;
        }
        return ReadEnd::Data;
    }

    // Reads blocks [first, last) and notes what each holds; `careful` fences every read.
    ReadEnd ReadRange(int32_t first, int32_t last, bool careful) {
        const int32_t begin = first * kWriteBlockSize;
        const int32_t end = std::min(last * kWriteBlockSize, Size());
        for (int32_t b = first; b < last; ++b) blocks_[static_cast<size_t>(b)] = BlockRead{};
        const int32_t length = ReadLength(size_);
        int32_t previousBlocks[2] = {-1, -1};  // the blocks the read before touched
        for (int32_t at = begin; at < end;) {
            const int32_t start = std::min(at, Size() - length);
            ShowPosition(start, at == begin);
            const auto expected =
                image_.subspan(static_cast<size_t>(start), static_cast<size_t>(length));
            // An answer exactly like the one before could be that one repeated; asking for
            // something else in between first keeps a run of like bytes readable.
            if (careful || std::ranges::equal(expected, lastAnswer_)) {
                const Exchanged fenced = Fence(c_, ReadWait(length));
                if (EndsProcedure(fenced.end)) return EndOf(fenced.end);
            }
            const uint64_t surplus = c_.session.exchange.readSurplus();
            if (const ReadEnd e = Read(start, length, c_.timing.verifyReadSends, expected);
                e != ReadEnd::Data)
                return e == ReadEnd::Damaged ? ReadEnd::Unanswered : e;
            const int32_t touched[2] = {std::max(start, begin) / kWriteBlockSize,
                                        (std::min(start + length, end) - 1) / kWriteBlockSize};
            Note(start, length, begin, end);
            const auto unsure = [&](std::initializer_list<int32_t> blocks) {
                for (const int32_t b : blocks)
                    if (b >= first && b < last) blocks_[static_cast<size_t>(b)].unsure = true;
            };
            // Bytes like the answer before that differ from the image may be that answer again.
            if (answerMaybeRepeat_) unsure({touched[0], touched[1]});
            // Read data nobody asked for shows once the reply it stood in for comes after it:
            // the read before may have taken it.
            if (c_.session.exchange.readSurplus() != surplus)
                unsure({previousBlocks[0], previousBlocks[1], touched[0], touched[1]});
            previousBlocks[0] = touched[0];
            previousBlocks[1] = touched[1];
            at = start + length;
            c_.display.SetProgressPosition(std::min(at, Size()));
        }
        // The last read's answer may have been read data nobody asked for too: once the device
        // has answered what comes after, its own reply, if it had one, has come.
        const uint64_t surplus = c_.session.exchange.readSurplus();
        const Exchanged fenced = Fence(c_, ReadWait(length));
        if (EndsProcedure(fenced.end)) return EndOf(fenced.end);
        if (c_.session.exchange.readSurplus() != surplus) {
            for (const int32_t b : previousBlocks)
                if (b >= first && b < last) blocks_[static_cast<size_t>(b)].unsure = true;
        }
        return ReadEnd::Data;
    }

    std::chrono::milliseconds ReadWait(int32_t length) const {
        return c_.timing.verifyReadWait + c_.timing.verifyReadWaitPerKiB * length / 1024;
    }

    // One ReadRequest for `length` bytes from `offset`, sent up to `sends` times while it goes
    // unanswered or its reply arrives damaged; its bytes are then in lastAnswer_. An answer that
    // may be the reply before repeated, and that would show `expected`, is read once more (the
    // request after it is fenced); one that would not leaves answerMaybeRepeat_ set.
    ReadEnd Read(int32_t offset, int32_t length, int sends, std::span<const uint8_t> expected) {
        const auto wait = ReadWait(length);
        ReadEnd end = ReadEnd::Unanswered;
        answerMaybeRepeat_ = false;
        for (int look = 0; look < 2; ++look) {
            Request request(c_, ReadAnswer(length), [&] {
                return SendReadRequest(c_.session, c_.out, static_cast<uint32_t>(address_ + offset),
                                       static_cast<uint32_t>(length));
            });
            bool again = false;
            for (int sent = 1; !again; ++sent) {
                const auto started = steady_clock::now();
                const Exchanged x = request.Send(wait);
                if (EndsProcedure(x.end)) return EndOf(x.end);
                if (x.end == ExchangeEnd::Answered && x.reply.kind == ReplyKind::ReadData) {
                    lastAnswer_ = x.reply.data;
                    lastRoundTrip_ = steady_clock::now() - started;
                    const bool asExpected = std::ranges::equal(lastAnswer_, expected);
                    if (!x.reply.maybeRepeat || look > 0 || !asExpected) {
                        answerMaybeRepeat_ = x.reply.maybeRepeat && !asExpected;
                        return ReadEnd::Data;
                    }
                    again = true;
                    continue;
                }
                if (x.end == ExchangeEnd::Answered && x.reply.kind == ReplyKind::ReadDamaged)
                    end = ReadEnd::Damaged;
                if (sent >= sends) return end;
                std::this_thread::sleep_for(c_.timing.writePause);
            }
        }
        return end;
    }

    // The bytes of the last answer, read from `offset`, into the blocks of [begin, end) they
    // cover; bytes outside it belong to blocks not being read now.
    void Note(int32_t offset, int32_t length, int32_t begin, int32_t end) {
        for (int32_t i = 0; i < length;) {
            const int32_t at = offset + i;
            const int32_t block = at / kWriteBlockSize;
            const int32_t n = std::min(length - i, (block + 1) * kWriteBlockSize - at);
            if (at >= begin && at < end) {
                const std::span<const uint8_t> read(lastAnswer_.data() + i, static_cast<size_t>(n));
                const auto image = image_.subspan(static_cast<size_t>(at), static_cast<size_t>(n));
                BlockRead& b = blocks_[static_cast<size_t>(block)];
                b.equal = b.equal && std::equal(read.begin(), read.end(), image.begin());
                b.readErased = b.readErased && AllErased(read);
            }
            i += n;
        }
    }

    // The status line once per block: a 4-byte device reads a block in 64 round trips.
    void ShowPosition(int32_t offset, bool first) {
        const int32_t block = offset / kWriteBlockSize;
        if (!first && block == shownBlock_) return;
        shownBlock_ = block;
        const int text = size_ < kWriteBlockSize ? Text::kVerifyingShort : Text::kVerifying;
        c_.display.SetStatusLine(FormatText(MessageText(text), {offset, Size()}));
    }

    const UpdateContext& c_;
    const std::span<const uint8_t> image_;
    const int32_t address_;
    int32_t size_ = kStampLength;  // chosen by Probe
    std::chrono::steady_clock::duration roundTrip_{};
    std::chrono::steady_clock::duration lastRoundTrip_{};
    std::vector<uint8_t> lastAnswer_;
    bool answerMaybeRepeat_ = false;  // the last answer may be the reply before it, repeated
    std::vector<BlockRead> blocks_;
    int32_t shownBlock_ = -1;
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
    if (end == ReadEnd::Unanswered || end == ReadEnd::Damaged)
        return Failed(c, Text::kReadsUnanswered);
    if (end == ReadEnd::Unsettled) return VerifyResult::Unsettled;
    return VerifyResult::Ended;
}

// The first pass over the whole range: the probe, then every block into `states`. Nothing when
// every block was read; else how the pass ended.
std::optional<VerifyResult> ReadWholeRange(const UpdateContext& c, FlashReader& reader,
                                           std::vector<BlockState>& states,
                                           int32_t* readSize = nullptr) {
    BeginPass(c, reader.Size());
    const bool known = readSize != nullptr && *readSize > 0;
    if (known) reader.UseSize(*readSize);
    switch (known ? ReadEnd::Data : reader.Probe()) {
        case ReadEnd::Data:
            break;
        case ReadEnd::Unanswered:
            return VerifyResult::NoReads;
        case ReadEnd::Damaged:
            return VerifyResult::DamagedReads;
        case ReadEnd::Closing:
            return VerifyResult::Ended;
        case ReadEnd::MidiSystemGone:
            return Failed(c, Text::kMidiSystemGone);
        default:
            return Failed(c, Text::kDeviceGone);
    }
    if (readSize != nullptr) *readSize = reader.readSize();
    if (!known && reader.readSize() < kWriteBlockSize && reader.Size() > kWriteBlockSize)
        c.display.AnnounceShortReads(reader.readSize(), reader.TimeForAll());
    if (const ReadEnd e = reader.ReadBlocks(reader.AllBlocks(), states); e != ReadEnd::Data)
        return ReadsEnded(c, e);
    return std::nullopt;
}

}  // namespace

int NotVerifiedText(VerifyResult result) {
    switch (result) {
        case VerifyResult::NoReads:
            return Text::kNotVerified;
        case VerifyResult::DamagedReads:
            return Text::kNotVerifiedDamaged;
        case VerifyResult::Unsettled:
            return Text::kNotVerifiedUnsettled;
        default:
            return 0;
    }
}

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
        if (const ReadEnd e = reader.ReadBlocks(erased, states); e != ReadEnd::Data)
            return ReadsEnded(c, e);
        std::vector<int32_t> still;
        for (int32_t b : erased) {
            if (states[static_cast<size_t>(b)] == BlockState::Differs)
                return Failed(c, Text::kVerifyError);
            if (states[static_cast<size_t>(b)] == BlockState::Erased) still.push_back(b);
        }
        erased.swap(still);
    }
    if (!erased.empty()) return Failed(c, Text::kVerifyError);
    return VerifyResult::Verified;
}

VerifyResult CompareFlash(const UpdateContext& c, std::span<const uint8_t> image, int32_t address,
                          VerifyFindings& findings, int32_t* readSize) {
    FlashReader reader(c, image, address);
    std::vector<BlockState> states;
    if (const std::optional<VerifyResult> ended = ReadWholeRange(c, reader, states, readSize))
        return *ended;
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
        if (result != VerifyResult::Verified) return Fail(c, NotVerifiedText(result));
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
