// The word on closing: once per user, never in a minimised session.
#include "app/close_notice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/utf8_path.h"
#include "fakes/app_fakes.h"
#include "fakes/scratch_folder.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kNotice = std::string("tray.notify Lumeno AI: ") + kCloseNoticeText;

TEST(CloseNotice, TheFirstCloseOfAllSaysWhereTheWindowWentAndNoLaterOne) {
    testing::ScratchFolder scratch;
    const std::string data = path_text(scratch / "data");  // not there yet
    fakes::Log log;
    fakes::FakeTray tray(log);

    CloseNotice first_run(data, false);
    first_run.window_closed(tray);
    first_run.window_closed(tray);
    CloseNotice next_run(data, false);
    next_run.window_closed(tray);
    EXPECT_THAT(log, ElementsAre(kNotice));
    EXPECT_TRUE(fs::exists(scratch / "data" / kCloseNoticeMarker));
}

TEST(CloseNotice, AMinimisedSessionOrAMarkerThatCannotBeWrittenSaysNothing) {
    testing::ScratchFolder scratch;
    fakes::Log log;
    fakes::FakeTray tray(log);

    CloseNotice minimized(path_text(scratch.path()), true);
    minimized.window_closed(tray);
    EXPECT_FALSE(fs::exists(scratch / kCloseNoticeMarker));  // the next normal start still tells

    std::ofstream(scratch / "a file") << "x";  // where the data folder should be
    CloseNotice blocked(path_text(scratch / "a file"), false);
    blocked.window_closed(tray);
    EXPECT_THAT(log, IsEmpty());

    CloseNotice nowhere(std::nullopt, false);  // no data folder at all
    nowhere.window_closed(tray);
    EXPECT_THAT(log, IsEmpty());
}

}  // namespace
}  // namespace tamri
