/*
 * Checks the text and bar fraction made from a received byte count and an optional total, and the
 * download's caption. Units are decimal and follow the total when there is one: 134217728 of
 * 268435456 reads "134.2 MB of 268.4 MB".
 */
#include "base/transfer_progress.h"

#include <gtest/gtest.h>

#include "update/download_progress.h"

namespace tamri {
namespace {

TEST(DownloadProgress, SaysWhatArrivedOfTheTotalInTheTotalsUnit) {
    struct Case {
        std::uint64_t received;
        std::optional<std::uint64_t> total;
        const char* detail;
        std::optional<double> fraction;
    };
    // The fraction comes from the exact counts, not the rounded text: 999 of 1000 reads "1.0 kB of
    // 1.0 kB" but stays 0.999. A total of 0 counts as complete.
    const Case cases[] = {
        {0, 268435456, "0.0 MB of 268.4 MB", 0.0},
        {134217728, 268435456, "134.2 MB of 268.4 MB", 0.5},
        {268435456, 268435456, "268.4 MB of 268.4 MB", 1.0},
        {999, 1000, "1.0 kB of 1.0 kB", 0.999},
        {12, 512, "12 bytes of 512 bytes", 12.0 / 512},
        {3'000'000'000, 4'000'000'000, "3.0 GB of 4.0 GB", 0.75},
        {0, 0, "0 bytes of 0 bytes", 1.0},
        // More than announced never shows a bar beyond its end.
        {2000, 1000, "2.0 kB of 1.0 kB", 1.0},
        // Without a length: what arrived, in its own unit, and a moving bar.
        {1'550'000, std::nullopt, "1.6 MB", std::nullopt},
        {0, std::nullopt, "0 bytes", std::nullopt},
    };
    for (const Case& c : cases) {
        ProgressState state = download_progress(c.received, c.total);
        EXPECT_EQ(state.detail, c.detail);
        // Stops here on a mismatch, so the dereference below has a value on both sides.
        ASSERT_EQ(state.fraction.has_value(), c.fraction.has_value()) << c.detail;
        if (c.fraction) {
            EXPECT_DOUBLE_EQ(*state.fraction, *c.fraction) << c.detail;
        }
    }
    EXPECT_EQ(downloading_text("0.2.0"), "Downloading Lumeno AI 0.2.0\u2026");
}

}  // namespace
}  // namespace tamri
