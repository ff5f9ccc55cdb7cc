// Writes the three generated test images, 142.bin, 143.bin and 144.bin, into a folder.
// Deterministic: the same bytes on every run and every machine. The body is a pseudo-random
// byte stream in which bit 7 is set and cleared all over the image, so a fault in the 7-bit
// packing cannot go unnoticed; the last 32 bytes are the trailer (stamp, twelve 0xFF bytes,
// vendor text). 143 and 144 share a seed and a stamp, so they come out identical.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kImageSize = 262144;
constexpr size_t kTrailerSize = 32;

std::vector<uint8_t> MakeImage(uint32_t seed, const char (&stamp)[5]) {
    std::vector<uint8_t> image(kImageSize);
    uint32_t state = seed;
    for (size_t i = 0; i < kImageSize - kTrailerSize; ++i) {
        state = state * 1664525u + 1013904223u;  // a plain LCG: its top byte is well mixed
        image[i] = static_cast<uint8_t>(state >> 24);
    }
    uint8_t* trailer = image.data() + kImageSize - kTrailerSize;
    for (int i = 0; i < 4; ++i) trailer[i] = static_cast<uint8_t>(stamp[i]);
    for (int i = 4; i < 16; ++i) trailer[i] = 0xFF;
    const char vendor[] = "RQT60 TEST IMAGE";  // 16 printable bytes
    for (int i = 0; i < 16; ++i) trailer[16 + i] = static_cast<uint8_t>(vendor[i]);
    return image;
}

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
    struct ImageToMake {
        const char* name;
        uint32_t seed;
        const char stamp[5];
    };
    const ImageToMake images[] = {
        {"142.bin", 142, "1.00"}, {"143.bin", 143, "1.10"}, {"144.bin", 143, "1.10"}};
    for (const ImageToMake& s : images) {
        const std::string path = dir + "/" + s.name;
        if (!WriteFile(path, MakeImage(s.seed, s.stamp))) {
            std::fprintf(stderr, "firmware_gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
