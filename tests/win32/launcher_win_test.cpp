// Starting programs and addresses through the system's shell, observed by
// the stand-in program that the shell starts.
#include "platform/launcher.h"

#include <gtest/gtest.h>

#include "platform/opener.h"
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
    EXPECT_EQ(check_launch_result(*missing).error().text,
              "The system cannot find the file specified.");
}

// An address of a scheme that a program of ours is registered for, as a
// browser is for http.
TEST(OpenerWin, HandsTheAddressToTheProgramRegisteredForItsScheme) {
    ScratchFolder scratch;
    const fs::path record_file = scratch.path() / "opened.txt";
    RecordVariable record(record_file);
    const std::wstring scheme = L"tamri-test-" + std::to_wstring(GetCurrentProcessId());
    // The merged classes view: Wine reads schemes from there only.
    const std::wstring key = scheme;
    const std::wstring command =
        L"\"" + (own_folder() / "engine_standin.exe").native() + L"\" \"%1\"";
    RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), L"URL Protocol", REG_SZ, L"", sizeof(wchar_t));
    RegSetKeyValueW(HKEY_CLASSES_ROOT, (key + L"\\shell\\open\\command").c_str(), nullptr, REG_SZ,
                    command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));

    const std::string url = win::from_wide(scheme) + "://open/page?x=1";
    auto opened = make_system_opener()->open_url(url);
    auto seen = opened ? wait_for_record(record_file) : std::nullopt;
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    ASSERT_TRUE(opened) << opened.error().text;
    ASSERT_TRUE(seen);
    end_process(static_cast<DWORD>(std::stol(seen->fields["pid"])));
    EXPECT_TRUE(seen->fields["command"].ends_with("\"" + url + "\"")) << seen->fields["command"];
}

}  // namespace
}  // namespace tamri
