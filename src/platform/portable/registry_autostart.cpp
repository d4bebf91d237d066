/*
 * Registers the program for start at sign-in and reads that registration back. Enabling writes the
 * Run command, then clears a disablement in the same hive. Disabling removes only the Run value,
 * and the query wants that value in one hive and a disablement in neither. The private helpers
 * each work on one hive and keep the kind of an error, by which the public methods choose whether
 * to go on to the user hive.
 */
#include "platform/portable/registry_autostart.h"

#include <algorithm>
#include <utility>

#include "base/utf16.h"

namespace tamri {
namespace {

using Kind = RegistryError::Kind;

// REG_SZ data: UTF-16LE with its terminating NUL, as the system reads it.
std::vector<std::uint8_t> registry_string(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    units += u'\0';
    std::vector<std::uint8_t> data;
    data.reserve(units.size() * 2);
    for (char16_t u : units) {
        data.push_back(static_cast<std::uint8_t>(u & 0xFF));
        // High byte second: "A" becomes 41 00 00 00, where the last two bytes are the terminator.
        data.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return data;
}

// Drops the error's kind, so it may be applied only after the decisions that depend on
// access_denied or not_found.
Result<void> as_result(const RegistryResult<void>& r) {
    if (r) return {};
    return fail(r.error().text);
}

}  // namespace

std::string autostart_command_line(const AutostartRegistration& registration) {
    std::string line = "\"" + registration.executable_path + "\"";
    for (const std::string& arg : registration.arguments) line += " " + arg;
    return line;
}

bool startup_approved(const std::vector<std::uint8_t>& value) {
    // The size test also keeps end() - 8 inside the vector. In a 12-byte value the first four
    // bytes play no part: only a non-zero byte at index 4 to 11 means disabled.
    if (value.size() < 8) return true;
    return std::all_of(value.end() - 8, value.end(), [](std::uint8_t b) { return b == 0; });
}

RegistryAutostart::RegistryAutostart(Registry& registry, AutostartRegistration registration)
    : registry_(registry), registration_(std::move(registration)) {}

RegistryResult<void> RegistryAutostart::write_entries(RegistryHive hive) {
    {
        auto run = registry_.create(hive, kRunKey, kKeyReadWrite);
        if (!run) return std::unexpected(run.error());
        RegistryValue command{RegistryType::string,
                              registry_string(autostart_command_line(registration_))};
        // An error here returns before StartupApproved is touched.
        if (auto r = (*run)->set(registration_.entry_name, command); !r) return r;
    }
    auto approved = registry_.open(hive, kStartupApprovedKey, kKeyWrite);
    if (!approved) {
        // Nothing has disabled the entry in this hive, so nothing to clear.
        if (approved.error().kind == Kind::not_found) return {};
        return std::unexpected(approved.error());
    }
    // Set without reading the old value: whatever stood under this name is replaced by the
    // approved bytes.
    RegistryValue bytes{RegistryType::binary, {kApprovedBytes.begin(), kApprovedBytes.end()}};
    return (*approved)->set(registration_.entry_name, bytes);
}

Result<void> RegistryAutostart::enable() {
    auto machine = write_entries(RegistryHive::machine);
    if (machine) return {};
    // An ordinary user may not write the machine hive: register for this
    // user only. Any other failure is real and reported as it is.
    if (machine.error().kind == Kind::access_denied)
        return as_result(write_entries(RegistryHive::user));
    return as_result(machine);
}

// A missing key or a missing value counts as removed, so disabling twice succeeds.
RegistryResult<void> RegistryAutostart::delete_run_value(RegistryHive hive) {
    auto run = registry_.open(hive, kRunKey, kKeyWrite);
    if (!run) {
        if (run.error().kind == Kind::not_found) return {};
        return std::unexpected(run.error());
    }
    auto removed = (*run)->remove(registration_.entry_name);
    if (!removed && removed.error().kind == Kind::not_found) return {};
    return removed;
}

Result<void> RegistryAutostart::disable() {
    // A machine-wide entry that this user may not delete stays; the user's
    // own entry goes all the same.
    auto machine = delete_run_value(RegistryHive::machine);
    // An absent machine entry is a success too, so the user hive is still cleared then. Any other
    // error returns with the user's entry untouched.
    if (machine || machine.error().kind == Kind::access_denied)
        return as_result(delete_run_value(RegistryHive::user));
    return as_result(machine);
}

RegistryResult<bool> RegistryAutostart::run_value_present(RegistryHive hive) {
    auto run = registry_.open(hive, kRunKey, kKeyRead);
    if (!run) {
        if (run.error().kind == Kind::not_found) return false;
        return std::unexpected(run.error());
    }
    // Presence alone counts: a moved program still shows as registered.
    auto value = (*run)->read(registration_.entry_name);
    if (!value) {
        if (value.error().kind == Kind::not_found) return false;
        return std::unexpected(value.error());
    }
    return true;
}

// No key or no value means that nothing has disabled the entry, so absence gives true here, where
// run_value_present gives false.
RegistryResult<bool> RegistryAutostart::approved_in(RegistryHive hive) {
    auto key = registry_.open(hive, kStartupApprovedKey, kKeyRead);
    if (!key) {
        if (key.error().kind == Kind::not_found) return true;
        return std::unexpected(key.error());
    }
    auto value = (*key)->read(registration_.entry_name);
    if (!value) {
        if (value.error().kind == Kind::not_found) return true;
        return std::unexpected(value.error());
    }
    return startup_approved(value->data);
}

Result<bool> RegistryAutostart::is_enabled() {
    auto present = run_value_present(RegistryHive::machine);
    // The user hive is asked only after a clear "no" from the machine hive. A read error there,
    // access_denied included, is reported instead.
    if (present && !*present) present = run_value_present(RegistryHive::user);
    if (!present) return fail(present.error().text);
    if (!*present) return false;
    // Either hive's list of startup programs can disable the entry.
    for (RegistryHive hive : {RegistryHive::machine, RegistryHive::user}) {
        auto approved = approved_in(hive);
        if (!approved) return fail(approved.error().text);
        if (!*approved) return false;
    }
    return true;
}

}  // namespace tamri
