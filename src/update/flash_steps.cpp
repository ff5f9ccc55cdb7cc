#include "update/flash_steps.h"

#include <algorithm>
#include <array>
#include <thread>

#include "protocol/messages.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {

int FailWith(const UpdateContext& c, int text) {
    c.display.ShowErrorBox(text);
    c.display.EndBusy();
    return -1;
}

}  // namespace

int EraseRegion(const UpdateContext& c, int32_t address, int32_t length) {
    c.display.SetStage(RunStage::Erase);
    c.display.SetProgressRange(kEraseProgressMaximum);
    struct Request {
        int32_t address;
        int32_t length;
    };
    const std::array<Request, 2> requests{{
        {address + length - kFirstEraseLength, kFirstEraseLength},
        {address, length},
    }};
    for (const Request& r : requests) {
        ResetBeforeRequest(c.session);
        uint32_t seen = c.session.statusCount.load();
        SendEraseRequest(c.session, c.out, c.session.unitNumber, static_cast<uint32_t>(r.address),
                         static_cast<uint32_t>(r.length));
        // An error reply is not answered with a new request: the device may still finish the
        // erase, so the worker only waits again. The event is not reset between these waits.
        for (int errors = 0;;) {
            c.display.SetProgressPosition(1);
            c.display.SetStatusLine(std::string(MessageText(Text::kErasing)));
            if (!WaitForNewStatus(c.session, c.timing.eraseWait, seen))
                return FailWith(c, Text::kTimeOut3);
            const int32_t status = c.session.replyStatus.load();
            if (status == ReplyStatus::kSuccess) {
                c.display.SetProgressPosition(kEraseProgressMaximum);
                break;
            }
            if (status == ReplyStatus::kClosing) return -1;
            if (status == ReplyStatus::kMidiSystemGone) return FailWith(c, Text::kMidiSystemGone);
            if (status == ReplyStatus::kDeviceGone) return FailWith(c, Text::kDeviceGone);
            if (errors >= c.timing.eraseErrorsTolerated) return FailWith(c, Text::kTransferError);
            ++errors;
            std::this_thread::sleep_for(c.timing.erasePause);
        }
    }
    return 0;
}

std::optional<std::span<const uint8_t>> WrittenBytes(const UpdateContext& c, int32_t length,
                                                     int32_t imageId) {
    const std::optional<FirmwareImage> image = c.loadImage(imageId);
    if (!image || length < 0 || length > image->size()) return std::nullopt;
    return image->bytes.first(static_cast<size_t>(length == 0 ? image->size() : length));
}

int WriteBlock(const UpdateContext& c, std::span<const uint8_t> image, int32_t address,
               int32_t offset) {
    const int32_t total = static_cast<int32_t>(image.size());
    const int32_t block = std::min(kWriteBlockSize, total - offset);
    // Time-outs and error replies alike; only an acknowledgement ends the block.
    for (int failures = 0;; ++failures) {
        ResetBeforeRequest(c.session);
        uint32_t seen = c.session.statusCount.load();
        SendWriteRequest(c.session, c.out, image.data() + offset,
                         static_cast<uint32_t>(address + offset), block);
        c.display.SetStatusLine(FormatText(MessageText(Text::kDataTransmit), {offset, total}));

        // Only a status recorded for a reply counts; a wake-up without one is no acknowledgement.
        const bool replied = WaitForNewStatus(c.session, c.timing.writeWait, seen);
        const int32_t status = replied ? c.session.replyStatus.load() : -1;
        if (status == ReplyStatus::kSuccess) return 0;
        if (status == ReplyStatus::kClosing) return -1;
        if (status == ReplyStatus::kMidiSystemGone) return FailWith(c, Text::kMidiSystemGone);
        if (status == ReplyStatus::kDeviceGone) return FailWith(c, Text::kDeviceGone);
        // The failure past the limit is named by its own kind: time-out or error reply.
        if (failures >= c.timing.writeSendsPerBlock - 1)
            return FailWith(c, replied ? Text::kTransferError : Text::kTimeOut4);
        std::this_thread::sleep_for(c.timing.writePause);
    }
}

int WriteImage(const UpdateContext& c, int32_t address, int32_t length, int32_t imageId) {
    // Only a faulty build or plan gets here; sending past the image's end would read past it.
    const auto image = WrittenBytes(c, length, imageId);
    if (!image) return FailWith(c, Text::kTransferError);
    const int32_t total = static_cast<int32_t>(image->size());

    c.display.SetStage(RunStage::Write);
    c.display.SetProgressRange(total);
    for (int32_t position = 0; position < total;) {
        if (WriteBlock(c, *image, address, position) != 0) return -1;
        position = std::min(position + kWriteBlockSize, total);
        c.display.SetProgressPosition(position);
    }
    return 0;
}

}  // namespace rqt60
