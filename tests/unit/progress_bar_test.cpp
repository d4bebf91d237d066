/*
 * Feeds a run of fractions to one bar and checks which changes each call asks for; a row's result
 * depends on the rows before it.
 */
#include "base/progress_bar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamri {
namespace {

TEST(ProgressBarModel, SwitchesModeOnlyWhenTheTotalComesOrGoesAndMovesOnlyWhenItMoved) {
    using Steps = ProgressBarModel::Steps;
    struct Step {
        std::optional<double> fraction;
        bool start_marquee;
        bool start_range;
        std::optional<int> position;
    };
    // Positions run from 0 to 1000: 0.25 gives 250, and 0.2501 falls on 250 again, so no move is
    // asked for. A returning total starts the range anew, and NaN changes nothing.
    const Step steps[] = {
        {std::nullopt, false, false, std::nullopt},  // it starts moving already
        {0.0, false, true, 0},
        {0.25, false, false, 250},
        {0.2501, false, false, std::nullopt},  // the same position
        {1.5, false, false, 1000},             // never past the end
        {std::nullopt, true, false, std::nullopt},
        {-1.0, false, true, 0},
        {std::nan(""), false, false, std::nullopt},
    };
    ProgressBarModel bar;
    int i = 0;
    for (const Step& s : steps) {
        Steps got = bar.show(s.fraction);
        EXPECT_EQ(got.start_marquee, s.start_marquee) << "step " << i;
        EXPECT_EQ(got.start_range, s.start_range) << "step " << i;
        EXPECT_EQ(got.position, s.position) << "step " << i;
        ++i;
    }
}

}  // namespace
}  // namespace tamri
