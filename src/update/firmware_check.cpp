#include "update/firmware_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/device_profile.h"

namespace rqt60 {

namespace {

std::string MustBe(size_t size) {
    return " bytes, must be exactly " + std::to_string(size);
}

std::string Offset(size_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%zX", offset);
    return text;
}

}  // namespace

std::string CheckFirmwareImage(std::span<const uint8_t> image, size_t size) {
    // A size below the trailer's is refused too, or the subtraction that follows would wrap round
    // to a huge offset.
    if (image.size() != size || size < kTrailerSize)
        return "is " + std::to_string(image.size()) + MustBe(size);
    // For 262144 bytes the trailer starts at 262112, reported as 0x3FFE0.
    const size_t trailer = size - kTrailerSize;
    const uint8_t* t = image.data() + trailer;
    const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    if (!digit(t[0]) || t[1] != '.' || !digit(t[2]) || !digit(t[3]))
        return "has no version stamp of the form digit, point, two digits at offset " +
               Offset(trailer);
    for (size_t i = 4; i < 16; ++i)
        if (t[i] != 0xFF)
            return "must hold 0xFF in the twelve bytes from offset " + Offset(trailer + 4);
    for (size_t i = 16; i < kTrailerSize; ++i)
        if (t[i] < 0x20 || t[i] > 0x7E)
            return "must hold 16 printable ASCII bytes of vendor text from offset " +
                   Offset(trailer + 16);
    return {};
}

std::string LoadFirmwareFile(const std::string& path, std::vector<uint8_t>& bytes, size_t size) {
    const std::string named = "firmware image " + path + " ";
    bytes.clear();
    const auto unreadable = [&](int error) {
        return named + "cannot be read: " + std::strerror(error);
    };
    struct stat about {};
    // Before the open, which on Windows fails for a folder as if it were not allowed.
    if (::stat(path.c_str(), &about) == 0 && S_ISDIR(about.st_mode))
        return named + "is a folder, not a file";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return unreadable(errno);
    if (::fstat(::fileno(f), &about) != 0 || !S_ISREG(about.st_mode)) {
        const int error = errno != 0 ? errno : EINVAL;
        std::fclose(f);
        return unreadable(error);
    }
    bytes.resize(size + 1);
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    const int readError = std::ferror(f) != 0 ? errno : 0;
    std::fclose(f);
    if (readError != 0) return unreadable(readError);
    if (n > size)  // its size, without reading it all
        return named + "is " + std::to_string(about.st_size) + MustBe(size);
    bytes.resize(n);
    const std::string why = CheckFirmwareImage(bytes, size);
    return why.empty() ? why : named + why;
}

}  // namespace rqt60
