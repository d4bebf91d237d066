// Starting programs and addresses through the system's shell, observed by
// the stand-in program that the shell starts.
#include "platform/launcher.h"

#include <gtest/gtest.h>

#include "platform/opener.h"
#include "platform/windows/ui_thread_win.h"
#include "update/launch_result.h"
#include "win_test_support.h"

namespace tamri {
namespace {

using namespace wintest;

class RecordVariable {
  public:
    explicit RecordVariable(const fs::path& file) {
        SetEnvironmentVariableW(L"TAMRI_TEST_RECORD", file.c_str());
    }
    ~RecordVariable() { SetEnvironmentVariableW(L"TAMRI_TEST_RECORD", nullptr); }
};

TEST(LauncherWin, StartsTheProgramWithItsParametersOrReturnsTheSystemsCode) {
    ScratchFolder scratch;
    const fs::path program = scratch.path() / "installer.exe";
    fs::copy_file(own_folder() / "engine_standin.exe", program);
    const fs::path record_file = scratch.path() / "started.txt";
    RecordVariable record(record_file);

    auto started = system_launcher().open(utf8(program), "/P /UPDATE \"C:\\a b\" --minimized");
    ASSERT_TRUE(started);
    EXPECT_GT(*started, 32);
    auto seen = wait_for_record(record_file);
    ASSERT_TRUE(seen);
    end_process(static_cast<DWORD>(std::stol(seen->fields["pid"])));
    EXPECT_TRUE(seen->fields["command"].ends_with(" /P /UPDATE \"C:\\a b\" --minimized"))
        << seen->fields["command"];
    EXPECT_NE(seen->fields["command"].find(kNonAsciiUtf8), std::string::npos);

    auto missing = system_launcher().open(utf8(scratch.path() / "missing.exe"), "");
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, 2);
    // The system's own words for the code, in the user's language.
    wchar_t* words = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    ASSERT_NE(words, nullptr);
    std::string expected = win::from_wide(words);
    LocalFree(words);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
        expected.pop_back();
    EXPECT_EQ(check_launch_result(*missing, system_launcher()).error().text, expected);
}

// An address of a scheme that a program of ours is registered for, as a
// browser is for http. The opener is asked from inside the web view's
// callbacks, so it hands the address over later, from the UI thread's own
// loop: the scheme is registered only after the call here, and the program
// still starts.
TEST(OpenerWin, HandsTheAddressToTheProgramRegisteredForItsSchemeFromTheUiLoop) {
    ASSERT_TRUE(win::start_ui_thread());
    ScratchFolder scratch;
    const fs::path record_file = scratch.path() / "opened.txt";
    RecordVariable record(record_file);
    const std::wstring scheme = L"tamri-test-" + std::to_wstring(GetCurrentProcessId());
    const std::string url = win::from_wide(scheme) + "://open/page?x=1";
    auto opened = make_system_opener()->open_url(url);
    ASSERT_TRUE(opened) << opened.error().text;

    // The merged classes view: Wine reads schemes from there only.
    const std::wstring key = scheme;
    const std::wstring command =
        L"\"" + (own_folder() / "engine_standin.exe").native() + L"\" \"%1\"";
    RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"URL Protocol", REG_SZ, L"", sizeof(wchar_t));
    RegSetKeyValueW(HKEY_CLASSES_ROOT, (key + L"\\shell\\open\\command").c_str(), nullptr, REG_SZ,
                    command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    std::optional<Record> seen;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!seen && std::chrono::steady_clock::now() < give_up) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        seen = read_record(record_file);
        if (!seen) Sleep(20);
    }
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    ASSERT_TRUE(seen);
    end_process(static_cast<DWORD>(std::stol(seen->fields["pid"])));
    EXPECT_TRUE(seen->fields["command"].ends_with("\"" + url + "\"")) << seen->fields["command"];
}

}  // namespace
}  // namespace tamri
