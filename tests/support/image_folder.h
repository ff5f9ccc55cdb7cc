// A scratch folder of firmware image files (142.bin, 143.bin, 144.bin), removed with the object:
// what --firmware DIR reads.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "update/test_firmware.h"

namespace rqt60::testing {

class ImageFolder {
  public:
    explicit ImageFolder(const std::string& tag) : dir_(UniquePath(tag)) {
        std::filesystem::create_directories(dir_);
    }
    ~ImageFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ImageFolder(const ImageFolder&) = delete;
    ImageFolder& operator=(const ImageFolder&) = delete;

    void Write(int32_t id, std::span<const uint8_t> bytes) const {
        std::ofstream(dir_ / (std::to_string(id) + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // The three generated test images, with `change` applied to 143's bytes.
    void WriteImages(const std::function<void(std::vector<uint8_t>&)>& change = {}) const {
        for (int32_t id : {142, 143, 144}) {
            std::vector<uint8_t> bytes = GenerateTestImage(id);
            if (id == 143 && change) change(bytes);
            Write(id, bytes);
        }
    }
    // An image 143 that is not the generated one, as a vendor's would be, with stamp "1.20".
    static void VendorLike(std::vector<uint8_t>& bytes) {
        bytes[0] ^= 0x5A;
        bytes[0x3FFE0 + 2] = '2';
    }
    const std::filesystem::path& path() const { return dir_; }
    std::string string() const { return dir_.string(); }

  private:
    static std::filesystem::path UniquePath(const std::string& tag) {
        static std::atomic<int> counter{0};
        return std::filesystem::temp_directory_path() /
               ("rqt60-" + tag + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter++));
    }

    std::filesystem::path dir_;
};

}  // namespace rqt60::testing
