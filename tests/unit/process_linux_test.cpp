/*
 * Starts real child processes, mostly small shell scripts written into a scratch folder, and
 * checks how they are found, started, watched, ended and read from. The scripts answer through
 * exit codes and files, which the tests read back once the process has ended or a marker file has
 * appeared. Reports of an end arrive through GLib's default main context, so the tests that expect
 * them must keep iterating it. Other waits poll against a time limit, so that a failure shows as a
 * failed check and not as a hang.
 */
#include "platform/process.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <thread>

#include "fakes/scoped_env.h"
#include "platform/linux/process_linux.h"
#include "fakes/scratch_folder.h"

namespace tamri {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScratchFolder;

// The stream is a temporary, closed at the end of its statement. Linux refuses to execute a file
// that is still open for writing, so the script must be closed before a test spawns it.
void write_script(const fs::path& path, const std::string& body, bool executable = true) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Running, as a user would see it: a zombie has ended.
bool runs(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The state letter follows the program name, which stands in parentheses and may itself hold
    // spaces or parentheses. Searching from the right copes with that: in "12 (a) b) Z 1" the last
    // ')' is the one before the state, and two further on is "Z".
    return line.substr(line.rfind(')') + 2, 1) != "Z";
}

template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = 10s) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms))
        if (condition()) return true;
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return condition();
}

TEST(ProcessSpawner, SearchesABareNameOnPathLikeTheShellDoes) {
    ScratchFolder dir;
    fs::create_directories(dir / "plain");
    fs::create_directories(dir / "tools");
    write_script(dir / "plain" / "engine", "exit 3\n", false);  // there, but not a program
    write_script(dir / "tools" / "engine", "echo \"$TAMRI_X\" > \"$OUT\"; exit 7\n");
    const std::string out = (dir / "out").string();

    // The search goes by the caller's PATH, not by the one handed to the child. It has to pass a
    // folder that does not exist and a file that may not be executed before it reaches the script
    // that exits with 7.
    ScopedEnv path("PATH", (dir.path().string() + "/none:" + (dir / "plain").string() + ":" +
                            (dir / "tools").string())
                               .c_str());
    auto p = system_process_spawner().spawn("engine", {"TAMRI_X=only this", "OUT=" + out,
                                                       "PATH=/usr/bin:/bin"});
    ASSERT_TRUE(p) << p.error().text;
    EXPECT_EQ((*p)->wait(10s).value_or(-1), 7);
    EXPECT_EQ(read_text(out), "only this\n");

    struct Case {
        std::string program;
        std::string error;
    };
    // A name with a slash is taken as a path and not searched for. In each case the error repeats
    // the program as it was given, followed by the system's reason.
    for (const Case& c : {Case{"no-such-engine", "no-such-engine: No such file or directory"},
                          Case{(dir / "plain" / "engine").string(),
                               (dir / "plain" / "engine").string() + ": Permission denied"},
                          Case{(dir / "missing").string(),
                               (dir / "missing").string() + ": No such file or directory"}}) {
        auto refused = system_process_spawner().spawn(c.program, {});
        ASSERT_FALSE(refused) << c.program;
        EXPECT_EQ(refused.error().text, c.error);
    }
    // With nothing but the non-executable file on PATH, the answer is that permission was denied,
    // not that the file is missing.
    ScopedEnv only_plain("PATH", (dir / "plain").string().c_str());
    auto denied = system_process_spawner().spawn("engine", {});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().text, "engine: Permission denied");
}

TEST(ProcessSpawner, TheChildStartsWithDefaultSignalsWhateverTheShellSetUp) {
    ScratchFolder dir;
    const fs::path out = dir / "signals";
    // exec: the mask is read from the program the engine became, not from a
    // shell that blocks signals around its own forks for a moment.
    write_script(dir / "engine", "exec grep -E '^Sig(Blk|Ign):' /proc/self/status > " + out.string() + "\n");
    // Ignored signals and the signal mask both survive exec. Left as they are here, SIGTERM (15)
    // would show as bit 14, 0x4000, in SigIgn, and a blocked SIGUSR1 would show in SigBlk.
    signal(SIGTERM, SIG_IGN);
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    auto p = system_process_spawner().spawn((dir / "engine").string(), {});
    // Mask and disposition are put back before the first assertion, since a failing ASSERT returns
    // at once and would leave them changed for later tests.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    signal(SIGTERM, SIG_DFL);
    ASSERT_TRUE(p) << p.error().text;
    EXPECT_EQ((*p)->wait(10s).value_or(-1), 0);
    EXPECT_EQ(read_text(out), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// Runs the main loop, as the UI thread does, until `condition` or `limit`.
template <typename F>
bool main_loop_until(F condition, std::chrono::milliseconds limit = 10s) {
    // An iteration that dispatched something is followed by the next at once; an idle one sleeps 5
    // ms first. The comma expression only gives the || a value on its right.
    for (auto end = std::chrono::steady_clock::now() + limit;
         !condition() && std::chrono::steady_clock::now() < end;)
        g_main_context_iteration(nullptr, FALSE) || (std::this_thread::sleep_for(5ms), true);
    return condition();
}

// A system that cannot give a descriptor for a child: its end must still be
// noticed, and waits still bounded.
int no_pidfd(pid_t) {
    errno = ENOSYS;
    return -1;
}

TEST(Process, TheEndIsReportedOnTheMainLoopOnceWhenEverItCame) {
    ScratchFolder dir;
    write_script(dir / "later", "sleep 0.3\nexit 4\n");
    write_script(dir / "at_once", "exit 0\n");
    // Ignoring SIGTERM makes sure that only SIGKILL can end this script, which the check on the
    // ending signal relies on.
    write_script(dir / "stays", "trap '' TERM\nwhile :; do sleep 0.1; done\n");
    std::unique_ptr<ProcessSpawner> without_pidfd = make_linux_spawner(no_pidfd);
    for (ProcessSpawner* spawner : {&system_process_spawner(), without_pidfd.get()}) {
        SCOPED_TRACE(spawner == without_pidfd.get() ? "without a pidfd" : "with a pidfd");
        auto later = spawner->spawn((dir / "later").string(), {"PATH=/usr/bin:/bin"});
        auto at_once = spawner->spawn((dir / "at_once").string(), {});
        ASSERT_TRUE(later && at_once);
        ASSERT_EQ((*at_once)->wait(10s).value_or(-1), 0);  // ended and reaped before the watch

        int later_reports = 0, at_once_reports = 0;
        ASSERT_TRUE((*later)->watch_end([&] { ++later_reports; }));
        ASSERT_TRUE((*at_once)->watch_end([&] { ++at_once_reports; }));
        // A process takes one watch; the second is refused and the first still reports.
        EXPECT_FALSE((*later)->watch_end([] {})) << "a second watch";
        EXPECT_TRUE(main_loop_until([&] { return later_reports && at_once_reports; }));
        EXPECT_FALSE(runs((*later)->pid()));
        // The exit code is kept after the end was reported, so even a wait of no length returns
        // it.
        EXPECT_EQ((*later)->wait(0ms).value_or(-1), 4);
        // The condition never holds, so the loop runs for the full 200 ms and a repeated report
        // would be counted.
        main_loop_until([] { return false; }, 200ms);
        EXPECT_EQ(std::make_pair(later_reports, at_once_reports), std::make_pair(1, 1));

        // A wait is bounded, and one that saw the end reaps the process.
        auto stays = spawner->spawn((dir / "stays").string(), {"PATH=/usr/bin:/bin"});
        ASSERT_TRUE(stays);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE((*stays)->wait(300ms));
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
        ASSERT_TRUE((*stays)->terminate());
        EXPECT_EQ((*stays)->wait_for_end(10s).value_or(ProcessEnd{}).signal, SIGKILL);

        // Gone before the end: nothing is reported on what no longer exists.
        auto dropped = spawner->spawn((dir / "later").string(), {"PATH=/usr/bin:/bin"});
        ASSERT_TRUE(dropped);
        // The pid is copied out because the object that knows it is destroyed before the process
        // is waited for.
        const pid_t pid = static_cast<pid_t>((*dropped)->pid());
        bool reported = false;
        ASSERT_TRUE((*dropped)->watch_end([&] { reported = true; }));
        dropped->reset();
        // Blocks until the process has ended, so the loop afterwards runs at a time when a
        // leftover watch would have something to report.
        waitpid(pid, nullptr, 0);
        main_loop_until([] { return false; }, 200ms);
        EXPECT_FALSE(reported);
    }
}

TEST(Process, AskedToEndItEndsByItselfAndCanSaveItsWork) {
    ScratchFolder dir;
    const fs::path saved = dir / "saved";
    const fs::path ready = dir / "ready";
    // The trap is set before the ready file is created. Once that file exists, SIGTERM runs the
    // trap and no longer ends the script unsaved. The sleeps are short because a shell runs a trap
    // only after its foreground command has finished.
    write_script(dir / "engine", "trap 'echo saved > " + saved.string() + "; exit 0' TERM\n: > " +
                                     ready.string() + "\nwhile :; do sleep 0.1; done\n");
    auto p = system_process_spawner().spawn((dir / "engine").string(), {"PATH=/usr/bin:/bin"});
    ASSERT_TRUE(p) << p.error().text;
    ASSERT_TRUE(eventually([&] { return fs::exists(ready); }));
    ASSERT_TRUE((*p)->ask_to_end());
    EXPECT_EQ((*p)->wait(10s).value_or(-1), 0);
    EXPECT_EQ(read_text(saved), "saved\n");
    EXPECT_FALSE((*p)->ask_to_end()) << "asked again once it has ended";
}

TEST(ProcessSpawner, TheChildEndsWithTheShellAndItsOwnChildrenLiveOn) {
    ScratchFolder dir;
    const fs::path grandchild = dir / "grandchild";
    // The pid is written under a temporary name and then renamed, so a reader that finds the file
    // finds the whole number in it. The final exec keeps the engine's pid on the long sleep
    // itself.
    write_script(dir / "engine", "sleep 60 &\necho $! > " + grandchild.string() +
                                     ".tmp\nmv " + grandchild.string() + ".tmp " +
                                     grandchild.string() + "\nexec sleep 60\n");
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t shell = fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        // A stand-in shell: starts the engine, says its pid, waits to be killed.
        close(report[0]);
        auto engine = system_process_spawner().spawn((dir / "engine").string(), {"PATH=/usr/bin:/bin"});
        long pid = engine ? (*engine)->pid() : -1;
        if (write(report[1], &pid, sizeof pid) != sizeof pid) _exit(1);
        for (;;) pause();
    }
    close(report[1]);
    long engine = 0;
    ASSERT_EQ(read(report[0], &engine, sizeof engine), static_cast<ssize_t>(sizeof engine));
    close(report[0]);
    ASSERT_GT(engine, 0);
    ASSERT_TRUE(eventually([&] { return fs::exists(grandchild); }));
    const long grandchild_pid = std::stol(read_text(grandchild));
    EXPECT_TRUE(runs(engine));

    kill(shell, SIGKILL);
    waitpid(shell, nullptr, 0);
    EXPECT_TRUE(eventually([&] { return !runs(engine); })) << "the engine outlived the shell";
    // Leaves time for a signal that wrongly reached the grandchild to take effect.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(runs(grandchild_pid)) << "the engine's own child went with it";
    kill(static_cast<pid_t>(grandchild_pid), SIGKILL);
    kill(static_cast<pid_t>(engine), SIGKILL);
}

}  // namespace
}  // namespace tamri

namespace tamri {
namespace {

// A process that writes far more than a pipe holds is never held up: the
// reader drains output and error in order, and the stream's end comes last.
TEST(ProcessSpawner, OutputAndErrorReachTheSinkWithoutBlockingTheProcess) {
    ScratchFolder dir;
    // 8388608 bytes are 8 MiB, 128 times the usual 64 KiB of a Linux pipe, so the script would
    // stall if nobody read while it runs.
    write_script(dir / "engine",
                 "echo first; echo second >&2; head -c 8388608 /dev/zero; echo last >&2; exit 5\n");
    struct Seen {
        std::mutex mutex;
        std::string text;
        bool ended = false;
    };
    // The sink shares ownership of this state, because it may still be called after a failed
    // assertion has left the test.
    auto seen = std::make_shared<Seen>();
    auto p = system_process_spawner().spawn(
        (dir / "engine").string(), {"PATH=/usr/bin:/bin"}, [seen](std::string_view piece) {
            std::lock_guard lock(seen->mutex);
            EXPECT_FALSE(seen->ended);
            // An empty piece marks the end of the stream, and no piece may follow it.
            if (piece.empty()) seen->ended = true;
            seen->text.append(piece);
        });
    ASSERT_TRUE(p) << p.error().text;
    EXPECT_EQ((*p)->wait(20s).value_or(-1), 5);
    // The process can be seen to end before its last output has been delivered, so the end of the
    // stream is awaited separately.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(seen->mutex);
        return seen->ended;
    }));
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->text, "first\nsecond\n" + std::string(8388608, '\0') + "last\n");
}

}  // namespace
}  // namespace tamri
