/*
 * Keeps a registry in memory as two arrays of maps, one slot per hive, leading from key path to
 * value name to value. Opening and creating share one routine that records the attempt, applies
 * planned failures and write refusals, and then hands out a key object. That key stores no values;
 * it works on the registry's own maps, so a change through one key is seen through the others. The
 * test's own access to the maps goes round access masks and planned failures.
 */
#include "fakes/fake_registry.h"

namespace tamri {

namespace {

// Only these three bits are acted on. Other bits in a mask are recorded with the open but change
// nothing.
constexpr std::uint32_t kQueryValue = 0x0001;
constexpr std::uint32_t kSetValue = 0x0002;
constexpr std::uint32_t kCreateSubKey = 0x0004;

RegistryError denied() {
    return {RegistryError::Kind::access_denied, "Access is denied."};
}
RegistryError missing() {
    return {RegistryError::Kind::not_found, "The system cannot find the file specified."};
}

}  // namespace

// Holds a path, not a pointer to the values, and looks the path up again on each call. The
// registry is held by reference, so it must outlive its keys.
class FakeRegistryKey final : public RegistryKey {
  public:
    FakeRegistryKey(FakeRegistry& owner, std::size_t hive, std::string path, std::uint32_t access)
        : owner_(owner), hive_(hive), path_(std::move(path)), access_(access) {}

    RegistryResult<RegistryValue> read(std::string_view name) override {
        // The right is checked before the lookup, so a key opened without it reports a refusal
        // even when the value does not exist.
        if (!(access_ & kQueryValue)) return std::unexpected(denied());
        auto& values = owner_.hives_[hive_][path_];
        auto it = values.find(std::string(name));
        if (it == values.end()) return std::unexpected(missing());
        return it->second;
    }
    RegistryResult<void> set(std::string_view name, const RegistryValue& value) override {
        if (!(access_ & kSetValue)) return std::unexpected(denied());
        // A planned set failure stays in place after it fires, and it is looked up on each call,
        // so it also hits keys that were opened before it was planned.
        auto failure = owner_.set_failures_[hive_].find(path_);
        if (failure != owner_.set_failures_[hive_].end()) return std::unexpected(failure->second);
        owner_.hives_[hive_][path_][std::string(name)] = value;
        return {};
    }
    RegistryResult<void> remove(std::string_view name) override {
        if (!(access_ & kSetValue)) return std::unexpected(denied());
        auto& values = owner_.hives_[hive_][path_];
        if (values.erase(std::string(name)) == 0) return std::unexpected(missing());
        return {};
    }

  private:
    FakeRegistry& owner_;
    std::size_t hive_;
    std::string path_;
    std::uint32_t access_;
};

RegistryResult<std::unique_ptr<RegistryKey>> FakeRegistry::open_key(RegistryHive hive,
                                                                    std::string_view path,
                                                                    std::uint32_t access,
                                                                    bool create) {
    std::size_t h = index(hive);
    std::string key(path);
    // Recorded before any check, so refused and failed attempts appear in the list too.
    opens_.push_back({hive, key, access, create});
    if (auto it = open_failures_[h].find(key); it != open_failures_[h].end()) {
        // The error is copied out before the erase destroys it. Erasing makes the failure fire
        // once, so a second try goes on to the normal checks.
        RegistryError error = it->second;
        open_failures_[h].erase(it);
        return std::unexpected(error);
    }
    // With refusal on, a mask of 0x0003 is denied because of its set bit, while 0x0001 passes.
    // This comes before the existence check, so asking to write to a missing key gives a refusal,
    // not "not found".
    if (refuse_writes_[h] && (access & (kSetValue | kCreateSubKey)))
        return std::unexpected(denied());
    if (!hives_[h].contains(key)) {
        if (!create) return std::unexpected(missing());
        // Indexing inserts an empty value map, which is what makes the key exist. Paths are plain
        // strings here: case counts, and creating a nested path does not create its parents.
        hives_[h][key];
    }
    return std::make_unique<FakeRegistryKey>(*this, h, key, access);
}

RegistryResult<std::unique_ptr<RegistryKey>> FakeRegistry::open(RegistryHive hive,
                                                                std::string_view path,
                                                                std::uint32_t access) {
    return open_key(hive, path, access, false);
}

RegistryResult<std::unique_ptr<RegistryKey>> FakeRegistry::create(RegistryHive hive,
                                                                  std::string_view path,
                                                                  std::uint32_t access) {
    return open_key(hive, path, access, true);
}

void FakeRegistry::fail_open(RegistryHive hive, std::string path, RegistryError error) {
    open_failures_[index(hive)][std::move(path)] = std::move(error);
}

void FakeRegistry::fail_set(RegistryHive hive, std::string path, RegistryError error) {
    set_failures_[index(hive)][std::move(path)] = std::move(error);
}

void FakeRegistry::put(RegistryHive hive, const std::string& path, const std::string& name,
                       RegistryValue value) {
    // Creates the key if needed and replaces an existing value, even in a hive that refuses
    // writes.
    hives_[index(hive)][path][name] = std::move(value);
}

bool FakeRegistry::has_key(RegistryHive hive, const std::string& path) const {
    return hives_[index(hive)].contains(path);
}

std::optional<RegistryValue> FakeRegistry::get(RegistryHive hive, const std::string& path,
                                               const std::string& name) const {
    const auto& keys = hives_[index(hive)];
    auto key = keys.find(path);
    if (key == keys.end()) return std::nullopt;
    auto value = key->second.find(name);
    if (value == key->second.end()) return std::nullopt;
    return value->second;
}

}  // namespace tamri
