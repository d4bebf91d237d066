// The Windows registry as a small service, so the start-at-sign-in rules
// that write to it are portable code with tests on every platform.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamri {

enum class RegistryHive { machine, user };

// Access rights as the system defines them.
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
inline constexpr std::uint32_t kKeyReadWrite = 0x2001F;

// Value types as the system numbers them.
enum class RegistryType : std::uint32_t { string = 1, binary = 3 };

struct RegistryValue {
    RegistryType type;
    // The raw data: for strings UTF-16LE with its terminating NUL.
    std::vector<std::uint8_t> data;
};

struct RegistryError {
    // Callers decide on access denied and not found; everything else is
    // passed on as its text.
    enum class Kind { access_denied, not_found, other };
    Kind kind;
    std::string text;
};

template <class T = void>
using RegistryResult = std::expected<T, RegistryError>;

// An open key; closing it is destroying it. Names are UTF-8.
class RegistryKey {
  public:
    virtual ~RegistryKey() = default;
    virtual RegistryResult<RegistryValue> read(std::string_view name) = 0;
    virtual RegistryResult<void> set(std::string_view name, const RegistryValue& value) = 0;
    virtual RegistryResult<void> remove(std::string_view name) = 0;
};

class Registry {
  public:
    virtual ~Registry() = default;
    // Opens an existing key: a missing one is not_found.
    virtual RegistryResult<std::unique_ptr<RegistryKey>> open(RegistryHive hive,
                                                              std::string_view path,
                                                              std::uint32_t access) = 0;
    // Opens a key, creating it and its missing parents.
    virtual RegistryResult<std::unique_ptr<RegistryKey>> create(RegistryHive hive,
                                                                std::string_view path,
                                                                std::uint32_t access) = 0;
};

}  // namespace tamri
