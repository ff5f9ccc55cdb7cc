// What every update procedure works on: the session shared with the listener, the output port,
// the display surface and the time limits. The programs give the built-in limits, plan and
// image lookup; tests give shortened limits and, where they need one, another plan or lookup.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include "protocol/sysex_ports.h"
#include "protocol/update_session.h"
#include "update/display_surface.h"
#include "update/firmware_image.h"
#include "update/timing.h"
#include "update/update_plan.h"

namespace rqt60 {

using ImageLookup = std::function<std::optional<FirmwareImage>(int32_t imageId)>;

struct UpdateContext {
    UpdateSession& session;
    SysExSink& out;  // the open output port
    DisplaySurface& display;
    const UpdateTiming& timing = kBuiltInTiming;
    std::span<const UpdatePlanEntry> plan = UpdatePlan;
    ImageLookup loadImage = LoadFirmwareImage;
    // An update run reads back what it wrote before it tells the device it is finished.
    bool verify = true;
    // Counts what may have lost or repeated a message unseen on the way (xruns, a full input
    // queue: CMidiInPort::TroubleCount). A run that sees it grow reads back what it wrote even
    // when verify is off, and says so. Empty: nothing is counted.
    std::function<uint64_t()> transportTrouble{};

    // The same context, showing on another display.
    UpdateContext WithDisplay(DisplaySurface& other) const {
        return UpdateContext{session, out,       other,  timing,
                             plan,    loadImage, verify, transportTrouble};
    }
};

// Clears a reply that arrived before the request about to be sent, so it is never taken for
// that request's answer. A close (status 255) is never cleared, and a MIDI system or a device
// that has gone away is said again (status 254, 253): the event is set again so the wait that
// follows the request still ends at once.
void ResetBeforeRequest(UpdateSession& session);

// True when a reply was recorded within the limit; the worker may then read the reply fields.
bool WaitForReply(UpdateSession& session, std::chrono::milliseconds limit);

// The same, but only a reply that recorded a status newer than `seen` (a statusCount read before
// the request) ends the wait, or a close, or the MIDI system or the device gone: a wake-up without
// a status of its own (a ReadDataReply that is not read data) leaves the old status, which must
// never pass for this request's answer, so the wait goes on to the same limit. On true, `seen`
// holds the count the status came with.
bool WaitForNewStatus(UpdateSession& session, std::chrono::milliseconds limit, uint32_t& seen);

}  // namespace rqt60
