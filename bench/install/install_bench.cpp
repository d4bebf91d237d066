// Verification throughput of a 256 MiB package in both signature forms, and
// the peak memory of preparing it: through `tamri-update prepare` and through
// install() with a download that lands in one buffer, each in a fresh process.
// The goal is the package once in memory, not twice.
//
//   build/bench/install-bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "base/url.h"
#include "fakes/minisign_tool.h"
#include "fakes/scratch_folder.h"
#include "platform/idna.h"
#include "update/install.h"

namespace tamri {
namespace {

constexpr std::size_t kPackageSize = 256u << 20;
constexpr double kMiB = 1024.0 * 1024.0;

struct Fixture {
    testing::ScratchFolder folder;
    std::filesystem::path package_file;
    std::string pubkey, prehashed, legacy;
    std::vector<std::uint8_t> package;

    Fixture() {
        std::filesystem::create_directory(folder / "tmp");
        package.resize(kPackageSize);
        std::mt19937_64 gen(1);
        for (std::size_t i = 0; i + 8 <= package.size(); i += 8) {
            std::uint64_t v = gen();
            std::memcpy(package.data() + i, &v, 8);
        }
        package[0] = 'M';
        package[1] = 'Z';
        package_file = folder / "package.exe";
        testing::write_file(package_file, package);
        auto key = testing::make_minisign_key(folder.path(), "bench");
        pubkey = key.public_key;
        prehashed = testing::minisign_sign(key, package_file, "version:0.2.0");
        legacy = testing::minisign_sign(key, package_file, "version:0.2.0",
                                        testing::SignatureForm::legacy);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void verify(benchmark::State& state, const std::string& signature) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto ok = verify_update_package(f.pubkey, signature, "0.2.0", f.package);
        if (!ok) state.SkipWithError(ok.error().text.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.package.size()));
}

void BM_VerifyPrehashed(benchmark::State& state) {
    verify(state, fixture().prehashed);
}
void BM_VerifyLegacy(benchmark::State& state) {
    verify(state, fixture().legacy);
}
BENCHMARK(BM_VerifyPrehashed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifyLegacy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs argv with TMPDIR set; its exit status and peak resident size (KiB).
// A child's peak counts what it shared with its parent before exec, so the
// program is started from a small python3 process rather than from this
// one, which holds the package.
std::pair<int, long> run_measured(const std::vector<std::string>& args,
                                  const std::filesystem::path& tmp,
                                  const std::filesystem::path& report) {
    std::string command =
        "TMPDIR=" + testing::shell_quote(tmp.string()) +
        " python3 -c 'import resource, subprocess, sys\n"
        "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
        "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)'";
    for (const auto& arg : args) command += " " + testing::shell_quote(arg);
    command += " > " + testing::shell_quote(report.string());
    if (std::system(command.c_str()) != 0) return {-1, 0};
    std::ifstream in(report);
    int rc = -1;
    long kib = 0;
    in >> rc >> kib;
    return {rc, kib};
}

void report_peak(benchmark::State& state, long peak_kib, long baseline_kib) {
    state.counters["package_MiB"] = kPackageSize / kMiB;
    state.counters["peak_RSS_MiB"] = peak_kib / 1024.0;
    state.counters["peak_over_package"] = (peak_kib - baseline_kib) * 1024.0 / kPackageSize;
}

void clear_update_folders(const std::filesystem::path& tmp) {
    for (const auto& e : std::filesystem::directory_iterator(tmp))
        std::filesystem::remove_all(e.path());
}

void BM_PreparePeakMemoryCli(benchmark::State& state) {
    Fixture& f = fixture();
    // The CLI's own footprint without a package, to subtract.
    auto report = f.folder / "peak.txt";
    auto [base_rc, baseline] = run_measured({TAMRI_UPDATE_CLI, "--help"}, f.folder / "tmp", report);
    long peak = 0;
    for (auto _ : state) {
        auto [rc, kib] =
            run_measured({TAMRI_UPDATE_CLI, "prepare", "--pubkey", f.pubkey, "--signature",
                          f.prehashed, "--version", "0.2.0", f.package_file.string()},
                         f.folder / "tmp", report);
        if (rc != 0 || base_rc != 0) state.SkipWithError("tamri-update prepare failed");
        peak = std::max(peak, kib);
        clear_update_folders(f.folder / "tmp");
    }
    report_peak(state, peak, baseline);
}
BENCHMARK(BM_PreparePeakMemoryCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// install() in a fresh process, with a client whose body is filled in one
// reserved buffer as a download with a Content-Length is.
class FileDownload final : public HttpClient {
  public:
    explicit FileDownload(std::string path) : path_(std::move(path)) {}
    Result<HttpResponse> get(const std::string&, const std::vector<HttpHeader>&) override {
        HttpResponse response;
        response.status = 200;
        std::ifstream in(path_, std::ios::binary);
        response.body.resize(std::filesystem::file_size(path_));
        in.read(response.body.data(), static_cast<std::streamsize>(response.body.size()));
        return response;
    }

  private:
    std::string path_;
};

class NoLaunch final : public Launcher {
  public:
    Result<std::intptr_t> open(const std::string&, const std::string&) override { return 42; }
    std::string error_text(std::intptr_t code) override { return std::to_string(code); }
};

long rss_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
    }
    return 0;
}

// The child side: "install-bench --install-child PACKAGE PUBKEY SIGNATURE TMP".
int install_child(char** argv) {
    long baseline = rss_kib("VmRSS:");
    std::string package = argv[2], pubkey = argv[3], signature = argv[4];
    std::filesystem::path tmp = argv[5];
    UpdateOffer offer;
    offer.version = "0.2.0";
    offer.download_url = "https://bench.invalid/package.exe";
    offer.signature = signature;
    UpdaterSettings settings;
    settings.pubkey = pubkey;
    NoLaunch launcher;
    long peak = 0;
    InstallPlatform platform{
        [&](const HttpOptions&) -> Result<std::unique_ptr<HttpClient>> {
            return std::unique_ptr<HttpClient>(new FileDownload(package));
        },
        launcher,
        system_random(),
        [&]() -> Result<std::filesystem::path> { return tmp; },
        std::nullopt,
        [] {},
        [] {},
        [&](int) { peak = rss_kib("VmHWM:"); },
    };
    auto result = install(offer, settings, {"Lumeno AI", {}}, platform);
    if (!result || peak == 0) {
        std::fprintf(stderr, "install failed: %s\n",
                     result ? "no exit" : result.error().text.c_str());
        return 1;
    }
    std::printf("%ld %ld\n", baseline, peak);
    return 0;
}

// Argument 0: the prehashed signature; 1: the legacy one.
void BM_InstallPeakMemory(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string& signature = state.range(0) == 0 ? f.prehashed : f.legacy;
    long peak = 0, baseline = 0;
    for (auto _ : state) {
        std::string out = (f.folder / "child.txt").string();
        std::string command =
            testing::shell_quote(std::filesystem::canonical("/proc/self/exe").string()) +
            " --install-child " + testing::shell_quote(f.package_file.string()) + " " +
            testing::shell_quote(f.pubkey) + " " + testing::shell_quote(signature) + " " +
            testing::shell_quote((f.folder / "tmp").string()) + " > " + testing::shell_quote(out);
        if (std::system(command.c_str()) != 0) state.SkipWithError("install in the child failed");
        std::ifstream in(out);
        in >> baseline >> peak;
        clear_update_folders(f.folder / "tmp");
    }
    report_peak(state, peak, baseline);
}
BENCHMARK(BM_InstallPeakMemory)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace tamri

int main(int argc, char** argv) {
    tamri::give_url_parser_domain_to_ascii(tamri::domain_to_ascii);
    if (argc == 6 && std::string_view(argv[1]) == "--install-child")
        return tamri::install_child(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
