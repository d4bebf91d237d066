// Services whose Windows implementation is not written yet. Each fails with
// a text that says so, never pretending to work, so the programs link and
// every other part can be built and tested. A service's own file replaces
// its entry here.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/autostart.h"
#include "platform/launcher.h"
#include "platform/listener_owners.h"
#include "platform/loopback.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/process_info.h"
#include "platform/random.h"
#include "platform/single_instance.h"
#include "platform/temp_folder.h"

namespace tamri {
namespace {

std::string missing(const char* what) {
    return std::string(what) + " is not available in this Windows build yet";
}

// For the few calls that have no error to return: the reason goes to the
// standard error stream.
void report_missing(const char* what) {
    std::fprintf(stderr, "%s\n", missing(what).c_str());
}

class PendingAutostart final : public Autostart {
  public:
    Result<bool> is_enabled() override { return fail(missing("Start at sign-in")); }
    Result<void> enable() override { return fail(missing("Start at sign-in")); }
    Result<void> disable() override { return fail(missing("Start at sign-in")); }
};

class PendingLauncher final : public Launcher {
  public:
    Result<std::intptr_t> open(const std::string&, const std::string&) override {
        return fail(missing("Starting an installer"));
    }
};

class PendingLoopback final : public LoopbackPorts {
  public:
    bool can_listen(std::uint16_t) override {
        report_missing("The loopback port test");
        return false;
    }
    std::optional<std::uint16_t> listen_any() override {
        report_missing("The loopback port test");
        return std::nullopt;
    }
    bool probe(std::uint16_t, std::chrono::milliseconds) override {
        report_missing("The loopback probe");
        return false;
    }
};

class PendingListenerOwners final : public ListenerOwners {
  public:
    Result<std::vector<LoopbackListener>> listeners(std::uint16_t,
                                                    std::span<const long>) override {
        return fail(missing("Finding the owner of a listener"));
    }
    Result<std::vector<long>> process_tree(long) override {
        return fail(missing("Finding the processes a process started"));
    }
};

class PendingOpener final : public Opener {
  public:
    Result<void> open_url(const std::string&) override {
        return fail(missing("Opening an address in the default browser"));
    }
};

class PendingSpawner final : public ProcessSpawner {
  public:
    Result<std::unique_ptr<Process>> spawn(const std::string&,
                                           const std::vector<std::string>&) override {
        return fail(missing("Starting a process"));
    }
};

class PendingRandom final : public RandomSource {
  public:
    Result<void> fill(std::span<std::uint8_t>) override {
        return fail(missing("The system random source"));
    }
};

}  // namespace

std::unique_ptr<Autostart> make_system_autostart(AutostartRegistration) {
    return std::make_unique<PendingAutostart>();
}

Launcher& system_launcher() {
    static PendingLauncher launcher;
    return launcher;
}

LoopbackPorts& system_loopback_ports() {
    static PendingLoopback ports;
    return ports;
}

ListenerOwners& system_listener_owners() {
    static PendingListenerOwners owners;
    return owners;
}

std::unique_ptr<Opener> make_system_opener() {
    return std::make_unique<PendingOpener>();
}

ProcessSpawner& system_process_spawner() {
    static PendingSpawner spawner;
    return spawner;
}

std::optional<std::string> executable_path() {
    report_missing("The program's own path");
    return std::nullopt;
}

std::optional<std::string> environment_variable(std::string_view) {
    report_missing("Reading the environment");
    return std::nullopt;
}

std::vector<std::string> environment_entries() {
    report_missing("Reading the environment");
    return {};
}

long current_process_id() {
    report_missing("The process id");
    return 0;
}

std::optional<std::string> os_version() {
    report_missing("The system version");
    return std::nullopt;
}

std::optional<std::string> application_data_dir(std::string_view) {
    report_missing("The application data folder");
    return std::nullopt;
}

RandomSource& system_random() {
    static PendingRandom random;
    return random;
}

Result<std::unique_ptr<InstanceLock>> acquire_instance(std::string_view) {
    return fail(missing("The single-instance lock"));
}

HandOffOutcome hand_off_to_running_instance(std::string_view, const std::vector<std::string>&,
                                            const SecondInstanceTimings&) {
    report_missing("Handing over to the running instance");
    return HandOffOutcome::not_found;
}

Result<std::filesystem::path> user_temp_folder() {
    return fail(missing("The temporary folder"));
}

}  // namespace tamri
