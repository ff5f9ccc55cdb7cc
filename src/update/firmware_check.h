// The checks a firmware image passes before a program carries it: at build time, when it is
// embedded (resources/firmware), and at start, when a program loads images from a folder. A bad
// image is refused with the reason, never sent to a device. Of the rest of the system only the
// RQT-60's sizes are used (headers alone), so the build's embedding tool compiles this file alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/rqt60_profile.h"

namespace rqt60 {

// The size checked unless told is that of an RQT-60 image, which the build embeds; a device
// profile's regions give others.
// Empty when the image is sound; else why it is not, to follow the file's name ("is 100 bytes,
// must be exactly 262144"): the size, then its last 32 bytes, the trailer: the version stamp (a
// digit, a point, two digits), twelve 0xFF bytes and 16 bytes of printable vendor text.
std::string CheckFirmwareImage(std::span<const uint8_t> image, size_t size = kImageSize);

// Reads the image file at `path` into `bytes` and checks it. Empty when it is sound; else the
// whole reason: "firmware image PATH cannot be read: " and the system's reason, "firmware image
// PATH is a folder, not a file", or "firmware image PATH " and the check's.
// Reads no more than one byte past the size an image has, whatever the file holds.
std::string LoadFirmwareFile(const std::string& path, std::vector<uint8_t>& bytes,
                             size_t size = kImageSize);

}  // namespace rqt60
