#include "update/flash_steps.h"

#include <algorithm>
#include <array>
#include <thread>

#include "protocol/messages.h"
#include "update/exchange.h"
#include "update/message_texts.h"

namespace rqt60 {

int EraseRegion(const UpdateContext& c, int32_t address, int32_t length) {
    c.display.SetStage(RunStage::Erase);
    c.display.SetProgressRange(kEraseProgressMaximum);
    struct Range {
        int32_t address;
        int32_t length;
    };
    const std::array<Range, 2> ranges{{
        {address + length - kFirstEraseLength, kFirstEraseLength},
        {address, length},
    }};
    for (const Range& r : ranges) {
        const auto showWait = [&c] {
            c.display.SetProgressPosition(1);
            c.display.SetStatusLine(std::string(MessageText(Text::kErasing)));
        };
        Request request(c, kResultAnswer, [&] {
            const int sent =
                SendEraseRequest(c.session, c.out, c.session.unitNumber,
                                 static_cast<uint32_t>(r.address), static_cast<uint32_t>(r.length));
            showWait();
            return sent;
        });
        Exchanged x = request.Send(c.timing.eraseWait);
        // An error reply is not answered with a new request: the device may still finish the
        // erase, so the worker only waits for its next reply.
        for (int errors = 0;; ++errors) {
            if (EndsProcedure(x.end)) return Fail(c, EndText(x.end));
            if (x.end != ExchangeEnd::Answered) return Fail(c, Text::kTimeOut3);
            if (x.reply.status == ReplyStatus::kSuccess) break;
            if (errors >= c.timing.eraseErrorsTolerated) return Fail(c, Text::kTransferError);
            std::this_thread::sleep_for(c.timing.erasePause);
            showWait();
            x = request.AwaitAnother(kResultAnswer, c.timing.eraseWait);
        }
        c.display.SetProgressPosition(kEraseProgressMaximum);
    }
    return 0;
}

std::optional<std::span<const uint8_t>> WrittenBytes(const UpdateContext& c, int32_t length,
                                                     int32_t imageId) {
    const std::optional<FirmwareImage> image = c.loadImage(imageId);
    // A length of 0 passes and means the whole image; a negative one must stop here, before the
    // cast turns it into a huge count.
    if (!image || length < 0 || length > image->size()) return std::nullopt;
    return image->bytes.first(static_cast<size_t>(length == 0 ? image->size() : length));
}

int WriteBlock(const UpdateContext& c, std::span<const uint8_t> image, int32_t address,
               int32_t offset) {
    const int32_t total = static_cast<int32_t>(image.size());
    const int32_t block = std::min(kWriteBlockSize, total - offset);
    Request request(c, kResultAnswer, [&] {
        const int sent = SendWriteRequest(c.session, c.out, image.data() + offset,
                                          static_cast<uint32_t>(address + offset), block);
        c.display.SetStatusLine(FormatText(MessageText(Text::kDataTransmit), {offset, total}));
        return sent;
    });
    // Time-outs and error replies alike; only an acknowledgement ends the block.
    for (int failures = 0;; ++failures) {
        const Exchanged x = request.Send(c.timing.writeWait);
        if (EndsProcedure(x.end)) return Fail(c, EndText(x.end));
        const bool replied = x.end == ExchangeEnd::Answered;
        if (replied && x.reply.status == ReplyStatus::kSuccess) return 0;
        // The failure past the limit is named by its own kind: time-out or error reply.
        if (failures >= c.timing.writeSendsPerBlock - 1)
            return Fail(c, replied ? Text::kTransferError : Text::kTimeOut4);
        std::this_thread::sleep_for(c.timing.writePause);
    }
}

int WriteImage(const UpdateContext& c, int32_t address, int32_t length, int32_t imageId) {
    // Only a faulty build or plan gets here; sending past the image's end would read past it.
    const auto image = WrittenBytes(c, length, imageId);
    if (!image) return Fail(c, Text::kTransferError);
    const int32_t total = static_cast<int32_t>(image->size());

    c.display.SetStage(RunStage::Write);
    c.display.SetProgressRange(total);
    // The position moves on only past an acknowledged block, so the progress shown counts
    // acknowledged bytes.
    for (int32_t position = 0; position < total;) {
        if (WriteBlock(c, *image, address, position) != 0) return -1;
        position = std::min(position + kWriteBlockSize, total);
        c.display.SetProgressPosition(position);
    }
    return 0;
}

}  // namespace rqt60
