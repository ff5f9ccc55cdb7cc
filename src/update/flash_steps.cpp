#include "update/flash_steps.h"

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
        SendEraseRequest(c.session, c.out, c.session.unitNumber, static_cast<uint32_t>(r.address),
                         static_cast<uint32_t>(r.length));
        // An error reply is not answered with a new request: the device may still finish the
        // erase, so the worker only waits again. The event is not reset between these waits.
        for (int errors = 0;;) {
            c.display.SetProgressPosition(1);
            c.display.SetStatusLine(std::string(MessageText(Text::kErasing)));
            if (!WaitForReply(c.session, c.timing.eraseWait)) return FailWith(c, Text::kTimeOut3);
            const int32_t status = c.session.replyStatus.load();
            if (status == ReplyStatus::kSuccess) {
                c.display.SetProgressPosition(kEraseProgressMaximum);
                break;
            }
            if (status == ReplyStatus::kClosing) return -1;
            if (errors >= c.timing.eraseErrorsTolerated) return FailWith(c, Text::kTransferError);
            ++errors;
            std::this_thread::sleep_for(c.timing.erasePause);
        }
    }
    return 0;
}

int WriteImage(const UpdateContext& c, int32_t address, int32_t length, int32_t imageId) {
    const std::optional<FirmwareImage> image = c.loadImage(imageId);
    // Only a faulty build or plan gets here; sending past the image's end would read past it.
    if (!image || length < 0 || length > image->size()) return FailWith(c, Text::kTransferError);
    const int32_t total = length == 0 ? image->size() : length;

    c.display.SetProgressRange(total);
    int32_t position = 0;
    int32_t block = kWriteBlockSize;
    int failures = 0;  // time-outs and error replies alike; only an acknowledgement resets it
    while (position < total) {
        if (position + block > total) block = total - position;
        ResetBeforeRequest(c.session);
        SendWriteRequest(c.session, c.out, image->bytes.data() + position,
                         static_cast<uint32_t>(address + position), block);
        c.display.SetStatusLine(FormatText(MessageText(Text::kDataTransmit), {position, total}));

        const bool replied = WaitForReply(c.session, c.timing.writeWait);
        const int32_t status = replied ? c.session.replyStatus.load() : -1;
        if (status == ReplyStatus::kSuccess) {
            failures = 0;
            position += block;
            c.display.SetProgressPosition(position);
            continue;
        }
        if (status == ReplyStatus::kClosing) return -1;
        // The failure past the limit is named by its own kind: time-out or error reply.
        if (failures >= c.timing.writeSendsPerBlock - 1)
            return FailWith(c, replied ? Text::kTransferError : Text::kTimeOut4);
        ++failures;
        std::this_thread::sleep_for(c.timing.writePause);
    }
    return 0;
}

}  // namespace rqt60
