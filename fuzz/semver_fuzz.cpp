// parse_semver on arbitrary bytes. Beyond crashes: an accepted version prints
// back as its input, and the orders are consistent on two versions cut from
// the same input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/semver.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view input) {
    std::fprintf(stderr, "%s\ninput: %.*s\n", what, static_cast<int>(input.size()), input.data());
    std::abort();
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto whole = tamri::parse_semver(input);
    if (whole && whole->to_string() != input) broken("text changes when printed", input);

    // Two versions: the input split at its first space.
    const auto space = input.find(' ');
    if (space == std::string_view::npos) return 0;
    const auto a = tamri::parse_semver(input.substr(0, space));
    const auto b = tamri::parse_semver(input.substr(space + 1));
    if (!a || !b) return 0;
    if (tamri::compare_versions(*a, *a) != 0) broken("a version differs from itself", input);
    if (sign(tamri::compare_versions(*a, *b)) != -sign(tamri::compare_versions(*b, *a))) {
        broken("order is not antisymmetric", input);
    }
    if (sign(tamri::semver_precedence(*a, *b)) != -sign(tamri::semver_precedence(*b, *a))) {
        broken("precedence is not antisymmetric", input);
    }
    // Build metadata only breaks ties of precedence.
    const int p = tamri::semver_precedence(*a, *b);
    if (p != 0 && sign(tamri::compare_versions(*a, *b)) != sign(p)) {
        broken("build metadata overrode precedence", input);
    }
    return 0;
}
