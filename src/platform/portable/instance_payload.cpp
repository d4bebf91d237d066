/*
 * Packs the working directory and the arguments into one string and splits it again. Both forms
 * share one splitter, so they differ only in the separator and in where the data ends.
 */
#include "platform/portable/instance_payload.h"

#include "base/utf8.h"

namespace tamri {
namespace {

// Empty fields are kept: "/a||b" split at "|" gives cwd "/a" and the arguments "" and "b". Empty
// data gives an empty cwd and no arguments.
HandOff split_fields(std::string_view data, char separator) {
    HandOff out;
    bool first = true;
    for (;;) {
        std::size_t end = data.find(separator);
        std::string field = to_valid_utf8(data.substr(0, end));
        if (first)
            out.cwd = std::move(field);
        else
            out.args.push_back(std::move(field));
        first = false;
        if (end == std::string_view::npos) return out;
        data.remove_prefix(end + 1);
    }
}

}  // namespace

std::string encode_hand_off(std::string_view cwd, const std::vector<std::string>& args) {
    std::string data = to_valid_utf8(cwd);
    for (const std::string& arg : args) {
        data += '\0';
        data += to_valid_utf8(arg);
    }
    return data;
}

std::optional<HandOff> decode_hand_off(std::uint32_t form, std::string_view data) {
    if (form == kHandOffForm) return split_fields(data, '\0');
    if (form == kLegacyHandOffForm) return split_fields(data.substr(0, data.find('\0')), '|');
    return std::nullopt;
}

}  // namespace tamri
