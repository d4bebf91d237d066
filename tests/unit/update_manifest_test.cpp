/*
 * Feeds manifest texts through the strict JSON parse and the manifest reader, and checks the exact
 * error or the fields that come out. The local read() joins the two steps, so an expected error
 * may come from either. Later tests take a manifest further and choose a package from it with the
 * platform keys of a target, which are tried in order. The last test compares versions alone,
 * without a manifest.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "update/update_target.h"
#include "update/version_decision.h"

namespace tamri {
namespace {

// Passes a parse error on unchanged, so callers see one kind of failure for both steps.
Result<UpdateManifest> read(const std::string& text) {
    auto json = parse_json_strict(text);
    if (!json) return std::unexpected(json.error());
    return read_manifest(*json);
}

// A single member, to be pasted into a JSON object. It is a plain pointer, so it has to become a
// std::string before "+" can join it to a literal.
constexpr const char* kSig = R"("signature":"sig")";

// The texts are compared in full, so rewording a message in the reader or the parser needs a
// change here too.
TEST(UpdateManifest, RefusesBadManifestsWithTheirExactTexts) {
    struct Case {
        std::string json;
        std::string error;
    };
    // A valid package without a trailing comma, so it goes last in the object. As it is correct,
    // the error must come from the fields put before it.
    const std::string dyn = std::string(R"("url":"https://h.example/p.exe",)") + kSig;
    // "name" counts as the same field as "version", so having both is a duplicate even with equal
    // values, and the error says "version" in each case. Null is treated by field: a null url
    // counts as not set, while a null version has the wrong type. The date 2024-02-30 has the
    // right form but is refused because that February has 29 days. Entries under "platforms" need
    // both url and signature, whatever their key.
    const Case cases[] = {
        {R"({"version":"1.0.0","name":"1.0.0",)" + dyn + "}", "duplicate field `version`"},
        {R"({"name":"1.0.0","name":"1.0.1",)" + dyn + "}", "duplicate field `version`"},
        {R"({"version":"1.0.0","version":"1.0.1",)" + dyn + "}", "duplicate field `version`"},
        {R"({"version":"1.0.0","notes":"a","notes":"b",)" + dyn + "}", "duplicate field `notes`"},
        {R"({"version":"1.0.0","url":"https://a.example/","url":"https://b.example/",)" +
             std::string(kSig) + "}",
         "duplicate field `url`"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a.example/",)"
         R"("url":"https://b.example/","signature":"s"}}})",
         "duplicate field `url`"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a.example/","signature":"s"},)"
         R"("linux-x86_64":{"url":"https://b.example/","signature":"s"}}})",
         "duplicate field `linux-x86_64`"},
        {"{" + dyn + "}", "missing field `version`"},
        {R"({"version":"0.2",)" + dyn + "}",
         "unexpected end of input after minor version number, expected '.'"},
        {R"({"version":"",)" + dyn + "}", "empty string, expected a semver version"},
        {R"({"version":200,)" + dyn + "}",
         "invalid type for `version`: a number, expected a string"},
        {R"({"version":null,)" + dyn + "}", "invalid type for `version`: null, expected a string"},
        {R"({"version":"1.0.0","notes":["a"],)" + dyn + "}",
         "invalid type for `notes`: an array, expected a string"},
        {R"({"version":"1.0.0","pub_date":"2024-02-30T00:00:00Z",)" + dyn + "}",
         "invalid value for `pub_date`: day out of range"},
        {R"({"version":"1.0.0","pub_date":1700000000,)" + dyn + "}",
         "invalid value for `pub_date`: expected a string, found a number"},
        {R"({"version":"1.0.0",)" + std::string(kSig) + "}",
         "the `url` field was not set on the updater response"},
        {R"({"version":"1.0.0","url":null,)" + std::string(kSig) + "}",
         "the `url` field was not set on the updater response"},
        {R"({"version":"1.0.0","url":"https://h.example/p.exe"})",
         "the `signature` field was not set on the updater response"},
        {R"({"version":"1.0.0","url":"https://h.example/p.exe","signature":7})",
         "invalid type for `signature`: a number, expected a string"},
        {R"({"version":"1.0.0","platforms":[]})",
         "invalid type for `platforms`: an array, expected an object"},
        {R"({"version":"1.0.0","platforms":{"x":"https://a.example/"}})",
         "invalid type for platform `x`: a string, expected an object"},
        {R"({"version":"1.0.0","platforms":{"x":{"url":"https://a.example/"}}})",
         "missing field `signature`"},
        {R"({"version":"1.0.0","platforms":{"x":{"signature":"s"}}})", "missing field `url`"},
        {"[]", "invalid type for the release manifest: an array, expected an object"},
        {R"("1.0.0")", "invalid type for the release manifest: a string, expected an object"},
    };
    for (const Case& c : cases) {
        auto r = read(c.json);
        // Stops here on an unexpected success, since there would be no error to read below.
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().text, c.error) << c.json;
    }
}

TEST(UpdateManifest, RefusesAPackageAddressThatIsNotAnAbsoluteUrl) {
    // One relative address at the top level and one inside a platform entry, as both places must
    // refuse it. Only the start of the message is compared.
    for (const char* json :
         {R"({"version":"1.0.0","url":"p.exe","signature":"s"})",
          R"({"version":"1.0.0","platforms":{"a":{"url":"/p","signature":"s"}}})"}) {
        auto r = read(json);
        ASSERT_FALSE(r) << json;
        EXPECT_TRUE(r.error().text.starts_with("invalid URL")) << r.error().text;
    }
}

TEST(UpdateManifest, ReadsBothFormsAndIgnoresWhatIsNotListed) {
    // Reads the version from "name" and strips both leading letters, so "vv0.2.0+7" becomes
    // 0.2.0+7 with its build part kept. Null notes count as absent. The repeated "a" inside
    // "extra" is no error, because that member is not one the reader uses.
    auto dynamic =
        read(R"({"name":"vv0.2.0+7","notes":null,"pub_date":"2024-05-01T10:00:00Z",)"
             R"("url":"https://h.example/p.exe","signature":"sig","extra":{"a":1,"a":2}})");
    ASSERT_TRUE(dynamic) << dynamic.error().text;
    EXPECT_EQ(dynamic->version.to_string(), "0.2.0+7");
    EXPECT_FALSE(dynamic->notes);
    ASSERT_TRUE(dynamic->pub_date);
    EXPECT_EQ(dynamic->pub_date->text, "2024-05-01T10:00:00Z");
    // Absent platforms mark the form with a single package at the top level.
    EXPECT_FALSE(dynamic->platforms);
    EXPECT_EQ(dynamic->url, "https://h.example/p.exe");
    EXPECT_EQ(dynamic->signature, "sig");

    // With `platforms`, top-level `url` and `signature` do not count, whatever they hold.
    auto stat = read(
        R"({"version":"1.0.0","notes":"n","url":5,)"
        R"("platforms":{"linux-x86_64":{"url":"https://h.example/l","signature":"s","x":1}}})");
    ASSERT_TRUE(stat) << stat.error().text;
    EXPECT_EQ(stat->notes, "n");
    ASSERT_TRUE(stat->platforms);
    EXPECT_EQ(stat->platforms->at("linux-x86_64").url, "https://h.example/l");
}

TEST(UpdateManifest, ChoosesTheFirstPlatformKeyItHoldsExactly) {
    UpdateTarget windows{"0.1.0", "windows", "x86_64", InstallerKind::nsis};
    UpdateTarget on_linux{"0.1.0", "linux", "aarch64", std::nullopt};
    // The key with the installer kind comes first, so a package made for that installer is
    // preferred to the general one.
    EXPECT_EQ(platform_keys(windows),
              (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
    EXPECT_EQ(platform_keys(on_linux), (std::vector<std::string>{"linux-aarch64"}));

    // Uses the key as the signature too, so the signature of the chosen entry tells which one was
    // picked.
    auto entry = [](const char* key, const char* url) {
        return std::string("\"") + key + R"(":{"url":")" + url + R"(","signature":")" + key + "\"}";
    };
    struct Case {
        std::string platforms;
        std::string chosen;  // signature of the chosen entry, or the error
    };
    // In the second case the general entry stands first in the manifest, yet the nsis entry wins:
    // the order of the target's keys decides. In the third, a capital W and another installer kind
    // are both no match, as keys are compared exactly.
    const Case cases[] = {
        {entry("windows-x86_64", "https://a.example/"), "windows-x86_64"},
        {entry("windows-x86_64", "https://a.example/") + "," +
             entry("windows-x86_64-nsis", "https://b.example/"),
         "windows-x86_64-nsis"},
        {entry("Windows-x86_64", "https://a.example/") + "," +
             entry("windows-x86_64-msi", "https://b.example/"),
         "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
         "found in "
         "the response `platforms` object"},
    };
    for (const Case& c : cases) {
        auto m = read(R"({"version":"1.0.0","platforms":{)" + c.platforms + "}}");
        ASSERT_TRUE(m) << m.error().text;
        auto chosen = choose_platform_entry(*m, platform_keys(windows));
        // Success and failure are reduced to one string, so a single comparison covers both.
        EXPECT_EQ(chosen ? chosen->signature : chosen.error().text, c.chosen) << c.platforms;
    }
    // The dynamic form is taken whatever the keys are.
    auto dynamic = read(R"({"version":"1.0.0","url":"https://h.example/d","signature":"d"})");
    ASSERT_TRUE(dynamic);
    // The Linux keys match nothing in this manifest, which has no platforms to search.
    EXPECT_EQ(choose_platform_entry(*dynamic, platform_keys(on_linux))->url, "https://h.example/d");
}

TEST(UpdateManifest, NewerMeansStrictlyAboveWithBuildMetadataDecidingTies) {
    struct Case {
        const char* release;
        const char* current;
        bool newer;
    };
    // Numbers are compared as numbers: rc.10 is above rc.9, and build 2 is below build 10, though
    // as text "2" would sort after "10". A build part ranks above none, so 0.1.0+1 is newer than
    // 0.1.0 but not the other way round. A pre-release is below its own release, yet 0.2.0-beta.1
    // is still above 0.1.0.
    const Case cases[] = {
        {"0.2.0", "0.1.0", true},
        {"0.1.0+1", "0.1.0", true},
        {"0.1.0", "0.1.0", false},
        {"0.1.0-beta.1", "0.1.0", false},
        {"0.2.0-beta.1", "0.1.0", true},
        {"0.0.9", "0.1.0", false},
        {"0.1.0", "0.1.0+1", false},
        {"0.1.0+2", "0.1.0+10", false},
        {"1.0.0-rc.10", "1.0.0-rc.9", true},
        {"10.0.0", "9.99.99", true},
    };
    for (const Case& c : cases) {
        // Both versions are dereferenced without a check, so the table may hold only valid ones.
        EXPECT_EQ(is_newer_release(*parse_semver(c.release), *parse_semver(c.current)), c.newer)
            << c.release << " vs " << c.current;
    }
}

}  // namespace
}  // namespace tamri
