// Start at sign-in in the system's registry: the portable rules over the
// real Win32 registry service, read back with the plain registry calls.
#include "platform/windows/registry_win.h"

#include <gtest/gtest.h>

#include "platform/portable/registry_autostart.h"
#include "win_test_support.h"

namespace tamri {
namespace {

using Kind = RegistryError::Kind;
using wintest::kNonAsciiUtf8;

// Reads a value in two calls, first its size and then its bytes, and gives nullopt if either
// fails, as for a missing key or value. RRF_NOEXPAND returns text with %variables% as it is
// stored. The type is written only on success.
std::optional<std::vector<std::uint8_t>> raw_value(HKEY root, std::string_view key,
                                                   const std::string& name, DWORD* type = nullptr) {
    DWORD size = 0;
    DWORD t = 0;
    const std::wstring k = win::to_wide(key), n = win::to_wide(name);
    if (RegGetValueW(root, k.c_str(), n.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &t, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::vector<std::uint8_t> data(size);
    if (RegGetValueW(root, k.c_str(), n.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &t, data.data(),
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second call sets size to the bytes really copied. The first may have asked for more,
    // since RegGetValueW can reserve room for a closing null.
    data.resize(size);
    if (type) *type = t;
    return data;
}

// A missing key or value is not an error here, because the clean-up runs whether or not a test
// wrote anything.
void delete_value(HKEY root, std::string_view key, const std::string& name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, win::to_wide(key).c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(k, win::to_wide(name).c_str());
    RegCloseKey(k);
}

// A key that exists but may not be read counts as absent too.
bool key_exists(HKEY root, std::string_view key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, win::to_wide(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

// Builds the bytes that a REG_SZ value holds: each 16-bit unit low byte first, then a closing
// null. "A" becomes 41 00 00 00.
std::vector<std::uint8_t> utf16le_with_nul(const std::wstring& text) {
    std::vector<std::uint8_t> out;
    for (wchar_t c : text + L'\0') {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// Works in the real hives, so the value name and the scratch key carry the process id. That keeps
// the tests apart from the user's own startup entries and from another run at the same time.
class RegistryWin : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_approved_existed = key_exists(HKEY_LOCAL_MACHINE, kStartupApprovedKey);
        user_approved_existed = key_exists(HKEY_CURRENT_USER, kStartupApprovedKey);
        // Clears what an earlier run with the same process id may have left. The two flags must be
        // set before this, because TearDown deletes each approval key whose flag is false.
        TearDown();
    }
    void TearDown() override {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            delete_value(root, kRunKey, name);
            delete_value(root, kStartupApprovedKey, name);
        }
        // The approval key is shared with other programs' entries, so it goes only if it was
        // absent before the test.
        if (!machine_approved_existed)
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, win::to_wide(kStartupApprovedKey).c_str());
        if (!user_approved_existed)
            RegDeleteKeyW(HKEY_CURRENT_USER, win::to_wide(kStartupApprovedKey).c_str());
        // The tree goes first, because RegDeleteKeyW cannot delete a key that still has subkeys.
        // Errors are ignored, as the key may already be gone.
        RegDeleteTreeW(HKEY_CURRENT_USER, win::to_wide(scratch_key).c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, win::to_wide(scratch_key).c_str());
    }

    const std::string name = "Lumeno AI test " + std::to_string(GetCurrentProcessId());
    const std::string scratch_key = "Software\\tamri-test-" + std::to_string(GetCurrentProcessId());
    bool machine_approved_existed = false;
    bool user_approved_existed = false;
};

TEST_F(RegistryWin, AutostartEntriesAreWrittenReadAndRemovedInTheSystemRegistry) {
    const std::string exe =
        std::string("C:\\Program Files\\") + kNonAsciiUtf8 + "\\tamri-desktop.exe";
    RegistryAutostart autostart(win::system_registry(), {name, exe, {"--minimized"}});
    // The fallback in value_or is the opposite of the expected answer, here and below, so an error
    // fails the check instead of passing as a result.
    EXPECT_EQ(autostart.is_enabled().value_or(true), false);

    ASSERT_TRUE(autostart.enable());
    // The machine hive when it lets us write (an administrator; Wine lets
    // everyone), else the user hive; never both.
    DWORD type = 0;
    auto machine = raw_value(HKEY_LOCAL_MACHINE, kRunKey, name, &type);
    // The type is taken from the user hive only if the machine hive has no entry, so it describes
    // the entry found.
    auto user = raw_value(HKEY_CURRENT_USER, kRunKey, name, machine ? nullptr : &type);
    // Comparing the two flags with != is true only when exactly one hive holds the entry.
    ASSERT_NE(machine.has_value(), user.has_value());
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The path contains spaces and must stand in quotes, with the argument outside them. Otherwise
    // Windows could take "C:\Program" for the program.
    EXPECT_EQ(machine ? *machine : *user,
              utf16le_with_nul(L"\"C:\\Program Files\\" + std::wstring(wintest::kNonAsciiName) +
                               L"\\tamri-desktop.exe\" --minimized"));
    EXPECT_EQ(autostart.is_enabled().value_or(false), true);
    const HKEY hive = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;

    // The user turns it off in the system's list of startup programs.
    HKEY approved = nullptr;
    // The approval value has to be in the same hive and under the same name as the Run entry to
    // count for it.
    ASSERT_EQ(RegCreateKeyExW(hive, win::to_wide(kStartupApprovedKey).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &approved, nullptr),
              ERROR_SUCCESS);
    const std::uint8_t disabled[12] = {3, 0, 0, 0, 0x5A, 0x1C, 0x33, 0x80, 0x42, 0x6E, 0xD9, 0x01};
    RegSetValueExW(approved, win::to_wide(name).c_str(), 0, REG_BINARY, disabled, sizeof disabled);
    RegCloseKey(approved);
    // The Run entry is still there, so this answer can come only from the approval value.
    EXPECT_EQ(autostart.is_enabled().value_or(true), false);

    // Turning it on again clears that with the approval bytes.
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(raw_value(hive, kStartupApprovedKey, name, &type),
              std::vector<std::uint8_t>(kApprovedBytes.begin(), kApprovedBytes.end()));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(autostart.is_enabled().value_or(false), true);

    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(raw_value(HKEY_LOCAL_MACHINE, kRunKey, name));
    EXPECT_FALSE(raw_value(HKEY_CURRENT_USER, kRunKey, name));
    EXPECT_TRUE(raw_value(hive, kStartupApprovedKey, name));  // left in place
    // The approval bytes still say enabled, but without a Run entry nothing starts, so the answer
    // is no.
    EXPECT_EQ(autostart.is_enabled().value_or(true), false);
    EXPECT_TRUE(autostart.disable());  // nothing left: still done
}

TEST_F(RegistryWin, MissingIsNotFoundRefusedIsAccessDeniedAndValuesKeepTypeAndBytes) {
    Registry& registry = win::system_registry();
    // SetUp removed the scratch key, so there is nothing to open yet.
    auto missing = registry.open(RegistryHive::user, scratch_key, kKeyRead);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::not_found);

    // One call creates the levels in between as well: neither the scratch key nor "a" exists
    // before it.
    auto key = registry.create(RegistryHive::user, scratch_key + "\\a\\b", kKeyReadWrite);
    ASSERT_TRUE(key) << key.error().text;
    // The value is written under a name outside ASCII too, so both the name and the data have to
    // survive the trip.
    const RegistryValue text{RegistryType::string, utf16le_with_nul(L"Zo\u00EB")};
    const RegistryValue bytes{RegistryType::binary, std::vector<std::uint8_t>(300, 0xAB)};
    ASSERT_TRUE((*key)->set(kNonAsciiUtf8, text));
    ASSERT_TRUE((*key)->set("bytes", bytes));
    auto read_text = (*key)->read(kNonAsciiUtf8);
    ASSERT_TRUE(read_text);
    EXPECT_EQ(read_text->type, text.type);
    EXPECT_EQ(read_text->data, text.data);
    auto read_bytes = (*key)->read("bytes");  // larger than the first read's buffer
    ASSERT_TRUE(read_bytes);
    EXPECT_EQ(read_bytes->type, bytes.type);
    EXPECT_EQ(read_bytes->data, bytes.data);
    // A missing value gives the same kind of error as a missing key, for reading and for removing.
    EXPECT_EQ((*key)->read("nothing").error().kind, Kind::not_found);
    EXPECT_EQ((*key)->remove("nothing").error().kind, Kind::not_found);
    EXPECT_TRUE((*key)->remove("bytes"));

    // A key opened for reading refuses writes.
    auto read_only = registry.open(RegistryHive::user, scratch_key + "\\a\\b", kKeyRead);
    ASSERT_TRUE(read_only);
    // Access is fixed when a key is opened. This write is refused although the same user has just
    // written to the same key through the other handle.
    auto refused = (*read_only)->set("x", bytes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::access_denied);
    EXPECT_FALSE(refused.error().text.empty());
}

}  // namespace
}  // namespace tamri
