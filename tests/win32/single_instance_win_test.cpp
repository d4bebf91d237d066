// The single-instance service for real: this test is the running instance,
// a second process of ours hands its command line over.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include "platform/portable/instance_frame.h"
#include "win_test_support.h"

namespace tamri {
namespace {

using namespace std::chrono_literals;
using namespace wintest;

// The process id keeps the lock and the window apart from those of an installed program or another
// run. All tests in this process share the name, so each must release its lock before the next
// begins.
std::string test_identifier() {
    return "com.kestrova.ai.desktop.test-" + std::to_string(GetCurrentProcessId());
}

// Runs this thread's messages, as the shell's loop does, until `process` ends.
std::optional<DWORD> pump_until_exit(HANDLE process, std::chrono::milliseconds within) {
    // The deadline is set once, so a steady flow of messages cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // Wakes for the end of the process or for a message. A plain wait on the process would
        // block both sides: the sender waits for its message to be handled, and only this thread
        // can handle it.
        DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(left.count()),
                                            QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return exit_code(process, 0ms);
        MSG msg;
        // Messages sent from another process are delivered inside PeekMessageW, so this call is
        // needed even when the queue holds nothing to dispatch.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Gives the sender's exit code, or nullopt if it did not start or was still running after 30
// seconds. The arguments begin with the identifier of the instance to reach.
std::optional<DWORD> run_second_start(const std::wstring& arguments, const fs::path& folder) {
    const fs::path sender = own_folder() / "handoff_sender.exe";
    Started started = start(sender, L"\"" + sender.native() + L"\" " + arguments, folder);
    if (!started.process) return std::nullopt;
    return pump_until_exit(started.process.get(), 30s);
}

// Looks the window up by class and title, as a stranger process would, and gives null when there
// is none.
HWND find_hand_off_window(const std::string& id) {
    return FindWindowW(win::to_wide(id + "-sic").c_str(), win::to_wide(id + "-siw").c_str());
}

TEST(SingleInstanceWin, SecondStartHandsItsFolderAndNonAsciiArgumentsToTheRunningOne) {
    const std::string id = test_identifier();
    auto lock = acquire_instance(id);
    // Two things are checked: the call itself succeeded, and the lock is not null. A null lock
    // without an error means that another instance holds it, as the second call shows.
    ASSERT_TRUE(lock && *lock);
    // The lock exists now, for this process too.
    auto again = acquire_instance(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, nullptr);

    std::vector<HandOff> received;
    // The hand-off has to reach the first callback without any use of the second, which fails the
    // test if it is called.
    ASSERT_TRUE((*lock)->listen([&](HandOff h) { received.push_back(std::move(h)); },
                                [](std::function<void()>) { ADD_FAILURE() << "posted"; }));
    HWND window = find_hand_off_window(id);
    ASSERT_NE(window, nullptr);
    // The system adds WS_CLIPSIBLINGS to every top-level window itself.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_CLIPSIBLINGS),
              static_cast<LONG_PTR>(WS_VISIBLE | WS_POPUP));
    const LONG_PTR ex = WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_TOOLWINDOW;
    // Only the wanted bits are compared, so further style bits do not matter.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & ex, ex);
    // The window counts as visible but has no area, so nothing shows on the screen.
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);

    ScratchFolder folder;
    // The quoted argument has a space and must arrive as one. The bar in a|b separates fields in
    // the older form, so it must come through here without being split.
    auto code = run_second_start(
        win::to_wide(id) + L" --minimized \"" + std::wstring(kNonAsciiName) + L" \U0001F600\" a|b",
        folder.path());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
    ASSERT_EQ(received.size(), 1u);
    const fs::path sender = own_folder() / "handoff_sender.exe";
    // The sender's whole command line is handed over, so its own path comes first and the
    // identifier second.
    EXPECT_EQ(received[0].args,
              (std::vector<std::string>{utf8(sender), id, "--minimized",
                                        std::string(kNonAsciiUtf8) + " \xF0\x9F\x98\x80", "a|b"}));
    EXPECT_EQ(fs::path(win::to_wide(received[0].cwd)), folder.path());
}

TEST(SingleInstanceWin, OlderFormIsReadOtherTagsAndOversizedDataAreAnsweredAndIgnored) {
    const std::string id = test_identifier();
    auto lock = acquire_instance(id);
    ASSERT_TRUE(lock && *lock);
    std::vector<HandOff> received;
    ASSERT_TRUE((*lock)->listen([&](HandOff h) { received.push_back(std::move(h)); },
                                [](std::function<void()>) {}));
    HWND window = find_hand_off_window(id);
    ASSERT_NE(window, nullptr);

    struct Case {
        ULONG_PTR tag;
        std::string data;
        std::optional<HandOff> expected;
    };
    // The largest hand-off taken, and one byte more.
    const std::string largest_arg(kMaxHandOffData - 5, 'a');
    // The explicit length keeps the null inside the string. Folder and null take 5 bytes, which
    // with the argument makes exactly kMaxHandOffData.
    const std::string largest = std::string("C:\\w\0", 5) + largest_arg;
    // Tag 1542 separates the fields with bars and ends at the first null, so "ignored" is dropped.
    // Tag 1543 separates them with nulls. The last two cases carry well-formed data under other
    // tags, so only the tag can be the reason to ignore them.
    const Case cases[] = {
        {1542, std::string("C:\\w|prog|--minimized\0ignored", 29),
         HandOff{{"prog", "--minimized"}, "C:\\w"}},
        {1543, largest, HandOff{{largest_arg}, "C:\\w"}},
        {1543, largest + "a", std::nullopt},
        {1543, std::string(kMaxHandOffData + 1, '\0'), std::nullopt},
        {1543, std::string("C:\\w\0prog", 9), HandOff{{"prog"}, "C:\\w"}},
        {7, "C:\\w|prog", std::nullopt},
        {1544, std::string("C:\\w\0prog", 9), std::nullopt},
    };
    for (const Case& c : cases) {
        received.clear();
        COPYDATASTRUCT copy{c.tag, static_cast<DWORD>(c.data.size()),
                            const_cast<char*>(c.data.data())};
        DWORD_PTR answer = 0;
        // The window belongs to this thread, so its procedure runs inside the call and the
        // hand-off has arrived when it returns. No message loop is needed.
        ASSERT_TRUE(SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                        SMTO_NORMAL, 5000, &answer));
        // Ignored data gets the same answer as a hand-off that is taken.
        EXPECT_EQ(answer, 1u) << c.tag;
        if (c.expected) {
            ASSERT_EQ(received.size(), 1u) << c.tag;
            EXPECT_EQ(received[0], *c.expected) << c.tag;
        } else {
            EXPECT_TRUE(received.empty()) << c.tag;
        }
    }

    // Released: the window is gone and the next start is the first again.
    lock->reset();
    EXPECT_EQ(find_hand_off_window(id), nullptr);
    auto next = acquire_instance(id);
    ASSERT_TRUE(next);
    EXPECT_NE(*next, nullptr);
}

TEST(SingleInstanceWin, AnotherProgramCanNeitherRenameNorCloseTheHandOffWindow) {
    const std::string id = test_identifier();
    auto lock = acquire_instance(id);
    ASSERT_TRUE(lock && *lock);
    std::vector<HandOff> received;
    ASSERT_TRUE((*lock)->listen([&](HandOff h) { received.push_back(std::move(h)); },
                                [](std::function<void()>) {}));
    HWND window = find_hand_off_window(id);
    ASSERT_NE(window, nullptr);

    ScratchFolder folder;
    const fs::path meddler = own_folder() / "window_meddler.exe";
    Started started =
        start(meddler, L"\"" + meddler.native() + L"\" " + win::to_wide(id), folder.path());
    ASSERT_TRUE(started.process);
    auto meddled = pump_until_exit(started.process.get(), 30s);
    ASSERT_TRUE(meddled);
    // An exit code other than 0 would mean that the window was never touched, and the checks below
    // would prove nothing.
    ASSERT_EQ(*meddled, 0u) << "the meddler did not find the window";

    EXPECT_TRUE(IsWindow(window));
    // Finding the same window by its title shows that it was not renamed, which IsWindow alone
    // cannot tell.
    EXPECT_EQ(find_hand_off_window(id), window);
    auto code = run_second_start(win::to_wide(id), folder.path());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u) << "a later start could not reach the running one";
    // Exactly one hand-off, from the later start: the meddler's messages produced none.
    EXPECT_EQ(received.size(), 1u);
}

// The lock is taken but listen is never called, so the sender finds an instance without a window.
// It must end by itself with code 1 within the 30 seconds that run_second_start allows.
TEST(SingleInstanceWin, SecondStartGivesUpWhenTheRunningOneHasNoWindowYet) {
    const std::string id = test_identifier();
    auto lock = acquire_instance(id);
    ASSERT_TRUE(lock && *lock);
    ScratchFolder folder;
    auto code = run_second_start(win::to_wide(id), folder.path());
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1u);
}

}  // namespace
}  // namespace tamri
