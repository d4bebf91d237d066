// An in-memory registry with two hives. A hive can refuse writing, as the
// machine hive does for an ordinary user; single operations can be made to
// fail. Keys honour the access they were opened with, so a wrong access mask
// shows as a refusal.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace tamri {

class FakeRegistry final : public Registry {
  public:
    using Values = std::map<std::string, RegistryValue>;

    struct Open {
        RegistryHive hive;
        std::string path;
        std::uint32_t access;
        bool create;
    };

    RegistryResult<std::unique_ptr<RegistryKey>> open(RegistryHive hive, std::string_view path,
                                                      std::uint32_t access) override;
    RegistryResult<std::unique_ptr<RegistryKey>> create(RegistryHive hive, std::string_view path,
                                                        std::uint32_t access) override;

    // Opening or creating with write rights in `hive` is refused.
    void refuse_writes(RegistryHive hive) { refuse_writes_[index(hive)] = true; }
    // The next open or create of `path` in `hive` fails with `error`.
    void fail_open(RegistryHive hive, std::string path, RegistryError error);
    // Every set under `path` in `hive` fails with `error`.
    void fail_set(RegistryHive hive, std::string path, RegistryError error);

    void put_key(RegistryHive hive, const std::string& path) { hives_[index(hive)][path]; }
    void put(RegistryHive hive, const std::string& path, const std::string& name,
             RegistryValue value);
    bool has_key(RegistryHive hive, const std::string& path) const;
    std::optional<RegistryValue> get(RegistryHive hive, const std::string& path,
                                     const std::string& name) const;
    const std::map<std::string, Values>& hive(RegistryHive hive) const {
        return hives_[index(hive)];
    }

    const std::vector<Open>& opens() const { return opens_; }

  private:
    friend class FakeRegistryKey;
    static std::size_t index(RegistryHive hive) { return hive == RegistryHive::machine ? 0 : 1; }
    RegistryResult<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive, std::string_view path,
                                                          std::uint32_t access, bool create);

    std::map<std::string, Values> hives_[2];
    bool refuse_writes_[2] = {false, false};
    std::map<std::string, RegistryError> open_failures_[2];
    std::map<std::string, RegistryError> set_failures_[2];
    std::vector<Open> opens_;
};

}  // namespace tamri
