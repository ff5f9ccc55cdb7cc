// One received System Exclusive message, exactly as the MIDI system delivered it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rqt60 {

// Longest message one receive buffer holds; longer input arrives as pieces of this size.
inline constexpr size_t kMaxSysExMessage = 8192;

class SysExMessage {
  public:
    explicit SysExMessage(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

    size_t size() const { return bytes_.size(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t operator[](size_t i) const { return bytes_[i]; }
    std::span<const uint8_t> bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace rqt60
