#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tamri {
namespace {

std::string errno_text(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

// A descriptor that becomes readable when the child ends, so waits can be
// bounded without polling.
int open_pidfd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

class LinuxProcess final : public Process {
  public:
    LinuxProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    ~LinuxProcess() override {
        if (pidfd_ >= 0) close(pidfd_);
    }

    long pid() const override { return pid_; }

    Result<void> terminate() override {
        if (reaped_) return fail("the process has already ended");
        if (kill(pid_, SIGKILL) != 0) return fail(errno_text("kill", errno));
        return {};
    }

    Result<int> wait(std::chrono::milliseconds bound) override {
        if (reaped_) return status_;
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            int n;
            do {
                n = poll(&p, 1, static_cast<int>(bound.count()));
            } while (n < 0 && errno == EINTR);
            if (n == 0) return fail("the process did not end in time");
        }
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid_, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r < 0) return fail(errno_text("waitpid", errno));
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

  private:
    pid_t pid_;
    int pidfd_;
    bool reaped_ = false;
    int status_ = 0;
};

class LinuxSpawner final : public ProcessSpawner {
  public:
    Result<std::unique_ptr<Process>> spawn(const std::string& program,
                                           const std::vector<std::string>& environment) override {
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

        // The child starts with default signal handling and an empty mask,
        // whatever the shell has set up for itself.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t pid = 0;
        // A bare name is searched on PATH; a name with a folder part is used as it is.
        int err = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, envp.data());
        posix_spawnattr_destroy(&attr);
        if (err != 0) return fail(errno_text(program.c_str(), err));
        return std::make_unique<LinuxProcess>(pid, open_pidfd(pid));
    }
};

}  // namespace

ProcessSpawner& system_process_spawner() {
    static LinuxSpawner spawner;
    return spawner;
}

}  // namespace tamri
