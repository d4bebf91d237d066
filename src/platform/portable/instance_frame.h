// The hand-off on a byte stream: a frame of the form tag and the data length
// (both 4 bytes, little-endian), then the data. The receiver answers every
// frame it read whole, or whose length it refused, with a 4-byte
// little-endian 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamri {

inline constexpr std::size_t kHandOffFrameHeader = 8;
// A command line is far smaller; the cap keeps a peer from making the
// receiver hold what it sends.
inline constexpr std::uint32_t kMaxHandOffData = 1u << 20;
inline constexpr std::uint32_t kHandOffAnswer = 1;

std::string encode_hand_off_frame(std::uint32_t form, std::string_view data);
std::string encode_hand_off_answer();

// Reads one frame from bytes as they arrive.
class HandOffFrameReader {
  public:
    enum class State { incomplete, complete, too_large };

    // Takes what belongs to the frame from the front of `bytes` and returns
    // how much it took; nothing once the frame is complete or refused.
    std::size_t feed(std::string_view bytes);

    State state() const { return state_; }
    // How many more bytes the frame needs at least: the rest of the header
    // until that is in, then the rest of the data; 0 unless incomplete.
    std::size_t missing() const;
    std::uint32_t form() const { return form_; }
    const std::string& data() const { return data_; }

  private:
    State state_ = State::incomplete;
    unsigned char header_[kHandOffFrameHeader] = {};
    std::size_t header_bytes_ = 0;
    std::uint32_t form_ = 0;
    std::uint32_t length_ = 0;
    std::string data_;
};

}  // namespace tamri
