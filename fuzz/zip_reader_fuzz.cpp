// The ZIP reader and the entry-name check on arbitrary archives. Beyond
// crashes and reads outside the input: a name that passes the check never
// leads out of the target folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "base/zip_reader.h"
#include "update/archive.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Deflate can expand a small input a thousandfold; reading stops here so
// each run stays fast.
constexpr std::size_t kMaxOutput = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reader = tamri::ZipReader::open({data, size});
    if (!reader) return 0;
    std::size_t total = 0;
    for (const auto& entry : reader->entries()) {
        if (auto path = tamri::archive_entry_path(entry.name)) {
            if (path->is_absolute() || path->has_root_name() || path->has_root_directory()) {
                broken("an accepted entry path is absolute");
            }
            for (const auto& part : *path) {
                if (part == ".." || part == ".") broken("an accepted entry path climbs");
            }
        }
        (void)reader->read(entry, [&](std::span<const std::uint8_t> piece) -> tamri::Result<void> {
            total += piece.size();
            if (total > kMaxOutput) return tamri::fail("enough");
            return {};
        });
        if (total > kMaxOutput) break;
    }
    return 0;
}
