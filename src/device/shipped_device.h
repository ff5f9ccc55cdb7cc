// The RQT-60 as it leaves the factory: BOOT 1.00, SUB 1.10, MAIN 1.00, a MAIN firmware older
// than the image the update writes. Both simulated devices (rqt60-cli --simulate, rqt60-sim)
// are this one unless told otherwise, and so is the tests' device.
#pragma once

#include <string_view>

#include "device/device_model.h"

namespace rqt60 {

inline constexpr std::string_view kShippedBootStamp = "1.00";
inline constexpr std::string_view kShippedSubStamp = "1.10";
inline constexpr std::string_view kShippedMainStamp = "1.00";

inline DeviceModel ShippedDevice(DeviceConfig config = {}) {
    DeviceModel model(config);
    model.SetStamp(kBootRegion, kShippedBootStamp);
    model.SetStamp(kSubRegion, kShippedSubStamp);
    model.SetStamp(kMainRegion, kShippedMainStamp);
    return model;
}

}  // namespace rqt60
