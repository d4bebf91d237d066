// tamri-update verify and prepare as a release engineer runs them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "config/updater_settings.h"
#include "fakes/minisign_tool.h"
#include "fakes/scratch_folder.h"
#include "fakes/zip_builder.h"

namespace tamri {
namespace {

using testing::bytes_of;
using testing::SignatureForm;

// The exit code stays -1 when the program could not be started or was ended by a signal, so it
// cannot be mistaken for a real exit code.
struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the built command-line program as a child process. Each test has its own scratch folder,
// which holds the keys, the packages, the captured output and the child's temporary folder.
class InstallCli : public ::testing::Test {
  protected:
    void SetUp() override {
        key_ = testing::make_minisign_key(folder_.path(), "release");
        // The child gets this as TMPDIR. It is kept apart from the packages and keys so that
        // whatever appears in it was put there by the program.
        std::filesystem::create_directory(folder_ / "tmp");
    }

    // Writes and signs a package; the base64 signature.
    std::string package(const std::string& name, const std::vector<std::uint8_t>& bytes,
                        std::string_view comment = "version:0.2.0",
                        SignatureForm form = SignatureForm::prehashed) {
        testing::write_file(folder_ / name, bytes);
        return testing::minisign_sign(key_, folder_ / name, comment, form);
    }

    // Starts the program, waits for it and returns its exit code and output. Output goes to files
    // rather than pipes, so a child that writes a lot cannot block while the parent waits. The
    // files are truncated on each run, so one test can call this many times.
    CliRun run(std::vector<std::string> args) {
        const auto out = (folder_ / "out").string(), err = (folder_ / "err").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // By convention the first argument is the program itself. The list is taken by value
        // because it is changed here and because posix_spawn wants writable strings.
        args.insert(args.begin(), TAMRI_UPDATE_CLI);
        std::vector<char*> argv;
        // These pointers lead into the strings of args, so args must not change between here and
        // the spawn. The same holds for env below.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child sees only these three variables, so the settings of the machine running the
        // tests cannot leak in. The msiexec path expected in the archive test lies under this
        // SYSTEMROOT.
        std::vector<std::string> env = {"TMPDIR=" + (folder_ / "tmp").string(),
                                        "SYSTEMROOT=C:\\Windows", "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        CliRun result;
        // posix_spawn returns the error number itself. The file actions are released before it is
        // checked, so both outcomes free them.
        int rc = posix_spawn(&pid, TAMRI_UPDATE_CLI, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return result;
        int status = 0;
        // A signal can interrupt the wait before the child has ended, in which case it is tried
        // again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        auto o = testing::read_file(out), e = testing::read_file(err);
        result.out.assign(o.begin(), o.end());
        result.err.assign(e.begin(), e.end());
        return result;
    }

    // Lists what lies directly in the child's temporary folder. The order is unspecified, so tests
    // check the count before using an element.
    std::vector<std::filesystem::path> update_folders() {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(folder_ / "tmp"))
            out.push_back(e.path());
        return out;
    }

    std::string file(const std::string& name) { return (folder_ / name).string(); }

    testing::ScratchFolder folder_;
    testing::MinisignKey key_;
};

TEST_F(InstallCli, VerifyAcceptsBothFormsAndPrintsTheShellsErrorTexts) {
    auto exe = bytes_of("MZ installer");
    std::string prehashed = package("setup.exe", exe);
    // The same bytes under another name, signed in the older form, so that only the signature form
    // differs between the two accepted runs.
    std::string legacy = package("legacy.exe", exe, "version:0.2.0", SignatureForm::legacy);
    // The key files are named after their key, so this second pair does not overwrite the first
    // one in the same folder.
    auto other = testing::make_minisign_key(folder_.path(), "other");

    for (const auto& [name, sig] :
         {std::pair{"setup.exe", prehashed}, std::pair{"legacy.exe", legacy}}) {
        auto ok = run({"verify", "--pubkey", key_.public_key, "--signature", sig, "--version",
                       "0.2.0", file(name)});
        EXPECT_EQ(ok.exit_code, 0) << ok.err;
        EXPECT_EQ(ok.out, "verified\n");
        EXPECT_EQ(ok.err, "");
    }

    // Only the case of the last letter differs from the signed file, so the length is unchanged.
    testing::write_file(folder_ / "tampered.exe", "MZ installeR");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each case spoils one thing and leaves the rest valid: the file, the key, the announced
    // version, the key's base64 and the signature's content. The fourth also uses the
    // --option=value spelling.
    const Case cases[] = {
        {{"--pubkey", key_.public_key, "--signature", prehashed, "--version", "0.2.0",
          file("tampered.exe")},
         "The signature verification failed\n"},
        {{"--pubkey", other.public_key, "--signature", prehashed, "--version", "0.2.0",
          file("setup.exe")},
         "The signature was created with a different key than the one provided\n"},
        {{"--pubkey", key_.public_key, "--signature", prehashed, "--version", "0.3.0",
          file("setup.exe")},
         "The update was signed for version 0.2.0 but the update endpoint announced version 0.3.0. "
         "The endpoint response may have been tampered with to force installing a different "
         "release.\n"},
        {{"--pubkey=abc", "--signature", prehashed, "--version=0.2.0", file("setup.exe")},
         "invalid base64: the length 3 is not a multiple of 4\n"},
        {{"--pubkey", key_.public_key, "--signature", "cXVpdGUgd3Jvbmc=", "--version", "0.2.0",
          file("setup.exe")},
         "Invalid encoding in minisign data\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"verify"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = run(args);
        // Exit code 1 means that the command line was understood but the package was not accepted;
        // wrong usage gives 2. The message must match in full, and nothing may reach standard
        // output.
        EXPECT_EQ(result.exit_code, 1) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(InstallCli, UsageErrorsExitWithTwo) {
    // In order: no arguments, no version, no file, two files, an install mode given to verify, an
    // unknown option, a mode name that prepare does not know, and an option without its value. No
    // package is written for this test, so the exit code must come from the arguments alone.
    const std::vector<std::vector<std::string>> cases = {
        {"verify"},
        {"verify", "--signature", "x", file("setup.exe")},
        {"verify", "--signature", "x", "--version", "1.0.0"},
        {"verify", "--signature", "x", "--version", "1.0.0", "a", "b"},
        {"verify", "--signature", "x", "--version", "1.0.0", "--install-mode", "quiet", "a"},
        {"verify", "--bogus", "1", "--signature", "x", "--version", "1.0.0", "a"},
        {"prepare", "--signature", "x", "--version", "1.0.0", "--install-mode", "silent", "a"},
        {"prepare", "--signature", "x", "--version"},
    };
    for (const auto& args : cases) {
        auto result = run(args);
        EXPECT_EQ(result.exit_code, 2) << args.size();
        EXPECT_NE(result.err.find("usage: tamri-update "), std::string::npos);
    }
    // Covers the prepare cases: wrong usage must be noticed before an update folder is made.
    EXPECT_TRUE(update_folders().empty());
}

// What follows "--" is handed on to the installer. The argument with a space has to come out
// quoted, so that it is still one argument on the printed command line.
TEST_F(InstallCli, PrepareWritesTheNsisInstallerAndPrintsItsCommandLine) {
    auto exe = bytes_of("MZ installer");
    std::string sig = package("setup.exe", exe);
    auto result =
        run({"prepare", "--pubkey", key_.public_key, "--signature", sig, "--version", "0.2.0",
             "--install-mode", "passive", file("setup.exe"), "--", "--minimized", "a b"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // Listed before the second run below, which prepares the package again and would add to the
    // count.
    auto folders = update_folders();
    ASSERT_EQ(folders.size(), 1u);
    // Only the start of the folder name is checked; the installer's name inside it is fixed.
    EXPECT_TRUE(folders[0].filename().string().starts_with("Lumeno AI-0.2.0-updater-"));
    auto installer = folders[0] / "Lumeno AI-0.2.0-installer.exe";
    EXPECT_EQ(testing::read_file(installer), exe);
    EXPECT_EQ(result.out, "kind: nsis\nfile: " + installer.string() +
                              "\nprogram: " + installer.string() +
                              "\nparameters: /P /UPDATE /R /ARGS --minimized \"a b\"\n");

    // Without options the build's settings decide.
    auto defaults = run({"prepare", "--pubkey", key_.public_key, "--signature", sig, "--version",
                         "0.2.0", file("setup.exe")});
    ASSERT_EQ(defaults.exit_code, 0) << defaults.err;
    const auto& settings = updater_settings().windows;
    // The expected text is built from the same settings the program falls back on, so the test
    // holds for whichever install mode is configured. Basic UI has no /R, unlike the other two.
    std::string expected = settings.install_mode == InstallMode::basic_ui ? "/UPDATE /ARGS"
                           : settings.install_mode == InstallMode::quiet  ? "/S /UPDATE /R /ARGS"
                                                                          : "/P /UPDATE /R /ARGS";
    for (const auto& arg : settings.installer_args) expected += " " + arg;
    EXPECT_TRUE(defaults.out.ends_with("\nparameters: " + expected + "\n")) << defaults.out;
}

TEST_F(InstallCli, PrepareUsesTheMsiOfAnArchiveThroughMsiexec) {
    // The installer is the second entry, so it has to be picked by its kind rather than by its
    // position.
    auto archive = testing::ZipBuilder::build({testing::zip_file("docs/readme.txt", "hi"),
                                               testing::zip_file("Lumeno AI.msi", "msi bytes")});
    // This trusted comment names no version, and prepare still accepts the package for 0.2.0.
    std::string sig = package("update.zip", archive, "timestamp:1\tfile:update.zip");
    // The repeated --installer-arg values must appear in the order given, after the mode's own
    // switches and before the launch properties.
    auto result = run({"prepare", "--pubkey", key_.public_key, "--signature", sig, "--version",
                       "0.2.0", "--install-mode", "basicUi", "--installer-arg", "/l*v",
                       "--installer-arg", "log.txt", file("update.zip"), "--", "--minimized"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    auto folders = update_folders();
    ASSERT_EQ(folders.size(), 1u);
    auto msi = folders[0] / "Lumeno AI.msi";
    EXPECT_EQ(testing::read_file(msi), bytes_of("msi bytes"));
    // The whole archive is unpacked, including subfolders, not just the installer.
    EXPECT_EQ(testing::read_file(folders[0] / "docs/readme.txt"), bytes_of("hi"));
    EXPECT_EQ(result.out, "kind: msi\nfile: " + msi.string() +
                              "\nprogram: C:\\Windows\\System32\\msiexec.exe\nparameters: /i \"" +
                              msi.string() +
                              "\" /qb+ /promptrestart /l*v log.txt AUTOLAUNCHAPP=True "
                              "LAUNCHAPPARGS=\"--minimized\"\n");
}

TEST_F(InstallCli, PrepareReportsPackagesThatCannotBeInstalled) {
    // From an update folder tmp/x inside the scratch folder, this name climbs past x and tmp and
    // would land in the scratch folder itself.
    auto climbing = testing::ZipBuilder::build({testing::zip_file("../../setup.exe", "MZ")});
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string err;
    };
    const Case cases[] = {
        {"script.sh", bytes_of("#!/bin/sh\n"), "invalid updater binary format\n"},
        {"empty.zip", testing::ZipBuilder::build({}),
         "binary for the current target not found in the archive\n"},
        {"climb.zip", climbing,
         "the archive entry \"../../setup.exe\" would be written outside the update folder; the "
         "archive is "
         "refused\n"},
    };
    for (const auto& c : cases) {
        // Each package is properly signed, so the refusal has to come from its content and not
        // from the signature check.
        std::string sig = package(c.name, c.bytes);
        auto result = run({"prepare", "--pubkey", key_.public_key, "--signature", sig, "--version",
                           "0.2.0", file(c.name)});
        EXPECT_EQ(result.exit_code, 1) << c.name;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    // Two places are checked: the scratch folder, reached by climbing from the update folder, and
    // its parent, reached by climbing from tmp. No case here creates a setup.exe itself.
    EXPECT_FALSE(std::filesystem::exists(folder_.path().parent_path() / "setup.exe"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "setup.exe"));
}

}  // namespace
}  // namespace tamri
