// Feeds arbitrary device messages (1 to 8192 bytes) to the reply listener's rules.
#include <cstddef>
#include <cstdint>

#include "protocol/codec.h"
#include "protocol/reply_listener.h"
#include "support/fake_ports.h"

namespace {

struct Harness {
    rqt60::UpdateSession session;
    rqt60::testing::FakeMessageSource in;
    rqt60::testing::RecordingSink out;
    rqt60::ReplyListener listener{session, in, out};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > rqt60::kMaxSysExMessage) return 0;
    static Harness* h = new Harness;  // made once
    // A read of the length a reply claims, armed now and then, so read data is unpacked into
    // the answer too. A copy of exactly `size` bytes, so AddressSanitizer sees any read past the
    // message's end.
    const auto length = size >= 11 ? static_cast<int32_t>(rqt60::Decode7x2(data + 9)) : 0;
    h->session.exchange.Begin({rqt60::Accept::kReadData | rqt60::Accept::kReadDamaged, length});
    if (data[0] & 1) h->session.exchange.Arm();
    h->listener.InterpretReply(rqt60::SysExMessage({data, size}));
    const auto answer = h->session.exchange.Answer();
    if (answer && answer->kind == rqt60::ReplyKind::ReadData &&
        answer->data.size() != static_cast<size_t>(answer->dataLength))
        __builtin_trap();
    return 0;
}
