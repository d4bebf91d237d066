/*
 * Holds the built-in updater settings to the values an update check depends on: one HTTPS
 * endpoint, a decodable public key and passive installation. validate() runs on those settings and
 * on hand-made lists with bad endpoints. The last test ties install modes, installer kinds and the
 * update target to exact strings, so a renamed mode or a changed version fails here.
 */
#include "config/updater_settings.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "update/installer_kind.h"
#include "update/update_target.h"

namespace tamri {
namespace {

TEST(UpdaterSettings, ThisBuildAsksOneHttpsEndpointWithAMinisignKey) {
    const UpdaterSettings& s = updater_settings();
    ASSERT_EQ(s.endpoints.size(), 1u);
    EXPECT_TRUE(s.endpoints[0].starts_with("https://")) << s.endpoints[0];
    EXPECT_TRUE(s.endpoints[0].ends_with("/releases/latest/download/latest.json"))
        << s.endpoints[0];
    EXPECT_EQ(s.endpoints[0].find("{{"), std::string::npos);
    EXPECT_TRUE(validate(s));

    // The key is base64 twice over: 152 characters decode to a text whose second line is base64
    // again. That line yields 42 bytes, in minisign's format the letters "Ed", an 8-byte key id
    // and the 32-byte Ed25519 key.
    ASSERT_EQ(s.pubkey.size(), 152u);
    auto file = base64_decode(s.pubkey);
    ASSERT_TRUE(file);
    std::string text(file->begin(), file->end());
    auto newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_TRUE(text.starts_with("untrusted comment: "));
    std::string key_line = text.substr(newline + 1);
    if (key_line.ends_with('\n')) key_line.pop_back();
    auto key = base64_decode(key_line);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->size(), 42u);
    EXPECT_EQ((*key)[0], 'E');
    EXPECT_EQ((*key)[1], 'd');

    EXPECT_EQ(s.windows.install_mode, InstallMode::passive);
    EXPECT_TRUE(s.windows.installer_args.empty());
}

TEST(UpdaterSettings, ValidationRefusesAnythingButAbsoluteHttpsEndpoints) {
    for (const char* endpoint : {"http://releases.example/latest.json", "ftp://releases.example/x",
                                 "file:///tmp/latest.json", "latest.json", "https://"}) {
        UpdaterSettings s;
        // The bad endpoint stands second, behind a good one, so a check of the first entry alone
        // would let it through.
        s.endpoints = {"https://ok.example/latest.json", endpoint};
        EXPECT_FALSE(validate(s)) << endpoint;
    }
    UpdaterSettings s;
    s.endpoints = {"http://releases.example/latest.json"};
    EXPECT_EQ(validate(s).error().text,
              "The updater endpoint must use https: http://releases.example/latest.json");
    // The scheme matches in either case, and {{...}} placeholders may stand in the path and query.
    s.endpoints = {"HTTPS://Releases.Example/{{target}}/latest.json?v={{current_version}}"};
    EXPECT_TRUE(validate(s));
}

TEST(UpdaterSettings, InstallModesAndInstallerKindsHaveTheirFixedNames) {
    for (InstallMode m : {InstallMode::basic_ui, InstallMode::quiet, InstallMode::passive}) {
        EXPECT_EQ(parse_install_mode(install_mode_name(m)), m);
    }
    EXPECT_EQ(install_mode_name(InstallMode::basic_ui), "basicUi");
    // Names are matched with their letter case, so "Passive" gives no mode although "passive"
    // does.
    EXPECT_FALSE(parse_install_mode("Passive"));
    EXPECT_EQ(installer_kind_name(InstallerKind::nsis), "nsis");
    EXPECT_EQ(installer_kind_name(InstallerKind::msi), "msi");
    EXPECT_EQ(installer_kind_name(std::nullopt), "unknown");
    EXPECT_FALSE(parse_installer_kind("NSIS"));

    UpdateTarget t = this_build_update_target();
    EXPECT_EQ(t.current_version, "0.1.0");
#ifdef _WIN32
    EXPECT_EQ(t.target, "windows");
    EXPECT_EQ(t.arch, "x86_64");
    EXPECT_EQ(t.installer_kind, InstallerKind::nsis);  // the Windows build's default
#else
    EXPECT_EQ(t.target, "linux");
    EXPECT_TRUE(t.arch == "x86_64" || t.arch == "aarch64") << t.arch;
    EXPECT_FALSE(t.installer_kind);
#endif
}

}  // namespace
}  // namespace tamri
