// Feeds arbitrary host messages to the device model, which the simulator exposes to any MIDI
// client on the machine.
#include <cstddef>
#include <cstdint>

#include "device/device_model.h"
#include "protocol/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static rqt60::DeviceModel* model = [] {
        auto* m = new rqt60::DeviceModel;
        m->HandleMessage(rqt60::kEnterUpdateRequest);
        return m;
    }();
    for (const auto& reply : model->HandleMessage({data, size}))
        if (reply.empty() || reply.size() > rqt60::kMaxSysExMessage) __builtin_trap();
    return 0;
}
