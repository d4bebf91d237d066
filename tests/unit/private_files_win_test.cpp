// Logs on a real Windows file system: a viewer (or a program the engine
// started) holding the full log open without letting it move stops the
// rotation once, and the shell's own handle never stops anyone's.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fakes/scratch_folder.h"
#include "fakes/time_limit.h"
#include "platform/portable/rotating_log.h"
#include "platform/private_files.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;

HANDLE open_like_a_viewer(const fs::path& file) {
    // Read and write shared, delete (and so rename) not: what many viewers do.
    return CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(PrivateFiles, AFullLogHeldOpenByAnotherProgramStopsTheRotationOnce) {
    testing::ScratchFolder scratch;
    const LogLimits limits{.max_bytes = 1024, .kept = 3};
    testing::write_file(scratch.path() / "engine.log", std::string(limits.max_bytes, 'o'));
    HANDLE viewer = open_like_a_viewer(scratch.path() / "engine.log");
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);

    ::testing::internal::CaptureStderr();
    testing::returns_within(
        std::chrono::seconds(20),
        [&] {
            RotatingLog log(scratch.path(), "engine.log", limits);
            for (int i = 0; i < 2000; ++i) log.write("line " + std::to_string(i) + "\n");
        },
        "writing past a rotation that fails");
    const std::string said = ::testing::internal::GetCapturedStderr();
    CloseHandle(viewer);
    const std::string why = "the log is full and cannot be rotated";
    ASSERT_NE(said.find(why), std::string::npos) << said;
    EXPECT_EQ(said.find(why), said.rfind(why)) << said;
    EXPECT_EQ(fs::file_size(scratch.path() / "engine.log"), limits.max_bytes);
    EXPECT_FALSE(fs::exists(scratch.path() / "engine.log.1"));
}

TEST(PrivateFiles, TheLogsOwnHandleLetsOthersReadAndMoveIt) {
    testing::ScratchFolder scratch;
    auto file = open_private_append(scratch.path() / "shell.log");
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE((*file)->write("a line\n"));
    HANDLE viewer = open_like_a_viewer(scratch.path() / "shell.log");
    EXPECT_NE(viewer, INVALID_HANDLE_VALUE);
    CloseHandle(viewer);
    std::error_code ec;
    fs::rename(scratch.path() / "shell.log", scratch.path() / "shell.log.1", ec);
    EXPECT_FALSE(ec) << ec.message();
    ASSERT_TRUE((*file)->write("after the move\n"));
    EXPECT_EQ((*file)->size(), 22u);
    file->reset();
    EXPECT_EQ(testing::read_file(scratch.path() / "shell.log.1"),
              testing::bytes_of("a line\nafter the move\n"));
    EXPECT_FALSE(open_private_append(scratch.path()));  // a folder is no log
}

}  // namespace
}  // namespace tamri
