// Facts about the running process as the Win32 services read them, with
// text that is not plain ASCII and text that is not valid UTF-16.
#include "platform/process_info.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/setup.h"
#include "base/utf8.h"
#include "engine/engine_launch.h"
#include "platform/autostart.h"
#include "platform/engine_files.h"
#include "platform/temp_folder.h"
#include "win_test_support.h"

namespace tamri {
namespace {

using namespace wintest;

// GetModuleFileNameW returns the number of characters copied, without the closing null, so the
// view over the buffer ends exactly at n.
TEST(ProcessInfoWin, ExecutablePathAndSystemVersion) {
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    EXPECT_EQ(executable_path(), win::from_wide(std::wstring_view(buffer, n)));
    EXPECT_EQ(current_process_id(), static_cast<long>(GetCurrentProcessId()));
    auto version = os_version();
    ASSERT_TRUE(version);
    // Windows 11 still calls itself version 10.0, so the first prefix covers it as well.
    EXPECT_TRUE(version->starts_with("Windows 10.") || version->starts_with("Windows 6."))
        << *version;
}

// A lone 0xD800 is half of a surrogate pair with no partner. The single read must let that damage
// show, so that the override can be rejected, while the list of entries must repair it.
TEST(ProcessInfoWin, EngineOverrideThatIsNotValidUtf16IsIgnoredOtherTextIsRepaired) {
    const wchar_t broken[] = {L'C', L':', L'\\', L'x', 0xD800, L'.', L'e', L'x', L'e', 0};
    SetEnvironmentVariableW(L"TAMRI_ENGINE", broken);
    SetEnvironmentVariableW(L"TAMRI_TEST_TEXT", (std::wstring(kNonAsciiName) + L"\U0001F600").c_str());
    auto raw = environment_variable("tamri_engine");  // names ignore case here
    auto entries = environment_entries();
    // Both variables are removed before the first assertion, because a failed ASSERT leaves the
    // test at once and would hand them on to later tests in this process.
    SetEnvironmentVariableW(L"TAMRI_ENGINE", nullptr);
    SetEnvironmentVariableW(L"TAMRI_TEST_TEXT", nullptr);

    ASSERT_TRUE(raw);
    EXPECT_FALSE(is_valid_utf8(*raw));
    // With the override rejected, the path falls back to the engine folder beside this test's own
    // executable.
    EXPECT_EQ(resolve_engine_path(raw, executable_path(), kEngineFileName),
              utf8(own_folder() / "engine" / "tamri-engine.exe"));
    // The environment handed on is valid text: one U+FFFD for the lone half.
    auto has = [&](const std::string& entry) {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    };
    EXPECT_TRUE(has("TAMRI_ENGINE=C:\\x\xEF\xBF\xBD.exe"));
    // The emoji is two wchar_t units here, and the valid pair must become one four-byte UTF-8
    // sequence, not two replacement characters.
    EXPECT_TRUE(has("TAMRI_TEST_TEXT=" + std::string(kNonAsciiUtf8) + "\xF0\x9F\x98\x80"));
    EXPECT_FALSE(environment_variable("TAMRI_NOT_SET_ANYWHERE"));
    // A variable that is set but empty must stay distinct from one that is not set: the first
    // reads as "", the second as no value.
    SetEnvironmentVariableW(L"TAMRI_EMPTY", L"");
    EXPECT_EQ(environment_variable("TAMRI_EMPTY"), "");
    SetEnvironmentVariableW(L"TAMRI_EMPTY", nullptr);
}

// Keeps the setting in memory, so that the first-run step can be checked without changing what
// starts at sign-in.
class RecordingAutostart final : public Autostart {
  public:
    Result<bool> is_enabled() override { return enabled; }
    Result<void> enable() override {
        enabled = true;
        return {};
    }
    Result<void> disable() override { return {}; }
    bool enabled = false;
};

// The roaming folder of a user whose name has letters outside ASCII: the
// folder the system names is the one the first start writes to.
TEST(ProcessInfoWin, FirstRunMarkerLandsInARoamingFolderWithNonAsciiLetters) {
    ScratchFolder roaming;
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY folders = nullptr;
    // One handle both reads the old value and writes it back, hence the two access rights.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &folders),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    std::vector<BYTE> saved;
    // With no buffer, the query gives only the type and the size. If it fails, had stays false and
    // the clean-up deletes the value instead of restoring it.
    bool had = RegQueryValueExW(folders, L"AppData", nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (had) {
        saved.resize(size);
        RegQueryValueExW(folders, L"AppData", nullptr, &type, saved.data(), &size);
    }
    const std::wstring& folder = roaming.path().native();
    // The registry counts bytes and wants the closing null included: a path of 20 characters is
    // written as 42 bytes.
    RegSetValueExW(folders, L"AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    auto data_dir = application_data_dir("com.kestrova.ai.desktop");
    // The user's real setting is put back before anything is asserted, so a failed check cannot
    // leave the profile pointing at the scratch folder.
    if (had)
        RegSetValueExW(folders, L"AppData", 0, type, saved.data(), size);
    else
        RegDeleteValueW(folders, L"AppData");
    RegCloseKey(folders);

    ASSERT_TRUE(data_dir);
    EXPECT_EQ(fs::path(win::to_wide(*data_dir)), roaming.path() / "com.kestrova.ai.desktop");
    RecordingAutostart autostart;
    first_run_step(data_dir, false, autostart);
    EXPECT_TRUE(autostart.enabled);
    EXPECT_TRUE(fs::is_regular_file(roaming.path() / "com.kestrova.ai.desktop" / "first-run.done"));
}

// Windows looks at TMP before TEMP when it names the temporary folder, so changing TMP alone is
// enough.
TEST(TempFolderWin, IsTheFolderThatTmpNamesWithItsLettersKept) {
    ScratchFolder temp;
    wchar_t saved[MAX_PATH * 4];
    DWORD n = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH * 4);
    SetEnvironmentVariableW(L"TMP", temp.path().c_str());
    auto folder = user_temp_folder();
    // n is 0 when TMP was not set, and null then removes the variable again.
    SetEnvironmentVariableW(L"TMP", n ? saved : nullptr);
    ASSERT_TRUE(folder);
    // As the system gives it, with its closing backslash.
    EXPECT_EQ(folder->native(), temp.path().native() + L"\\");
}

}  // namespace
}  // namespace tamri
