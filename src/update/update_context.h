// What every update procedure works on: the session shared with the listener, the output port,
// the display surface, the time limits, the device's profile and where its images come from.
// The programs give the built-in limits and the RQT-60's profile, and the linked images or those
// of --firmware; tests give shortened limits and, where they need one, another plan or lookup.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "device/rqt60_profile.h"
#include "protocol/sysex_ports.h"
#include "protocol/update_session.h"
#include "update/display_surface.h"
#include "update/firmware_image.h"
#include "update/timing.h"

namespace rqt60 {

using ImageLookup = std::function<std::optional<FirmwareImage>(int32_t imageId)>;

struct UpdateContext {
    UpdateSession& session;
    SysExSink& out;  // the open output port
    DisplaySurface& display;
    const UpdateTiming& timing = kBuiltInTiming;
    DeviceProfile device = kRqt60Profile;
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
                             device,  loadImage, verify, transportTrouble};
    }
};

// How a procedure fails, in one place: its error box with text `text` (none for 0, the close),
// the step counter, status line and bar cleared when `texts` is Clear (the update run outside its
// erase and write, and identification on its behalf), then EndBusy. Returns -1.
enum class StatusTexts { Keep, Clear };
int Fail(const UpdateContext& c, int text, StatusTexts texts = StatusTexts::Keep);

}  // namespace rqt60
