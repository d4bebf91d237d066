/*
 * Checks how the program registers itself to start at login, using a fake registry whose refusals
 * and failures a test can set. Enabling writes the command line under the Run key, in the machine
 * hive or, when access is refused there, in the user hive, and then marks the entry approved if
 * that hive has an approval key. Autostart counts as on when either hive has the Run value and
 * neither has an approval value that disables it. Disabling removes the Run value from both hives
 * and leaves approvals alone. Stored bytes are compared exactly, because Windows reads them too.
 */
#include "platform/portable/registry_autostart.h"

#include <gtest/gtest.h>

#include "fakes/fake_registry.h"

namespace tamri {
namespace {

using Hive = RegistryHive;
using Kind = RegistryError::Kind;

const std::string kRun(kRunKey);
const std::string kApproved(kStartupApprovedKey);
const std::string kName = "Lumeno AI";

AutostartRegistration registration(std::string path = "C:\\Program Files\\Lumeno AI\\lumeno.exe") {
    return {kName, std::move(path), {"--minimized"}};
}

// Registry strings are UTF-16 with the low byte first, and the stored data includes the
// terminator: u"x" becomes 78 00 00 00.
std::vector<std::uint8_t> utf16le_with_nul(std::u16string_view text) {
    std::vector<std::uint8_t> out;
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.insert(out.end(), {0, 0});
    return out;
}

RegistryValue sz(std::u16string_view text) {
    return {RegistryType::string, utf16le_with_nul(text)};
}
RegistryValue bin(std::vector<std::uint8_t> bytes) {
    return {RegistryType::binary, bytes};
}

// Twelve bytes: a head of four, then eight that are not zero. Those last eight are what makes the
// entry count as disabled.
const std::vector<std::uint8_t> kDisabled{3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 1};

TEST(RegistryAutostart, CommandLineQuotesThePathAndAppendsArguments) {
    EXPECT_EQ(autostart_command_line(registration()),
              "\"C:\\Program Files\\Lumeno AI\\lumeno.exe\" --minimized");
    // The path is quoted even when it holds no space; arguments are appended as they are, each
    // after one space.
    EXPECT_EQ(autostart_command_line({kName, "C:\\a.exe", {}}), "\"C:\\a.exe\"");
    EXPECT_EQ(autostart_command_line({kName, "C:\\a.exe", {"-x", "y"}}), "\"C:\\a.exe\" -x y");
}

TEST(RegistryAutostart, ApprovalVerdictLooksAtTheLastEightBytesOnly) {
    struct Case {
        std::vector<std::uint8_t> value;
        bool approved;
    };
    // A value disables only if it has at least eight bytes and one of the last eight is not zero.
    // In an eight-byte value the first byte belongs to that tail, so a 1 there disables; in a
    // twelve-byte value the first four bytes do not matter.
    const Case cases[] = {
        {{}, true},
        {{1, 2, 3, 4, 5, 6, 7}, true},  // too short to judge
        {{0, 0, 0, 0, 0, 0, 0, 0}, true},
        {{0, 0, 0, 0, 0, 0, 0, 1}, false},
        {{1, 0, 0, 0, 0, 0, 0, 0}, false},
        {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},  // non-zero head, zero tail
        {{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, false},
        {{3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, false},
        {kDisabled, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(startup_approved(c.value), c.approved) << ::testing::PrintToString(c.value);
    }
}

TEST(RegistryAutostart, OrdinaryUserRegistersInTheUserHiveOnly) {
    FakeRegistry reg;
    // Refused writes to the machine hive are what makes this an ordinary user: enable tries that
    // hive first and learns from the refusal.
    reg.refuse_writes(Hive::machine);
    RegistryAutostart autostart(reg, registration());

    ASSERT_TRUE(autostart.enable());

    auto value = reg.get(Hive::user, kRun, kName);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, RegistryType::string);
    EXPECT_EQ(value->data,
              utf16le_with_nul(u"\"C:\\Program Files\\Lumeno AI\\lumeno.exe\" --minimized"));
    // The refused attempt must leave nothing behind in the machine hive.
    EXPECT_TRUE(reg.hive(Hive::machine).empty());
    // No list of startup programs yet: enable creates none.
    EXPECT_FALSE(reg.has_key(Hive::user, kApproved));
    // Compared with true, not merely tested: a bare test of the result tells only whether the
    // question could be answered.
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST(RegistryAutostart, AdministratorRegistersInTheMachineHive) {
    FakeRegistry reg;
    // The approval key has to exist beforehand, since enable opens it without creating it and
    // writes the approval only where it is found.
    reg.put_key(Hive::machine, kApproved);
    RegistryAutostart autostart(reg, registration());

    ASSERT_TRUE(autostart.enable());

    EXPECT_TRUE(reg.get(Hive::machine, kRun, kName));
    auto approval = reg.get(Hive::machine, kApproved, kName);
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->type, RegistryType::binary);
    EXPECT_EQ(approval->data,
              std::vector<std::uint8_t>(kApprovedBytes.begin(), kApprovedBytes.end()));
    // Once the machine hive has taken the entry, the user hive is left untouched.
    EXPECT_TRUE(reg.hive(Hive::user).empty());
}

TEST(RegistryAutostart, UsesTheFixedAccessRights) {
    FakeRegistry reg;
    reg.refuse_writes(Hive::machine);
    reg.put_key(Hive::user, kApproved);
    RegistryAutostart autostart(reg, registration());
    ASSERT_TRUE(autostart.enable());
    ASSERT_TRUE(autostart.is_enabled());
    ASSERT_TRUE(autostart.disable());

    std::vector<std::tuple<Hive, std::string, std::uint32_t, bool>> opens;
    for (const auto& o : reg.opens()) opens.emplace_back(o.hive, o.path, o.access, o.create);
    // The order counts as well as the rights. Only enable opens with create set, and only for the
    // Run key, so asking or disabling cannot bring a key into being. The refused first open is
    // recorded too, and no approval key of the machine hive is opened after it.
    const std::vector<std::tuple<Hive, std::string, std::uint32_t, bool>> expected{
        // enable: refused in the machine hive, then both keys of the user hive
        {Hive::machine, kRun, 0x2001F, true},
        {Hive::user, kRun, 0x2001F, true},
        {Hive::user, kApproved, 0x20006, false},
        // is_enabled
        {Hive::machine, kRun, 0x20019, false},
        {Hive::user, kRun, 0x20019, false},
        {Hive::machine, kApproved, 0x20019, false},
        {Hive::user, kApproved, 0x20019, false},
        // disable
        {Hive::machine, kRun, 0x20006, false},
        {Hive::user, kRun, 0x20006, false},
    };
    EXPECT_EQ(opens, expected);
}

TEST(RegistryAutostart, EnablingClearsADisablementFromTheSystemList) {
    FakeRegistry reg;
    reg.refuse_writes(Hive::machine);
    // An entry with an older path that the user has since switched off: enable has to replace both
    // the command line and the verdict.
    reg.put(Hive::user, kRun, kName, sz(u"\"C:\\old\\lumeno.exe\" --minimized"));
    reg.put(Hive::user, kApproved, kName, bin(kDisabled));
    RegistryAutostart autostart(reg, registration());

    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable());
    // Without this overwrite the new Run value would be in place and autostart would still count
    // as off.
    EXPECT_EQ(reg.get(Hive::user, kApproved, kName)->data,
              std::vector<std::uint8_t>(kApprovedBytes.begin(), kApprovedBytes.end()));
    EXPECT_EQ(reg.get(Hive::user, kRun, kName)->data,
              utf16le_with_nul(u"\"C:\\Program Files\\Lumeno AI\\lumeno.exe\" --minimized"));
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST(RegistryAutostart, IsEnabledNeedsARunValueApprovedInBothHives) {
    struct Case {
        const char* name;
        bool run_machine, run_user;
        std::optional<std::vector<std::uint8_t>> approved_machine, approved_user;
        bool enabled;
    };
    const std::vector<std::uint8_t> ok(kApprovedBytes.begin(), kApprovedBytes.end());
    // The approval of one hive also governs a Run value in the other: a disabled entry on either
    // side switches autostart off. A missing entry or one of two bytes does not.
    const Case cases[] = {
        {"nothing", false, false, std::nullopt, std::nullopt, false},
        {"user only, no approval entries", false, true, std::nullopt, std::nullopt, true},
        {"machine only", true, false, std::nullopt, std::nullopt, true},
        {"both hives, both approved", true, true, ok, ok, true},
        {"machine run, disabled for the user", true, false, std::nullopt, kDisabled, false},
        {"user run, disabled machine-wide", false, true, kDisabled, ok, false},
        {"disabled entry without a run value", false, false, kDisabled, kDisabled, false},
        {"short approval value", false, true, std::nullopt, std::vector<std::uint8_t>{1, 1}, true},
    };
    for (const Case& c : cases) {
        FakeRegistry reg;
        // Both Run keys exist in every row, so a row without a Run value tests a missing value and
        // not a missing key.
        reg.put_key(Hive::machine, kRun);
        reg.put_key(Hive::user, kRun);
        if (c.run_machine) reg.put(Hive::machine, kRun, kName, sz(u"\"C:\\x.exe\" --minimized"));
        if (c.run_user) reg.put(Hive::user, kRun, kName, sz(u"\"C:\\x.exe\" --minimized"));
        if (c.approved_machine) reg.put(Hive::machine, kApproved, kName, bin(*c.approved_machine));
        if (c.approved_user) reg.put(Hive::user, kApproved, kName, bin(*c.approved_user));
        RegistryAutostart autostart(reg, registration());
        EXPECT_EQ(autostart.is_enabled(), c.enabled) << c.name;
    }
}

TEST(RegistryAutostart, ApprovalKeyWithoutOurValueCountsAsApproved) {
    FakeRegistry reg;
    // The content of the Run value plays no part in the answer; that it exists under our name is
    // enough.
    reg.put(Hive::user, kRun, kName, sz(u"x"));
    // Entries are matched by value name, so another program's disablement in the same key has no
    // effect on ours.
    reg.put(Hive::user, kApproved, "Another program", bin(kDisabled));
    RegistryAutostart autostart(reg, registration());
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST(RegistryAutostart, OrdinaryUserCannotRemoveAMachineWideRegistration) {
    FakeRegistry reg;
    reg.refuse_writes(Hive::machine);
    reg.put(Hive::machine, kRun, kName, sz(u"\"C:\\x.exe\" --minimized"));
    reg.put(Hive::user, kRun, kName, sz(u"\"C:\\x.exe\" --minimized"));
    reg.put(Hive::user, kApproved, kName, bin({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    RegistryAutostart autostart(reg, registration());

    // A refusal in the machine hive does not make disable fail. The user's value goes and success
    // is reported, although the machine's entry still starts the program, as the last check shows.
    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(reg.get(Hive::user, kRun, kName));
    EXPECT_TRUE(reg.get(Hive::machine, kRun, kName));
    // The approval entry is the system list's business and stays.
    EXPECT_TRUE(reg.get(Hive::user, kApproved, kName));
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST(RegistryAutostart, DisableRemovesFromBothHivesAndTreatsMissingAsDone) {
    FakeRegistry reg;
    // Writes are allowed in both hives here, so one call has to clear both and still spare the
    // other program's value.
    reg.put(Hive::machine, kRun, kName, sz(u"x"));
    reg.put(Hive::user, kRun, kName, sz(u"x"));
    reg.put(Hive::user, kRun, "Another program", sz(u"y"));
    RegistryAutostart autostart(reg, registration());
    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(reg.get(Hive::machine, kRun, kName));
    EXPECT_FALSE(reg.get(Hive::user, kRun, kName));
    EXPECT_TRUE(reg.get(Hive::user, kRun, "Another program"));
    EXPECT_EQ(autostart.is_enabled(), false);

    // No machine Run key at all: the user's value still goes.
    FakeRegistry user_only;
    user_only.put(Hive::user, kRun, kName, sz(u"x"));
    RegistryAutostart user_autostart(user_only, registration());
    ASSERT_TRUE(user_autostart.disable());
    EXPECT_FALSE(user_only.get(Hive::user, kRun, kName));
    // The missing key is opened without create, so it is still missing afterwards.
    EXPECT_FALSE(user_only.has_key(Hive::machine, kRun));

    // Nothing registered and no keys at all: success, and nothing created.
    FakeRegistry empty;
    RegistryAutostart nothing(empty, registration());
    EXPECT_TRUE(nothing.disable());
    EXPECT_TRUE(empty.hive(Hive::machine).empty());
    EXPECT_TRUE(empty.hive(Hive::user).empty());
}

TEST(RegistryAutostart, MovedProgramStaysOnAndEnableWritesTheNewPath) {
    FakeRegistry reg;
    reg.refuse_writes(Hive::machine);
    RegistryAutostart old_place(reg, registration("C:\\old\\lumeno.exe"));
    ASSERT_TRUE(old_place.enable());
    RegistryAutostart new_place(reg, registration("D:\\new\\lumeno.exe"));
    // is_enabled looks the value up by name and does not compare paths, so the entry written from
    // the old folder still counts. Only the next enable brings the path up to date.
    EXPECT_EQ(new_place.is_enabled(), true);
    ASSERT_TRUE(new_place.enable());
    EXPECT_EQ(reg.get(Hive::user, kRun, kName)->data,
              utf16le_with_nul(u"\"D:\\new\\lumeno.exe\" --minimized"));
}

TEST(RegistryAutostart, NonAsciiPathIsStoredAsUtf16) {
    FakeRegistry reg;
    // The path comes in as UTF-8. The four bytes F0 9F 98 80 are U+1F600, which lies beyond 16
    // bits and is stored as the pair D83D DE00, so a conversion unit by unit would not do.
    RegistryAutostart autostart(reg, registration("C:\\Users\\Zoë\\\xF0\x9F\x98\x80\\a.exe"));
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(reg.get(Hive::machine, kRun, kName)->data,
              utf16le_with_nul(u"\"C:\\Users\\Zo\u00EB\\\U0001F600\\a.exe\" --minimized"));
}

TEST(RegistryAutostart, FailuresOtherThanRefusalAreReportedWithoutTryingTheUserHive) {
    // Only access_denied lets enable and disable go on to the user hive. An error of another kind
    // stops the call, and its text reaches the caller unchanged.
    const RegistryError broken{Kind::other, "The configuration registry database is corrupt."};
    {
        FakeRegistry reg;
        reg.fail_open(Hive::machine, kRun, broken);
        RegistryAutostart autostart(reg, registration());
        auto r = autostart.enable();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, broken.text);
        EXPECT_TRUE(reg.hive(Hive::user).empty());
    }
    {
        FakeRegistry reg;
        reg.put(Hive::user, kRun, kName, sz(u"x"));
        reg.fail_open(Hive::machine, kRun, broken);
        RegistryAutostart autostart(reg, registration());
        auto r = autostart.disable();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, broken.text);
        // The failure at the machine hive comes first, so the user's value has not been touched
        // when disable gives up.
        EXPECT_TRUE(reg.get(Hive::user, kRun, kName));
    }
    {
        FakeRegistry reg;
        reg.fail_open(Hive::machine, kRun, broken);
        RegistryAutostart autostart(reg, registration());
        auto r = autostart.is_enabled();
        // A registry that cannot be read gives an error and not "off", so the caller can tell the
        // two apart.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, broken.text);
    }
    {
        // Reading the approval entry fails.
        FakeRegistry reg;
        // A Run value is present, so the answer depends on the approval entry that cannot be read.
        reg.put(Hive::user, kRun, kName, sz(u"x"));
        reg.fail_open(Hive::user, kApproved, broken);
        RegistryAutostart autostart(reg, registration());
        auto r = autostart.is_enabled();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, broken.text);
    }
}

TEST(RegistryAutostart, FailedApprovalStepKeepsTheRunValueAndReportsTheError) {
    FakeRegistry reg;
    reg.refuse_writes(Hive::machine);
    reg.put(Hive::user, kApproved, kName, bin(kDisabled));
    // The Run value is written before the approval, so this failure strikes when half of the work
    // is done.
    reg.fail_set(Hive::user, kApproved, {Kind::other, "The device is not ready."});
    RegistryAutostart autostart(reg, registration());

    auto r = autostart.enable();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "The device is not ready.");
    // The Run value is not taken back after the failure. The old disabling entry is still there as
    // well, which is why autostart goes on counting as off.
    EXPECT_TRUE(reg.get(Hive::user, kRun, kName));
    EXPECT_EQ(autostart.is_enabled(), false);
}

TEST(RegistryAutostart, RefusalAtTheMachineApprovalStepFallsBackToTheUserHive) {
    // The Run value was writable but the machine's approval key was not:
    // the whole machine write counts as refused.
    FakeRegistry reg;
    // The key has to exist for this case: a missing approval key is simply passed over, while one
    // that refuses access sends enable to the user hive.
    reg.put_key(Hive::machine, kApproved);
    reg.fail_open(Hive::machine, kApproved, {Kind::access_denied, "Access is denied."});
    RegistryAutostart autostart(reg, registration());
    ASSERT_TRUE(autostart.enable());
    // What was written before the refusal stays, so both hives now hold a Run value.
    EXPECT_TRUE(reg.get(Hive::machine, kRun, kName));
    EXPECT_TRUE(reg.get(Hive::user, kRun, kName));
}

}  // namespace
}  // namespace tamri
