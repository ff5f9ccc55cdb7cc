// The kinds of device that keep the interface, by how they answer reads and what acknowledges:
// every one answers a 4-byte read; longer reads only some. For tests, the fuzz target and the
// benchmarks alike.
#pragma once

#include <array>

#include "device/device_model.h"

namespace rqt60::testing {

struct DeviceClass {
    const char* name;
    void (*set)(DeviceConfig& config);
};
inline constexpr DeviceClass kAnyLength{"reads of any length", [](DeviceConfig&) {}};
inline constexpr DeviceClass kUpToKiB{"reads of up to 1 KiB; done replies", [](DeviceConfig& c) {
                                          c.maxReadLength = 1024;
                                          c.doneReplies = true;
                                      }};
inline constexpr DeviceClass kOnly4{"4-byte reads only, others unanswered",
                                    [](DeviceConfig& c) { c.minReadLength = c.maxReadLength = 4; }};
inline constexpr DeviceClass kOnly4Refusing{"4-byte reads only, others refused; done replies",
                                            [](DeviceConfig& c) {
                                                c.minReadLength = c.maxReadLength = 4;
                                                c.refuseOtherReads = true;
                                                c.doneReplies = true;
                                            }};
inline constexpr std::array<DeviceClass, 4> kDeviceClasses{kAnyLength, kUpToKiB, kOnly4,
                                                           kOnly4Refusing};

}  // namespace rqt60::testing
