#include "update/install.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "fakes/fake_http.h"
#include "fakes/fake_launcher.h"
#include "fakes/minisign_tool.h"
#include "fakes/scratch_folder.h"
#include "fakes/zip_builder.h"

namespace tamri {
namespace {

using testing::bytes_of;
using testing::SignatureForm;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUrl = "https://releases.example/download/Lumeno-AI-0.2.0-setup.exe";

class Install : public ::testing::Test {
  protected:
    // The key files go in the scratch folder itself and the updates in its tmp subfolder, so
    // update_folders() sees nothing but what install() made.
    void SetUp() override {
        key_ = testing::make_minisign_key(folder_.path(), "release");
        std::filesystem::create_directory(folder_ / "tmp");
        settings_.pubkey = key_.public_key;
        settings_.windows.install_mode = InstallMode::passive;
    }

    // Serves `package`, signed with `comment` in `form`, and returns the offer.
    UpdateOffer offer_for(const Bytes& package, std::string_view comment = "version:0.2.0",
                          SignatureForm form = SignatureForm::prehashed) {
        // Signing works on a file, so the package is written out first, beside tmp and not in it.
        testing::write_file(folder_ / "package", package);
        UpdateOffer offer;
        offer.version = "0.2.0";
        offer.current_version = "0.1.0";
        offer.download_url = kUrl;
        offer.signature = testing::minisign_sign(key_, folder_ / "package", comment, form);
        // This replaces any earlier answer for kUrl. A case that needs another response has to set
        // it after calling offer_for().
        http_.answers[kUrl] = FakeHttp::response(200, std::string(package.begin(), package.end()));
        return offer;
    }

    // The callbacks capture the fixture, so the result must not outlive it. The exit callback just
    // logs, which lets install() return to the test instead of ending the test process.
    InstallPlatform platform(Launcher& launcher) {
        return InstallPlatform{
            http_.factory(),
            launcher,
            system_random(),
            [this]() -> Result<std::filesystem::path> { return folder_ / "tmp"; },
            std::string("C:\\Windows"),
            [this] { log_.push_back("cleanup"); },
            [this] { log_.push_back("stop engine"); },
            [this](int code) { log_.push_back("exit " + std::to_string(code)); },
        };
    }

    Result<void> run(const UpdateOffer& offer) {
        // Puts the launcher's call into the same log as the platform callbacks; without it their
        // relative order could not be checked.
        launcher_.on_open = [this] { log_.push_back("open"); };
        return install(offer, settings_, context_, platform(launcher_));
    }

    // The update folders made so far.
    std::vector<std::filesystem::path> update_folders() {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(folder_ / "tmp"))
            out.push_back(e.path());
        return out;
    }

    testing::ScratchFolder folder_;
    testing::MinisignKey key_;
    UpdaterSettings settings_;
    // The name becomes the start of the update folder and installer names, and the list holds the
    // arguments for the restarted application.
    InstallContext context_{"Lumeno AI", {"--minimized"}};
    FakeHttp http_;
    FakeLauncher launcher_;
    std::vector<std::string> log_;
};

TEST_F(Install, StartsTheNsisInstallerThenStopsTheEngineAndEnds) {
    Bytes package = bytes_of("MZ installer bytes");
    auto result = run(offer_for(package));
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(log_, (std::vector<std::string>{"cleanup", "open", "stop engine", "exit 0"}));

    ASSERT_EQ(http_.requests.size(), 1u);
    EXPECT_EQ(http_.requests[0].url, kUrl);
    ASSERT_FALSE(http_.requests[0].headers.empty());
    EXPECT_EQ(http_.requests[0].headers[0].name, "Accept");
    EXPECT_EQ(http_.requests[0].headers[0].value, "application/octet-stream");
    ASSERT_EQ(http_.clients_made.size(), 1u);
    EXPECT_EQ(http_.clients_made[0].max_body_bytes, 0u);
    // A time limit that grows with the package, up to a bound the server's
    // announced length cannot move: 64 MiB at the least rate allowed, but
    // never more than two hours for 256 MiB or for a terabyte.
    HttpTimeLimit limit = http_.clients_made[0].time_limit;
    EXPECT_EQ(limit.base, std::chrono::seconds(60));
    EXPECT_EQ(time_limit_for(limit, 64u << 20, 0), std::chrono::seconds(60 + 4096));
    EXPECT_EQ(time_limit_for(limit, 256u << 20, 0), std::chrono::hours(2));
    EXPECT_EQ(time_limit_for(limit, std::uint64_t{1} << 40, 0), std::chrono::hours(2));

    auto folders = update_folders();
    ASSERT_EQ(folders.size(), 1u);
    std::string folder_name = folders[0].filename().string();
    EXPECT_TRUE(folder_name.starts_with("Lumeno AI-0.2.0-updater-")) << folder_name;
    EXPECT_EQ(folder_name.size(), std::string("Lumeno AI-0.2.0-updater-").size() + 6);
    auto installer = folders[0] / "Lumeno AI-0.2.0-installer.exe";
    EXPECT_EQ(testing::read_file(installer), package);

    ASSERT_EQ(launcher_.calls.size(), 1u);
    EXPECT_EQ(launcher_.calls[0].program, installer.string());
    EXPECT_EQ(launcher_.calls[0].parameters, "/P /UPDATE /R /ARGS --minimized");
}

TEST_F(Install, StartsAnMsiFromAnArchiveThroughMsiexec) {
    settings_.windows.install_mode = InstallMode::quiet;
    // The readme comes first, so taking the first entry of the archive would fail here. Unlike the
    // plain exe, the msi keeps its archive name in the update folder.
    auto archive = testing::ZipBuilder::build(
        {testing::zip_file("readme.txt", "hi"), testing::zip_file("Lumeno AI.msi", "msi")});
    auto result = run(offer_for(archive, "version:0.2.0", SignatureForm::legacy));
    ASSERT_TRUE(result) << result.error().text;
    auto folders = update_folders();
    ASSERT_EQ(folders.size(), 1u);
    ASSERT_EQ(launcher_.calls.size(), 1u);
    // The directory is the one platform() passes in, not one asked of the system, which is why
    // this runs on any host.
    EXPECT_EQ(launcher_.calls[0].program, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(launcher_.calls[0].parameters,
              "/i \"" + (folders[0] / "Lumeno AI.msi").string() +
                  "\" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--minimized\"");
}

// Each case breaks one thing and expects its exact error. The log must stay empty, so even the
// cleanup callback has to wait until the download, signature, version and package kind have
// passed.
TEST_F(Install, FailuresBeforeTheHandOffChangeNothing) {
    Bytes exe = bytes_of("MZ installer bytes");
    auto other = testing::make_minisign_key(folder_.path(), "other");

    struct Case {
        std::string name;
        std::function<UpdateOffer()> prepare;
        std::string text;
    };
    // The lambdas run later, inside the loop, and change the shared fixture. The last two packages
    // are properly signed, so they pass verification and fail on their content.
    std::vector<Case> cases = {
        {"404",
         [&] {
             auto offer = offer_for(exe);
             http_.answers[kUrl] = FakeHttp::response(404, "missing");
             return offer;
         },
         "`Download request failed with status: 404 Not Found`"},
        {"599 with the server's phrase",
         [&] {
             // 599 has no standard phrase, so the words in the error must come from the response's
             // own reason.
             auto offer = offer_for(exe);
             auto response = FakeHttp::response(599, "");
             response.reason = "Network Connect Timeout";
             http_.answers[kUrl] = response;
             return offer;
         },
         "`Download request failed with status: 599 Network Connect Timeout`"},
        {"unreachable",
         [&] {
             auto offer = offer_for(exe);
             http_.answers.erase(kUrl);
             return offer;
         },
         std::string("Could not resolve host: ") + kUrl},
        {"broken body",
         [&] {
             // The status is 200 and the failure comes while the body is read. That error must be
             // reported itself, not a signature failure over the partial bytes.
             auto offer = offer_for(exe);
             auto response = FakeHttp::response(200, "MZ inst");
             response.body_error = "Transferred a partial file";
             http_.answers[kUrl] = response;
             return offer;
         },
         "Transferred a partial file"},
        {"other key",
         [&] {
             // The offer is still signed with key_; just the key it is checked against changes.
             auto offer = offer_for(exe);
             settings_.pubkey = other.public_key;
             return offer;
         },
         "The signature was created with a different key than the one provided"},
        {"tampered package",
         [&] {
             // Same length as the signed package with the last byte changed, so a size check could
             // not catch it.
             auto offer = offer_for(exe);
             http_.answers[kUrl] = FakeHttp::response(200, "MZ installer bytez");
             return offer;
         },
         "The signature verification failed"},
        {"signed for another version", [&] { return offer_for(exe, "version:0.1.5"); },
         "The update was signed for version 0.1.5 but the update endpoint announced version "
         "0.2.0. The endpoint response may have been tampered with to force installing a "
         "different release."},
        {"signature not base64",
         [&] {
             // The text has 10 characters, and 10 leaves 2 when divided by 4, so the length is
             // refused before the space inside it matters.
             auto offer = offer_for(exe);
             offer.signature = "not base64";
             return offer;
         },
         "invalid base64: the length 10 is not a multiple of 4"},
        {"unknown kind", [&] { return offer_for(bytes_of("#!/bin/sh\n")); },
         "invalid updater binary format"},
        {"archive without installer",
         [&] { return offer_for(testing::ZipBuilder::build({testing::zip_file("a.txt", "x")})); },
         "binary for the current target not found in the archive"},
    };
    for (auto& c : cases) {
        // The "other key" case leaves its own key in settings_. Without this reset, later cases
        // would fail on the key and never reach their own error.
        settings_.pubkey = key_.public_key;
        log_.clear();
        launcher_.calls.clear();
        auto result = run(c.prepare());
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().text, c.text) << c.name;
        EXPECT_TRUE(log_.empty()) << c.name;
        EXPECT_TRUE(launcher_.calls.empty()) << c.name;
    }
}

TEST_F(Install, AFailedStartKeepsTheShellAndTheEngineRunning) {
    auto offer = offer_for(bytes_of("MZ installer bytes"));
    // 5 is a failure code whose text comes from the launcher. The log must end at "open": no
    // engine stop and no exit.
    launcher_.code = 5;
    auto result = run(offer);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "system text 5");
    EXPECT_EQ(log_, (std::vector<std::string>{"cleanup", "open"}));

    // The same offer is installed again, this time with the launcher returning an error instead of
    // a code. Clearing the log lets the second run be judged alone.
    log_.clear();
    launcher_.code = fail("Windows installers cannot run on this platform");
    result = run(offer);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "Windows installers cannot run on this platform");
    EXPECT_EQ(log_, (std::vector<std::string>{"cleanup", "open"}));
}

TEST_F(Install, TheLinuxLauncherRefusesTheWindowsInstaller) {
    auto offer = offer_for(bytes_of("MZ installer bytes"));
    // Calls install() directly because run() is tied to the fake launcher. The real one logs
    // nothing, so "open" is absent here.
    auto result = install(offer, settings_, context_, platform(system_launcher()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "Windows installers cannot run on this platform");
    EXPECT_EQ(log_, (std::vector<std::string>{"cleanup"}));
}

TEST(ExitProcessNow, EndsAtOnceWithTheCodeAndFlushedOutput) {
    testing::ScratchFolder folder;
    auto out = (folder / "stdout.txt").string();
    // The statement runs in a child process. The pattern "^$" demands empty stderr, which proves
    // that the exit handler did not run, while the file read afterwards proves that buffered
    // stdout was still flushed.
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
            std::printf("pending output");
            std::atexit([] { std::fputs("exit handler ran", stderr); });
            exit_process_now(0);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(testing::read_file(out), bytes_of("pending output"));
}

}  // namespace
}  // namespace tamri
