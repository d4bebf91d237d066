// The engine process for real: a stand-in engine records what it was given.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/process_info.h"
#include "platform/windows/ui_thread_win.h"
#include "win_test_support.h"

namespace tamri {
namespace {

using namespace std::chrono_literals;
using namespace wintest;

class Pipe {
  public:
    explicit Pipe(bool inheritable) {
        SECURITY_ATTRIBUTES security{sizeof security, nullptr, inheritable ? TRUE : FALSE};
        HANDLE r = nullptr, w = nullptr;
        if (CreatePipe(&r, &w, &security, 0)) {
            read.reset(r);
            write.reset(w);
        }
    }
    UniqueHandle read, write;
};

// Sets one of this process's standard handles for the life of the scope.
class StdHandleScope {
  public:
    StdHandleScope(DWORD which, HANDLE handle) : which_(which), saved_(GetStdHandle(which)) {
        SetStdHandle(which, handle);
    }
    ~StdHandleScope() { SetStdHandle(which_, saved_); }

  private:
    DWORD which_;
    HANDLE saved_;
};

TEST(ProcessWin, EngineGetsItsEnvironmentTheStandardHandlesOnlyAndEndsWithCodeOne) {
    ScratchFolder scratch;
    const fs::path record_file = scratch.path() / "engine.txt";
    Pipe output(false);
    // Inheritable like a handle some other part of the shell might hold:
    // the engine must not get it.
    Pipe stray(true);
    ASSERT_TRUE(output.write && stray.write);

    // Out of order on purpose; the system wants the block sorted by name
    // without regard to case.
    const std::string text = "Zo\xC3\xAB \xCE\xA3\xE5\xA4\xA9 \xF0\x9F\x98\x80";
    const std::vector<std::string> environment{
        "Zeta=1", "TAMRI_TEXT=" + text, "alpha=2", "TAMRI_TEST_RECORD=" + utf8(record_file)};
    Result<std::unique_ptr<Process>> engine = fail("not started");
    {
        StdHandleScope scope(STD_OUTPUT_HANDLE, output.write.get());
        engine = system_process_spawner().spawn("engine_standin", environment);
    }
    ASSERT_TRUE(engine) << engine.error().text;
    output.write.reset();
    stray.write.reset();

    auto record = wait_for_record(record_file);
    ASSERT_TRUE(record);
    // Wine adds variables of its own behind the block it was given; Windows
    // passes the block as it is.
    std::vector<std::string> given = record->env;
    std::erase_if(given, [](const std::string& e) {
        return e.starts_with("WINE") || e.starts_with("SystemDrive=") || e.starts_with("SystemRoot=");
    });
    EXPECT_EQ(given, (std::vector<std::string>{"alpha=2", "TAMRI_TEST_RECORD=" + utf8(record_file),
                                               "TAMRI_TEXT=" + text, "Zeta=1"}));
    EXPECT_EQ(field(*record, "pid"), (*engine)->pid());
    EXPECT_EQ(field(*record, "parent"), static_cast<long>(GetCurrentProcessId()));
    // Found in the shell's own folder; the path is the whole command line.
    EXPECT_EQ(record->fields["command"], "\"" + utf8(own_folder() / "engine_standin.exe") + "\"");
    // No working folder given: the engine starts in ours.
    EXPECT_EQ(fs::path(win::to_wide(record->fields["folder"])), fs::current_path());
    EXPECT_EQ(record->fields["stdout"], "pipe");

    char said[64] = {};
    DWORD n = 0;
    ReadFile(output.read.get(), said, sizeof said - 1, &n, nullptr);
    EXPECT_STREQ(said, "engine says hello\n");
    // Our write end was the only one: the engine did not inherit the pipe.
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(stray.read.get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));

    ASSERT_TRUE((*engine)->terminate());
    auto code = (*engine)->wait(10s);
    ASSERT_TRUE(code) << code.error().text;
    EXPECT_EQ(*code, 1);
    // Ended already: a second wait answers at once with the same code.
    EXPECT_EQ((*engine)->wait(0ms).value_or(-1), 1);
}

// Runs the UI thread's messages until `condition` or `limit`.
template <typename F>
bool pump_until(F condition, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         !condition() && std::chrono::steady_clock::now() < end;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return condition();
}

TEST(ProcessWin, TheEndIsReportedOnTheUiThreadWithoutPollingAndNotAfterTheHandleIsGone) {
    ASSERT_TRUE(win::start_ui_thread());
    ScratchFolder scratch;
    const std::string root = "SystemRoot=C:\\windows";
    // Without a record to write the stand-in ends at once, by itself.
    auto by_itself = system_process_spawner().spawn("engine_standin", {root});
    auto running = system_process_spawner().spawn(
        "engine_standin", {root, "TAMRI_TEST_RECORD=" + utf8(scratch.path() / "running.txt")});
    auto dropped = system_process_spawner().spawn(
        "engine_standin", {root, "TAMRI_TEST_RECORD=" + utf8(scratch.path() / "dropped.txt")});
    ASSERT_TRUE(by_itself && running && dropped);
    ASSERT_TRUE(wait_for_record(scratch.path() / "running.txt"));
    ASSERT_TRUE(wait_for_record(scratch.path() / "dropped.txt"));

    int ended_by_itself = 0, ended_running = 0, ended_dropped = 0;
    bool all_on_ui_thread = true;
    auto count = [&all_on_ui_thread](int* n) {
        return [n, &all_on_ui_thread] {
            ++*n;
            all_on_ui_thread = all_on_ui_thread && win::on_ui_thread();
        };
    };
    ASSERT_TRUE((*by_itself)->watch_end(count(&ended_by_itself)));
    ASSERT_TRUE((*running)->watch_end(count(&ended_running)));
    ASSERT_TRUE((*dropped)->watch_end(count(&ended_dropped)));
    EXPECT_FALSE((*running)->watch_end([] {})) << "a second watch";
    EXPECT_TRUE(pump_until([&] { return ended_by_itself == 1; }, 30s));
    EXPECT_EQ(ended_running, 0);

    // Nothing on Windows asks a console-less program to end: it is terminated.
    EXPECT_FALSE((*running)->ask_to_end());
    ASSERT_TRUE((*running)->terminate());
    EXPECT_TRUE(pump_until([&] { return ended_running == 1; }, 30s));

    const DWORD dropped_pid = static_cast<DWORD>((*dropped)->pid());
    dropped->reset();
    end_process(dropped_pid);
    pump_until([] { return false; }, 500ms);
    EXPECT_EQ(std::make_tuple(ended_by_itself, ended_running, ended_dropped),
              std::make_tuple(1, 1, 0));
    EXPECT_TRUE(all_on_ui_thread);
}

TEST(ProcessWin, BareNameIsSoughtInOwnFolderAndPathButNeverInTheCurrentFolder) {
    ScratchFolder current, on_path, records;
    fs::copy_file(own_folder() / "engine_standin.exe", current.path() / "standin_here.exe");
    fs::copy_file(own_folder() / "engine_standin.exe", on_path.path() / "standin_on_path.exe");
    const fs::path saved_folder = fs::current_path();
    fs::current_path(current.path());
    std::wstring path = L".;" + on_path.path().native();
    if (auto old = environment_variable("PATH")) path += L";" + win::to_wide(*old);
    VariableScope path_scope(L"PATH", path);

    struct Case {
        std::string name;
        std::optional<fs::path> found_in;
    };
    const Case cases[] = {
        {"engine_standin", own_folder()},
        {"standin_on_path", on_path.path()},
        {"standin_on_path.exe", on_path.path()},
        {"standin_here", std::nullopt},  // even with "." on PATH
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path record_file = records.path() / ("record" + std::to_string(++i) + ".txt");
        auto engine = system_process_spawner().spawn(
            c.name, {"TAMRI_TEST_RECORD=" + utf8(record_file), "SystemRoot=C:\\windows"});
        if (!c.found_in) {
            EXPECT_FALSE(engine);
            continue;
        }
        ASSERT_TRUE(engine) << engine.error().text;
        auto record = wait_for_record(record_file);
        ASSERT_TRUE(record);
        std::string file = c.name.ends_with(".exe") ? c.name : c.name + ".exe";
        EXPECT_EQ(record->fields["command"], "\"" + utf8(*c.found_in / win::to_wide(file)) + "\"");
        ignore((*engine)->terminate());
        ignore((*engine)->wait(10s));
    }
    fs::current_path(saved_folder);
}

TEST(ProcessWin, KillingTheShellEndsTheEngineButNotWhatTheEngineStarted) {
    // The shell stand-in lives in a folder named with letters outside ASCII
    // and finds its engine next to itself, as the shell does.
    ScratchFolder scratch;
    const fs::path shell = scratch.path() / "Lumeno shell.exe";
    fs::copy_file(own_folder() / "shell_standin.exe", shell);
    fs::create_directories(scratch.path() / "engine");
    fs::copy_file(own_folder() / "engine_standin.exe",
                  scratch.path() / "engine" / "tamri-engine.exe");
    const fs::path engine_file = scratch.path() / "engine.txt";
    const fs::path child_file = scratch.path() / "child.txt";
    VariableScope engine_override(L"TAMRI_ENGINE", std::nullopt);
    VariableScope record(L"TAMRI_TEST_RECORD", engine_file.native());
    VariableScope child_record(L"TAMRI_TEST_CHILD_RECORD", child_file.native());

    Started started = start(shell, L"\"" + shell.native() + L"\"");
    ASSERT_TRUE(started.process);
    auto engine = wait_for_record(engine_file);
    auto child = wait_for_record(child_file);
    ASSERT_TRUE(engine && child) << "the shell stand-in did not start its engine";
    const DWORD engine_pid = static_cast<DWORD>(field(*engine, "pid"));
    const DWORD child_pid = static_cast<DWORD>(field(*child, "pid"));
    EXPECT_EQ(field(*engine, "parent"), static_cast<long>(started.pid));
    EXPECT_EQ(fs::path(win::to_wide(engine->fields["command"].substr(1, engine->fields["command"].size() - 2))),
              scratch.path() / "engine" / "tamri-engine.exe");

    // Killed as a crash would end it: no clean-up of its own runs.
    TerminateProcess(started.process.get(), 9);
    ASSERT_TRUE(exit_code(started.process.get(), 10s));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (running(engine_pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(running(engine_pid)) << "the engine outlived the shell";
    EXPECT_TRUE(running(child_pid)) << "the engine's own child ended with the shell";
    end_process(engine_pid);
    end_process(child_pid);
}

}  // namespace
}  // namespace tamri
