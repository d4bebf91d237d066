// tamri-update check, run as a separate process against a real HTTPS server.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tls_server.h"

// Starts the command-line program as a child process and checks its exit code, standard output and
// standard error. Each test that needs a manifest sets up a TlsServer with routes, passes its URL
// and the test CA to run_cli, and compares the captured text exactly where the format matters. The
// exit codes expected are 0 for an offer, no update or help, 1 for a failed check and 2 for bad
// usage. The declaration of environ lets the child inherit the environment of the test.
extern char** environ;

namespace tamri {
namespace {

using testing::Route;
using testing::TempFolder;
using testing::test_pki;
using testing::TlsServer;

struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Both streams go to files, not pipes, so the child cannot block on a full pipe while the parent
// waits for it. The files are read after the child has ended and before the folder is removed on
// return.
CliRun run_cli(std::vector<std::string> args) {
    TempFolder folder;
    const std::string out = folder.path() + "/out", err = folder.path() + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // By convention the first argument is the program itself.
    args.insert(args.begin(), TAMRI_UPDATE_CLI);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    CliRun run;
    int rc = posix_spawn(&pid, TAMRI_UPDATE_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. The exit code then stays -1, which no test
    // expects.
    if (rc != 0) return run;
    int status = 0;
    // A signal can interrupt the wait before the child ends, so EINTR just waits again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

TEST(UpdateCli, PrintsTheOfferAsOneJsonObject) {
    TlsServer server;
    server.route(
        "/windows-x86_64-nsis/latest.json",
        Route{
            .body =
                R"({"version":"v0.2.0","pub_date":"2024-05-01T10:00:00Z","notes":"Faster \"start\"",)"
                R"("platforms":{"windows-x86_64":{"url":"https://dl.example/a.zip","signature":"A"},)"
                R"("windows-x86_64-nsis":{"url":"https://dl.example/setup.exe","signature":"N"}}})"});
    // The placeholders expand to /windows-x86_64-nsis/latest.json, the one routed path. The entry
    // for the nsis bundle must win over the plain windows-x86_64 one, and "v0.2.0" must come out
    // without its v.
    CliRun r = run_cli({"check", "--endpoint",
                        server.url("/{{target}}-{{arch}}-{{bundle_type}}/latest.json"), "--target",
                        "windows", "--arch", "x86_64", "--installer-kind", "nsis", "--ca-file",
                        test_pki().ca_file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(
        r.out,
        R"({"version":"0.2.0","current_version":"0.1.0","date":"2024-05-01T10:00:00Z",)"
        R"("notes":"Faster \"start\"","download_url":"https://dl.example/setup.exe","signature":"N"})"
        "\n");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].accept, "application/json");
}

TEST(UpdateCli, SaysNoUpdateOrPrintsTheErrorTextAlone) {
    TlsServer server;
    server.route(
        "/m", Route{.body = R"({"version":"0.2.0","url":"https://dl.example/p","signature":"s"})"});
    const std::string ca = "--ca-file=" + test_pki().ca_file;

    // The offered version equals the current one, so there is nothing to install, and that counts
    // as success.
    CliRun none =
        run_cli({"check", "--endpoint", server.url("/m"), "--current-version", "0.2.0", ca});
    EXPECT_EQ(none.exit_code, 0) << none.err;
    EXPECT_EQ(none.out, "no update\n");

    CliRun offer = run_cli({"check", "--endpoint=" + server.url("/m"), ca});
    EXPECT_EQ(offer.exit_code, 0) << offer.err;
    EXPECT_EQ(offer.out, R"({"version":"0.2.0","current_version":"0.1.0","date":null,"notes":null,)"
                         R"("download_url":"https://dl.example/p","signature":"s"})"
                         "\n");

    // Neither path has a route, so both endpoints answer 404 and the general error remains.
    CliRun missing =
        run_cli({"check", "--endpoint", server.url("/a"), "--endpoint", server.url("/b"), ca});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Could not fetch a valid release JSON from the remote\n");

    // Without --ca-file only the system's trust store counts.
    CliRun untrusted = run_cli({"check", "--endpoint", server.url("/m")});
    EXPECT_EQ(untrusted.exit_code, 1);
    EXPECT_NE(untrusted.err.find("certificate"), std::string::npos) << untrusted.err;
}

TEST(UpdateCli, RefusesPlainHttpAndBadUsage) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"check", "--endpoint", "http://127.0.0.1:1/latest.json"},
             {"check", "--endpoint"},
             {"check", "--installer-kind", "exe"},
             {"check", "--current-version", "0.2"},
             {"check", "--color"},
             {"frobnicate"},
             {}}) {
        CliRun r = run_cli(args);
        // The last case has no arguments at all, hence the guard before back().
        EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "" : args.back()) << ": " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
    }
    CliRun help = run_cli({"check", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("usage: tamri-update check"), std::string::npos);
}

}  // namespace
}  // namespace tamri
