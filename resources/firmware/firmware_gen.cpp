// Writes the three generated test images, 142.bin, 143.bin and 144.bin, into a folder. The
// images themselves are made by GenerateTestImage (src/update/test_firmware.h), which the
// programs use too, to tell a test image by its bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "device/rqt60_profile.h"
#include "update/test_firmware.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    for (const rqt60::FlashRegion& region : rqt60::kRqt60Regions) {
        const int32_t id = region.imageId;
        const std::string path = dir + "/" + std::to_string(id) + ".bin";
        if (!WriteFile(path, rqt60::GenerateTestImage(id))) {
            std::fprintf(stderr, "firmware_gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
