// A whole update run (4 KiB: identify, update mode, two erases, 16 writes, the read-back, the
// finish) through the in-process MIDI system, the real ports and the real listener, with a fault
// of the input's choosing on each message the host sends: the reply dropped, delivered twice,
// delivered after the resend, an error status instead, an acknowledgement without the work,
// another sender's message before it, the device's own requests before it, a damaged read.
//
// The input's first byte picks the kind of device: one that answers reads of any length, of up to
// 1 KiB (and acknowledges with done replies), or only the 4-byte reads every device must answer.
//
// The property, for each: a run that reports its flash verified (what rqt60-cli exits 0 on) has
// left the image in the device's flash; a run that completes without that says why (no read
// answered at three addresses, every read reply damaged, or read data nobody asked for kept
// coming). And every run ends (libFuzzer's -timeout).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "device/device_model.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"
#include "midi/virtual/virtual_midi_system.h"
#include "protocol/codec.h"
#include "protocol/messages.h"
#include "protocol/reply_listener.h"
#include "support/device_classes.h"
#include "support/fast_timing.h"
#include "support/outcome_display.h"
#include "update/firmware_image.h"
#include "update/message_texts.h"
#include "update/update_run.h"

namespace {

using namespace rqt60;
using namespace std::chrono_literals;
using Action = FaultRule::Action;

constexpr uint32_t kPlanLength = 0x1000;
constexpr std::array<UpdatePlanEntry, 2> kPlan{{
    {PlanAction::kErase, static_cast<int32_t>(kMainRegion), kPlanLength, 0},
    {PlanAction::kWrite, static_cast<int32_t>(kMainRegion), kPlanLength, kMainImageId},
}};

UpdateTiming FuzzTiming() {
    return rqt60::testing::ShortTiming(
        {.wait = 20ms, .readWait = 20ms, .writeWait = 10ms, .pause = 1ms});
}
// Held-back replies go out after the write's wait and pause: after the resend.
constexpr auto kLateDelay = 15ms;

// What another sender (or a confused device) might put before an answer.
std::vector<uint8_t> StrayMessage(uint8_t choice) {
    switch (choice % 6) {
        case 0:
            return {0xF0, 0x52, 0x00, 0x00, 0x60, 0x05, 0xF7};  // wakes, no status
        case 1:
            return {0xF0, 0x52, 0x00, 0x00, 0x00, 0x00, 0xF7};  // status 0
        case 2:
            return {0xF0, 0x52, 0x00, 0x00, 0x02, 0xF7};  // done
        case 3: {                                         // the device's identity
            std::vector<uint8_t> m(kIdentityReply.size());
            BuildDeviceIdentityReply(m.data(), kDeviceFamily, kDeviceMember);
            return m;
        }
        case 4: {  // read data: four erased bytes
            const uint8_t erased[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            std::vector<uint8_t> m(ReadDataReplySize(4));
            BuildReadDataReply(m.data(), erased, 4);
            return m;
        }
        default:
            return {0xF0, 0x52, 0x00, 0x00, 0x00, 0x0B, 0xF7};  // status 11
    }
}

// One byte per host message, in the order sent (the listener's own answers count too).
// Bits 0-2: the fault; bits 3-4: the device's own requests first; bits 5-7: its parameter.
std::vector<FaultRule> FaultsFrom(std::span<const uint8_t> data) {
    std::vector<FaultRule> rules;
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t b = data[i];
        const uint8_t parameter = static_cast<uint8_t>(b >> 5);
        FaultRule rule;
        rule.skip = static_cast<int>(i);
        rule.count = 1;
        const auto add = [&](Action action) {
            rule.action = action;
            rules.push_back(rule);
        };
        switch (b & 7) {
            case 0:
                break;
            case 1:
                add(Action::Drop);
                break;
            case 2:
                add(Action::Duplicate);
                break;
            case 3:
                add(Action::Late);
                break;
            case 4:
                rule.status = std::array<uint8_t, 4>{1, 3, 11, 0x7F}[parameter & 3];
                add(Action::Status);
                break;
            case 5:
                add(Action::AckWithoutDoing);
                break;
            case 6:
                rule.message = StrayMessage(parameter);
                add(Action::MessageFirst);
                break;
            case 7:
                rule.corruption = static_cast<ReadCorruption>(parameter & 3);
                add(Action::CorruptRead);
                break;
        }
        if (b & 0x08) {
            rule.ackFunction = std::array<uint8_t, 3>{0x01, 0x04, 0x05}[parameter % 3];
            add(Action::AckRequestFirst);
        }
        if (b & 0x10) add(Action::IdentityRequestFirst);
    }
    return rules;
}

// Made once, as a window is: a run's threads are cheap, its buffers (the model's flash) are not.
struct Harness {
    Harness() : midi(DeviceModel{}, Options()) {
        out.Open(kPort);
        in.portName = kPort;
        in.Open();
    }
    static VirtualMidiSystem::Options Options() {
        VirtualMidiSystem::Options options;
        options.deviceName = kPort;
        options.inputPorts = options.outputPorts = {kPort};
        options.lateDelay = kLateDelay;
        return options;
    }
    // Every run starts from a device just switched on and a window just opened.
    void StartOver(const testing::DeviceClass& kind, std::vector<FaultRule> faults) {
        midi.Discard();
        midi.WaitUntilIdle();
        midi.WithModel([&](DeviceModel& m) {
            m = fresh;  // copied into the flash already there
            kind.set(m.config());
            m.SetFaultPlan({std::move(faults)});
        });
        while (in.QueuedCount() > 0) in.RemoveHead();  // the listener is not running
        session.replyStatus = 0;
        session.busy = 1;
        session.deviceFamily = session.deviceMember = 0;
        session.unitNumber = 0;
        session.midiSystemGone = false;
        session.closing = false;
        session.replyEvent.Reset();
    }

    static constexpr const char* kPort = "TARN RQT-60";
    const DeviceModel fresh;
    VirtualMidiSystem midi;
    UpdateSession session;
    CMidiOutPort out{midi};
    CMidiInPort in{midi};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256) return 0;  // more faults only make the run longer
    static const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
    static Harness* const h = new Harness;
    if (!image) __builtin_trap();

    if (size == 0) return 0;
    const testing::DeviceClass& kind =
        testing::kDeviceClasses[data[0] % testing::kDeviceClasses.size()];
    h->StartOver(kind, FaultsFrom({data + 1, size - 1}));
    testing::OutcomeDisplay display;
    const UpdateTiming timing = FuzzTiming();
    {
        ListenerThread listener(h->session, h->in, h->out);
        listener.Start();
        UpdateContext context{h->session, h->out, display, timing};
        context.device.plan = kPlan;
        UpdateThreadProc(context);
    }

    const bool equal = h->midi.WithModel([](DeviceModel& m) {
        const auto flash = m.flash().subspan(kMainRegion, kPlanLength);
        return std::equal(flash.begin(), flash.end(), image->bytes.begin());
    });
    const size_t readAddresses = h->midi.WithModel([](DeviceModel& m) {
        std::set<uint32_t> addresses;
        for (const LoggedRequest& r : m.log())
            if (r.kind == RequestKind::Read) addresses.insert(r.address);
        return addresses.size();
    });
    const bool completed = display.completed();
    if (display.verified() && !equal) __builtin_trap();
    if (completed && !display.verified()) {
        const int why = display.warned(Text::kNotVerified)            ? Text::kNotVerified
                        : display.warned(Text::kNotVerifiedDamaged)   ? Text::kNotVerifiedDamaged
                        : display.warned(Text::kNotVerifiedUnsettled) ? Text::kNotVerifiedUnsettled
                                                                      : 0;
        if (why == 0 || (why == Text::kNotVerified && readAddresses < 3)) __builtin_trap();
    }
    // A run ends one way: completed, or with exactly one error box.
    const size_t errors = display.errors().size();
    if (completed == (errors != 0) || errors > 1) __builtin_trap();
    return 0;
}
