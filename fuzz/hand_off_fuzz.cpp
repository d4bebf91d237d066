// The single-instance receiver's input on arbitrary bytes: the frame reader
// fed in pieces of varying size, then the payload decoder on what it read.
// Beyond crashes, it checks the reader's accounting, that decoded text is
// valid UTF-8, and that a decoded hand-off survives encoding unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "platform/portable/instance_frame.h"
#include "platform/portable/instance_payload.h"

namespace {

using namespace tamri;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void check_decoded(std::uint32_t form, std::string_view data) {
    auto decoded = decode_hand_off(form, data);
    bool known = form == kHandOffForm || form == kLegacyHandOffForm;
    if (decoded.has_value() != known) broken("decoder accepts exactly the two forms");
    if (!decoded) return;
    if (!is_valid_utf8(decoded->cwd)) broken("directory is not valid UTF-8");
    for (const auto& arg : decoded->args)
        if (!is_valid_utf8(arg)) broken("argument is not valid UTF-8");
    if (decode_hand_off(kHandOffForm, encode_hand_off(decoded->cwd, decoded->args)) != decoded)
        broken("decoded hand-off does not survive encoding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets the size of the pieces the stream arrives in.
    std::size_t piece = bytes[0] % 16 + 1;
    std::string_view input(reinterpret_cast<const char*>(bytes + 1), size - 1);

    HandOffFrameReader reader;
    std::size_t pos = 0;
    while (pos < input.size()) {
        std::string_view chunk = input.substr(pos, piece);
        std::size_t taken = reader.feed(chunk);
        if (taken > chunk.size()) broken("reader took more than it was given");
        bool incomplete = reader.state() == HandOffFrameReader::State::incomplete;
        if (incomplete && taken != chunk.size()) broken("incomplete reader left bytes untaken");
        if (incomplete != (reader.missing() > 0)) broken("missing() disagrees with the state");
        pos += taken;
        if (taken == 0) break;
    }
    if (reader.state() == HandOffFrameReader::State::complete) {
        if (pos != kHandOffFrameHeader + reader.data().size()) broken("frame length mismatch");
        if (reader.data().size() > kMaxHandOffData) broken("frame above the cap");
        if (encode_hand_off_frame(reader.form(), reader.data()) != input.substr(0, pos))
            broken("frame does not encode back to its bytes");
        check_decoded(reader.form(), reader.data());
    }
    // The decoder alone, on the whole input, in both forms.
    check_decoded(kHandOffForm, input);
    check_decoded(kLegacyHandOffForm, input);
    return 0;
}
