// What a second start of the program tells the running one: its working
// directory and its command line. Two forms exist, told apart by a tag that
// travels beside the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamri {

// The working directory, then one zero byte before each argument; no zero
// byte at the end.
inline constexpr std::uint32_t kHandOffForm = 1543;
// Older senders: the fields separated by "|", up to the first zero byte.
inline constexpr std::uint32_t kLegacyHandOffForm = 1542;

struct HandOff {
    std::vector<std::string> args;  // the program path first
    std::string cwd;                // empty when the sender could not read it

    bool operator==(const HandOff&) const = default;
};

// Always the current form. Text is made valid UTF-8 (U+FFFD for what is not);
// the pieces come from a command line and hold no zero byte.
std::string encode_hand_off(std::string_view cwd, const std::vector<std::string>& args);

// Either form; nothing for any other tag, which receivers answer and ignore.
std::optional<HandOff> decode_hand_off(std::uint32_t form, std::string_view data);

}  // namespace tamri
