// Logs and state files on a real Linux file system: owner-only from the
// start, a read-only folder that stops a rotation without a spin, and a
// pipe in place of a state file that never holds a reader up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "fakes/scratch_folder.h"
#include "fakes/time_limit.h"
#include "platform/portable/rotating_log.h"
#include "platform/portable/small_file.h"
#include "platform/private_files.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The umask a careless session has: nothing taken away.
class OpenUmask {
  public:
    OpenUmask() : saved_(::umask(0)) {}
    ~OpenUmask() { ::umask(saved_); }

  private:
    mode_t saved_;
};

TEST(PrivateFiles, LogsAndTheirFoldersAreTheOwnersAloneFromTheStart) {
    testing::ScratchFolder scratch;
    OpenUmask umask;
    // A log folder whose parents are missing, and one an older version made
    // open to everyone, with a log it left readable.
    const fs::path fresh = scratch.path() / "state" / "id" / "logs";
    const fs::path old = scratch.path() / "old";
    fs::create_directories(old);
    ::chmod(old.c_str(), 0755);
    testing::write_file(old / "shell.log", "before\n");
    ::chmod((old / "shell.log").c_str(), 0644);

    const LogLimits limits{.max_bytes = 64, .kept = 2};
    for (const fs::path& folder : {fresh, old}) {
        RotatingLog log(folder, "shell.log", limits);
        for (int i = 0; i < 20; ++i) log.write("a line of the log\n");
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(mode_of(folder), 0700u);
        for (const char* name : {"shell.log", "shell.log.1", "shell.log.2"})
            EXPECT_EQ(mode_of(folder / name), 0600u) << name;
    }
    EXPECT_EQ(mode_of(scratch.path() / "state"), 0700u);
    EXPECT_EQ(mode_of(scratch.path() / "state" / "id"), 0700u);

    // A state file's folder too.
    const fs::path data = scratch.path() / "data" / "id";
    ASSERT_TRUE(replace_file(data / "zoom", "1.25"));
    EXPECT_EQ(mode_of(data), 0700u);
    fs::create_directories(scratch.path() / "wide");
    ::chmod((scratch.path() / "wide").c_str(), 0775);
    ASSERT_TRUE(make_private_folder(scratch.path() / "wide"));
    EXPECT_EQ(mode_of(scratch.path() / "wide"), 0700u);
}

// Runs `body` in a child process (as another user when this is root, since
// permission bits do not refuse root) and gives its exit code and what it
// wrote on standard error; a child that does not end in time is killed.
struct ChildEnd {
    int code = -1;
    std::string said;
};

template <class Body>
ChildEnd in_child_as_owner_of(const fs::path& folder, Body body) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            EXPECT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
        EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        // The way down to it.
        for (fs::path p = folder.parent_path(); p != p.parent_path(); p = p.parent_path())
            if ((mode_of(p) & 0001) == 0) ::chmod(p.c_str(), mode_of(p) | 0001);
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 2);
        ::close(out[0]);
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(body());
    }
    ::close(out[1]);
    ChildEnd end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the child did not end within 10 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) end.said.append(buffer, n);
    ::close(out[0]);
    end.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

TEST(PrivateFiles, AReadOnlyLogFolderStopsTheRotationOnceWithoutASpin) {
    testing::ScratchFolder scratch;
    const fs::path folder = scratch.path() / "logs";
    fs::create_directories(folder);
    const LogLimits limits{.max_bytes = 1024, .kept = 3};
    testing::write_file(folder / "engine.log", std::string(limits.max_bytes, 'o'));
    ::chmod((folder / "engine.log").c_str(), 0600);
    ::chmod(folder.c_str(), 0500);

    ChildEnd end = in_child_as_owner_of(folder, [&] {
        RotatingLog log(folder, "engine.log", limits);
        for (int i = 0; i < 2000; ++i) log.write("line " + std::to_string(i) + "\n");
        return 0;
    });
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(end.code, 0);
    const std::string why = "cannot be rotated (Permission denied)";
    ASSERT_NE(end.said.find(why), std::string::npos) << end.said;
    EXPECT_EQ(end.said.find(why), end.said.rfind(why)) << end.said;
    EXPECT_EQ(fs::file_size(folder / "engine.log"), limits.max_bytes);
    EXPECT_FALSE(fs::exists(folder / "engine.log.1"));
}

TEST(PrivateFiles, AStateFileThatIsNoRegularFileReadsAsNoneAtOnce) {
    testing::ScratchFolder scratch;
    const fs::path fifo = scratch.path() / "window-place";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(scratch.path() / "zoom");
    testing::write_file(scratch.path() / "skipped-version", "1.2.3\n");
    fs::create_symlink(scratch.path() / "skipped-version", scratch.path() / "link");

    testing::returns_within(
        std::chrono::seconds(10),
        [&] {
            EXPECT_EQ(read_small_file(fifo, 127), std::nullopt);
            EXPECT_EQ(read_small_file(scratch.path() / "zoom", 31), std::nullopt);
            EXPECT_EQ(read_small_file("/dev/zero", 31), std::nullopt);
            EXPECT_EQ(read_small_file(scratch.path() / "missing", 31), std::nullopt);
        },
        "reading a pipe in place of a state file");
    EXPECT_EQ(read_small_file(scratch.path() / "skipped-version", 31), "1.2.3\n");
    EXPECT_EQ(read_small_file(scratch.path() / "link", 31), "1.2.3\n");
    EXPECT_EQ(read_small_file(scratch.path() / "skipped-version", 5), std::nullopt);

    // Saving over the pipe replaces it; a pipe where the new file is staged
    // is not written through.
    for (int n = 0; n < 10; ++n) {
        const fs::path staged = scratch.path() / ("window-place." + std::to_string(n) + ".new");
        ASSERT_EQ(::mkfifo(staged.c_str(), 0600), 0);
    }
    testing::returns_within(
        std::chrono::seconds(10), [&] { EXPECT_TRUE(replace_file(fifo, "1 2 3 4 5 0")); },
        "saving over a pipe");
    EXPECT_EQ(read_small_file(fifo, 127), "1 2 3 4 5 0");
}

}  // namespace
}  // namespace tamri
