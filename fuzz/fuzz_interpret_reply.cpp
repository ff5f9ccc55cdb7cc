// Feeds arbitrary device messages (1 to 8192 bytes) to the reply listener's rules.
#include <cstddef>
#include <cstdint>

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
    static Harness* h = new Harness;  // the 5.8 MB session is made once
    // Start near the end of readBack now and then, so the overflow rule is exercised too.
    h->session.readBackCount = (data[0] & 1) ? static_cast<int32_t>(rqt60::kReadBackSize - 8) : 0;
    // A copy of exactly `size` bytes, so AddressSanitizer sees any read past the message's end.
    h->listener.InterpretReply(rqt60::SysExMessage({data, size}));
    if (h->session.readBackCount > static_cast<int32_t>(rqt60::kReadBackSize)) __builtin_trap();
    return 0;
}
