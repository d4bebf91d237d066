// The pieces every log of ours is made of: a secret hidden also when it
// arrives split, files that stay under their cap, one line per event.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/secret_mask.h"
#include "fakes/scratch_folder.h"
#include "fakes/time_limit.h"
#include "platform/portable/rotating_log.h"
#include "platform/portable/shell_log.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder with a file in it at `path`, so no file can be renamed there;
// the file's path.
fs::path folder_in_the_way(const fs::path& path) {
    fs::create_directories(path);
    return path / "something";
}

TEST(SecretMask, HidesTheSecretWhereverThePiecesSplitIt) {
    const std::string secret = "0123456789abcdef0123456789abcdef0123456789abcdef";
    const std::string stream = "token=" + secret + "\nagain " + secret + secret + " 012345 end\n";
    const std::string expected = "token=[hidden]\nagain [hidden][hidden] 012345 end\n";
    // Every way of cutting the stream in two, and a byte at a time.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SecretMask mask(secret, "[hidden]");
        std::string out = mask.feed(std::string_view(stream).substr(0, cut));
        out += mask.feed(std::string_view(stream).substr(cut));
        out += mask.finish();
        EXPECT_EQ(out, expected) << "cut at " << cut;
    }
    SecretMask bytewise(secret, "[hidden]");
    std::string out;
    for (char c : stream) out += bytewise.feed(std::string_view(&c, 1));
    out += bytewise.finish();
    EXPECT_EQ(out, expected);
}

TEST(SecretMask, HoldsBackOnlyWhatCouldStillBeTheSecret) {
    SecretMask mask("abcabd", "*");
    // "abcab" may yet become the secret; "x" after it settles that it did not.
    EXPECT_EQ(mask.feed("xxabcab"), "xx");
    EXPECT_EQ(mask.feed("cabd!"), "abc*!");
    EXPECT_EQ(mask.feed("ab"), "");
    EXPECT_EQ(mask.finish(), "ab");  // the end of the stream gives back what waited
    SecretMask nothing("", "*");
    EXPECT_EQ(nothing.feed("anything"), "anything");
}

TEST(RotatingLog, ABurstStaysUnderTheCapInOrder) {
    testing::ScratchFolder scratch;
    const fs::path folder = scratch.path() / "logs";
    const LogLimits limits{.max_bytes = 64 * 1024, .kept = 3};
    RotatingLog log(folder, "engine.log", limits);
    // 1 MiB of numbered lines, in pieces of odd sizes, one larger than the cap.
    std::string all;
    for (int i = 0; all.size() < 1024 * 1024; ++i) all += "line " + std::to_string(i) + "\n";
    for (std::size_t at = 0, piece = 1; at < all.size(); at += piece, piece = piece * 7 % 90001 + 1)
        log.write(std::string_view(all).substr(at, piece));
    log.write(std::string(200 * 1024, 'x'));
    all += std::string(200 * 1024, 'x');

    std::uintmax_t total = 0;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++files;
        EXPECT_LE(entry.file_size(), limits.max_bytes) << entry.path();
        total += entry.file_size();
    }
    EXPECT_EQ(files, 4);  // the current file and three old ones, no more
    // The newest bytes, read oldest file first, are the stream's own tail.
    std::string kept;
    for (const char* name : {"engine.log.3", "engine.log.2", "engine.log.1", "engine.log"})
        kept += read_all(folder / name);
    EXPECT_EQ(kept.size(), total);
    EXPECT_EQ(kept, all.substr(all.size() - kept.size()));
}

TEST(RotatingLog, ContinuesAnExistingFileAndSurvivesAFolderInItsPlace) {
    testing::ScratchFolder scratch;
    {
        RotatingLog log(scratch.path(), "shell.log");
        log.write("first\n");
    }
    RotatingLog again(scratch.path(), "shell.log");
    again.write("second\n");
    EXPECT_EQ(read_all(scratch.path() / "shell.log"), "first\nsecond\n");

    fs::create_directories(scratch.path() / "blocked" / "shell.log");
    RotatingLog blocked(scratch.path() / "blocked", "shell.log");
    blocked.write("nowhere to go\n");  // no crash, nothing written
    EXPECT_TRUE(fs::is_directory(scratch.path() / "blocked" / "shell.log"));
}

TEST(RotatingLog, ARotationThatFailsStopsThatLogOnceAndTheNextStartTriesAgain) {
    testing::ScratchFolder scratch;
    const LogLimits limits{.max_bytes = 1024, .kept = 3};
    for (const char* name : {"engine.log", "shell.log"}) {
        SCOPED_TRACE(name);
        const fs::path folder = scratch.path() / name;
        fs::create_directories(folder);
        // A log nearly full, and a folder with something in it where each
        // old file would go.
        testing::write_file(folder / name, std::string(limits.max_bytes - 10, 'o'));
        for (int n = 1; n <= limits.kept; ++n)
            testing::write_file(
                folder_in_the_way(folder / (std::string(name) + "." + std::to_string(n))), "kept");

        ::testing::internal::CaptureStderr();
        testing::returns_within(
            std::chrono::seconds(10),
            [&] {
                RotatingLog log(folder, name, limits);
                for (int i = 0; i < 2000; ++i) log.write("line " + std::to_string(i) + "\n");
            },
            "writing past a rotation that fails");
        const std::string said = ::testing::internal::GetCapturedStderr();
        // Said once, naming the file; the file stays at its cap.
        const std::string why = "cannot be rotated";
        ASSERT_NE(said.find(why), std::string::npos) << said;
        EXPECT_EQ(said.find(why), said.rfind(why)) << said;
        EXPECT_NE(said.find((folder / name).string()), std::string::npos) << said;
        EXPECT_EQ(fs::file_size(folder / name), limits.max_bytes);
        EXPECT_EQ(read_all(folder / name).substr(limits.max_bytes - 10), "line 0\nlin");
        for (int n = 1; n <= limits.kept; ++n)
            EXPECT_TRUE(fs::is_directory(folder / (std::string(name) + "." + std::to_string(n))));

        // With the way clear, the next log of that name rotates as usual.
        for (int n = 1; n <= limits.kept; ++n)
            fs::remove_all(folder / (std::string(name) + "." + std::to_string(n)));
        RotatingLog again(folder, name, limits);
        again.write("fresh\n");
        EXPECT_EQ(read_all(folder / name), "fresh\n");
        EXPECT_EQ(fs::file_size(folder / (std::string(name) + ".1")), limits.max_bytes);
    }
}

TEST(ShellLog, KeepsHidingTheLastTwoTokensButNotEveryTokenEverGiven) {
    testing::ScratchFolder scratch;
    open_shell_log(scratch.path().string());
    // A shell that restarted its engine many times.
    std::vector<std::string> tokens;
    for (int i = 0; i < 50; ++i) {
        tokens.push_back("token-" + std::to_string(1000 + i) + "-0123456789abcdef");
        hide_in_shell_log(tokens.back());
    }
    for (const std::string& token : tokens) log_event("saw " + token);
    const std::string text = read_all(scratch.path() / kShellLogName);
    // The running engine's and its predecessor's, whose late lines may still
    // come, stay hidden.
    for (std::size_t i = tokens.size() - 2; i < tokens.size(); ++i)
        EXPECT_EQ(text.find(tokens[i]), std::string::npos) << tokens[i];
    EXPECT_NE(text.find(tokens.front()), std::string::npos);
    open_shell_log(std::nullopt);
}

TEST(ShellLog, OneLineWithAUtcTimestampPerEvent) {
    using namespace std::chrono;
    const sys_days day = year{2026} / December / 14;
    const auto when = day + hours{20} + minutes{5} + seconds{9} + milliseconds{42};
    EXPECT_EQ(log_line(when, "engine started (pid 12)"),
              "2026-12-14T20:05:09.042Z engine started (pid 12)\n");
    EXPECT_EQ(log_line(day, "two\nlines\r\tand a bell\a"),
              "2026-12-14T00:00:00.000Z two lines  and a bell \n");
}

}  // namespace
}  // namespace tamri
