/*
 * Puts the Win32 registry calls behind the portable interface. The shared registry object opens or
 * creates a key and hands the caller an object that owns the handle; values are read, set and
 * removed through that object until its destruction closes the key. Names and paths are widened on
 * the way in, and a failed call comes back as a kind plus a description built from its status
 * code.
 */
#include "platform/windows/registry_win.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/windows/system_error_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri::win {
namespace {

using Kind = RegistryError::Kind;

// Callers can branch on the kind; a code not tested here stays "other" and is told apart only by
// its text.
RegistryError error_for(DWORD code, std::string_view what) {
    Kind kind = Kind::other;
    if (code == ERROR_ACCESS_DENIED) kind = Kind::access_denied;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) kind = Kind::not_found;
    return {kind, describe(what, code)};
}

HKEY root_of(RegistryHive hive) {
    return hive == RegistryHive::machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

class WinRegistryKey final : public RegistryKey {
  public:
    // Takes ownership of an open key, so it is built only after the open or create call succeeded.
    explicit WinRegistryKey(HKEY key) : key_(key) {}
    ~WinRegistryKey() override { RegCloseKey(key_); }
    WinRegistryKey(const WinRegistryKey&) = delete;
    WinRegistryKey& operator=(const WinRegistryKey&) = delete;

    RegistryResult<RegistryValue> read(std::string_view name) override {
        const std::wstring wide_name = to_wide(name);
        std::vector<std::uint8_t> data(256);
        for (;;) {
            DWORD type = 0;
            DWORD size = static_cast<DWORD>(data.size());
            LSTATUS status =
                RegQueryValueExW(key_, wide_name.c_str(), nullptr, &type, data.data(), &size);
            // The value may grow between two calls; ask again until it fits.
            if (status == ERROR_MORE_DATA) {
                // Doubling guarantees progress even if the reported size is no larger than the
                // buffer. A 300-byte value fails at 256, is retried at 512, and is then trimmed to
                // 300.
                data.resize(std::max<std::size_t>(size, data.size() * 2));
                continue;
            }
            if (status != ERROR_SUCCESS) return std::unexpected(error_for(status, "RegQueryValueExW"));
            data.resize(size);
            return RegistryValue{static_cast<RegistryType>(type), std::move(data)};
        }
    }

    // The bytes are stored as given, so for string types the caller's data must include the UTF-16
    // terminator.
    RegistryResult<void> set(std::string_view name, const RegistryValue& value) override {
        LSTATUS status = RegSetValueExW(key_, to_wide(name).c_str(), 0,
                                        static_cast<DWORD>(value.type), value.data.data(),
                                        static_cast<DWORD>(value.data.size()));
        if (status != ERROR_SUCCESS) return std::unexpected(error_for(status, "RegSetValueExW"));
        return {};
    }

    // Removing a value that does not exist is an error of kind not_found, not a success.
    RegistryResult<void> remove(std::string_view name) override {
        LSTATUS status = RegDeleteValueW(key_, to_wide(name).c_str());
        if (status != ERROR_SUCCESS) return std::unexpected(error_for(status, "RegDeleteValueW"));
        return {};
    }

  private:
    HKEY key_;
};

class WinRegistry final : public Registry {
  public:
    RegistryResult<std::unique_ptr<RegistryKey>> open(RegistryHive hive, std::string_view path,
                                                      std::uint32_t access) override {
        HKEY key = nullptr;
        LSTATUS status = RegOpenKeyExW(root_of(hive), to_wide(path).c_str(), 0, access, &key);
        if (status != ERROR_SUCCESS) return std::unexpected(error_for(status, "RegOpenKeyExW"));
        return std::make_unique<WinRegistryKey>(key);
    }

    // An existing key is opened rather than refused, and missing parent keys are created too. The
    // caller is not told which happened.
    RegistryResult<std::unique_ptr<RegistryKey>> create(RegistryHive hive, std::string_view path,
                                                        std::uint32_t access) override {
        HKEY key = nullptr;
        LSTATUS status = RegCreateKeyExW(root_of(hive), to_wide(path).c_str(), 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS) return std::unexpected(error_for(status, "RegCreateKeyExW"));
        return std::make_unique<WinRegistryKey>(key);
    }
};

}  // namespace

Registry& system_registry() {
    static WinRegistry registry;
    return registry;
}

}  // namespace tamri::win
