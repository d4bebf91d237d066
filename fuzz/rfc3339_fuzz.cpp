// parse_rfc3339 on arbitrary bytes. Beyond crashes: an accepted date-time has
// every field in range and keeps its text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/rfc3339.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto t = tamri::parse_rfc3339(input);
    if (!t) {
        if (t.error().text.empty()) std::abort();
        return 0;
    }
    const bool in_range = t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= 31 &&
                          t->hour <= 23 && t->minute <= 59 && t->second <= 60 &&
                          t->offset_minutes > -24 * 60 && t->offset_minutes < 24 * 60;
    if (!in_range || t->text != input) {
        std::fprintf(stderr, "bad date-time accepted: %.*s\n", static_cast<int>(size),
                     input.data());
        std::abort();
    }
    return 0;
}
