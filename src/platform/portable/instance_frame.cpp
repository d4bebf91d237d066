/*
 * Turns a hand-off into bytes for a stream and back. The sender builds the whole frame in one
 * string. The receiver passes whatever has arrived to feed, which fills the header first, then the
 * data, and moves the state once, to complete or too_large. A caller that reads no more than
 * missing asks for never takes bytes beyond the frame.
 */
#include "platform/portable/instance_frame.h"

#include <algorithm>

namespace tamri {
namespace {

// Lowest byte first, whatever the machine's own order: 1543 (0x0607) goes out as 07 06 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::string encode_hand_off_frame(std::uint32_t form, std::string_view data) {
    std::string frame;
    frame.reserve(kHandOffFrameHeader + data.size());
    put_u32(frame, form);
    put_u32(frame, static_cast<std::uint32_t>(data.size()));
    frame += data;
    return frame;
}

std::string encode_hand_off_answer() {
    std::string answer;
    put_u32(answer, kHandOffAnswer);
    return answer;
}

std::size_t HandOffFrameReader::missing() const {
    if (state_ != State::incomplete) return 0;
    if (header_bytes_ < kHandOffFrameHeader) return kHandOffFrameHeader - header_bytes_;
    return length_ - data_.size();
}

std::size_t HandOffFrameReader::feed(std::string_view bytes) {
    std::size_t taken = 0;
    if (state_ == State::incomplete && header_bytes_ < kHandOffFrameHeader) {
        std::size_t n = std::min(bytes.size(), kHandOffFrameHeader - header_bytes_);
        std::copy_n(bytes.data(), n, header_ + header_bytes_);
        header_bytes_ += n;
        taken += n;
        bytes.remove_prefix(n);
        if (header_bytes_ < kHandOffFrameHeader) return taken;
        form_ = get_u32(header_);
        length_ = get_u32(header_ + 4);
        // Checked before any data is stored; a length of exactly 1048576 still passes.
        if (length_ > kMaxHandOffData) {
            state_ = State::too_large;
            return taken;
        }
    }
    if (state_ != State::incomplete) return taken;
    std::size_t n = std::min<std::size_t>(bytes.size(), length_ - data_.size());
    data_.append(bytes.data(), n);
    taken += n;
    // A length of 0 completes here, in the same call that brings the last header byte.
    if (data_.size() == length_) state_ = State::complete;
    return taken;
}

}  // namespace tamri
