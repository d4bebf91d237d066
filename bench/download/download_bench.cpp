// One update install as the shell runs it, timed and weighed: install()
// downloads the package through this platform's HTTPS client, verifies it
// and writes the installer into the user's real temporary folder; only the
// start of the installer is recorded instead of done. Prints the wall time of
// the download and of the whole install, and the process's memory before and
// at its peak, as "name value" lines. The goal is the package in memory once.
//
//   download-bench URL PUBKEY SIGNATURE VERSION CA_FILE
//
// PUBKEY and SIGNATURE are the base64 of a minisign public key file and of
// a signature file (as the settings and a release manifest carry them), CA_FILE the PEM
// trust anchors of a private release host. bench/update_download.py builds
// this for Linux and Windows, serves a package and runs both.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/url.h"
#include "base/utf8_path.h"
#include "memory_use.h"
#include "platform/http.h"
#include "platform/idna.h"
#include "platform/launcher.h"
#include "platform/random.h"
#include "platform/temp_folder.h"
#include "update/install.h"

namespace tamri::bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The platform's client, with the time its requests took.
class TimedClient final : public HttpClient {
  public:
    TimedClient(std::unique_ptr<HttpClient> client, double& seconds)
        : client_(std::move(client)), seconds_(seconds) {}

    Result<HttpResponse> get(const std::string& url,
                             const std::vector<HttpHeader>& headers) override {
        auto start = Clock::now();
        auto response = client_->get(url, headers);
        seconds_ += seconds_since(start);
        return response;
    }

  private:
    std::unique_ptr<HttpClient> client_;
    double& seconds_;
};

// Records the installer it was asked to start, and says it started.
class RecordingLauncher final : public Launcher {
  public:
    Result<std::intptr_t> open(const std::string& program, const std::string& parameters) override {
        program_ = program;
        parameters_ = parameters;
        return 42;
    }
    std::string error_text(std::intptr_t code) override { return std::to_string(code); }
    const std::optional<std::string>& program() const { return program_; }
    const std::string& parameters() const { return parameters_; }

  private:
    std::optional<std::string> program_;
    std::string parameters_;
};

void print_memory(const char* name, const MemoryUse& use, bool peak) {
    std::printf("%s_resident_bytes %llu\n", name,
                static_cast<unsigned long long>(peak ? use.peak_resident : use.resident));
    auto committed = peak ? use.peak_committed : use.committed;
    if (committed) {
        std::printf("%s_committed_bytes %llu\n", name, static_cast<unsigned long long>(*committed));
    }
}

int run(const std::string& url, const std::string& pubkey, const std::string& signature,
        const std::string& version, const std::string& ca_file) {
    UpdateOffer offer;
    offer.version = version;
    offer.download_url = url;
    offer.signature = signature;
    UpdaterSettings settings;
    settings.pubkey = pubkey;
    settings.extra_ca_file = ca_file;

    double download_seconds = 0;
    RecordingLauncher launcher;
    std::optional<MemoryUse> at_exit;
    std::optional<double> install_seconds;
    Clock::time_point start;
    InstallPlatform platform{
        [&](const HttpOptions& options) -> Result<std::unique_ptr<HttpClient>> {
            auto client = make_http_client(options);
            if (!client) return std::unexpected(client.error());
            return std::unique_ptr<HttpClient>(
                new TimedClient(std::move(*client), download_seconds));
        },
        launcher,
        system_random(),
        [] { return user_temp_folder(); },
        std::nullopt,
        [] {},
        [] {},
        // Where the shell would end: the installer is written and started.
        [&](int) {
            install_seconds = seconds_since(start);
            at_exit = memory_use();
        },
    };

    auto before = memory_use();
    if (!before) {
        std::fprintf(stderr, "the system does not report this process's memory\n");
        return 1;
    }
    start = Clock::now();
    auto installed = install(offer, settings, {"Lumeno AI", {}}, platform);
    if (!installed) {
        std::fprintf(stderr, "The update could not be installed: %s\n",
                     installed.error().text.c_str());
        return 1;
    }
    if (!install_seconds || !at_exit || !launcher.program()) {
        std::fprintf(stderr, "install() came back without starting the installer\n");
        return 1;
    }

    std::filesystem::path installer = utf8_path(*launcher.program());
    std::error_code ec;
    auto written = std::filesystem::file_size(installer, ec);
    std::printf("installer %s\n", path_text(installer).c_str());
    std::printf("installer_bytes %llu\n", static_cast<unsigned long long>(ec ? 0 : written));
    std::printf("download_seconds %.3f\n", download_seconds);
    std::printf("install_seconds %.3f\n", *install_seconds);
    print_memory("baseline", *before, false);
    print_memory("peak", *at_exit, true);

    // The update folder was made by this run alone.
    if (path_text(installer.parent_path().filename()).find("-updater-") != std::string::npos) {
        std::filesystem::remove_all(installer.parent_path(), ec);
    }
    return 0;
}

}  // namespace
}  // namespace tamri::bench

int main(int argc, char** argv) {
    tamri::give_url_parser_domain_to_ascii(tamri::domain_to_ascii);
    if (argc != 6) {
        std::fprintf(stderr, "usage: download-bench URL PUBKEY SIGNATURE VERSION CA_FILE\n");
        return 2;
    }
    return tamri::bench::run(argv[1], argv[2], argv[3], argv[4], argv[5]);
}
