#include "platform/process.h"

#include "platform/linux/process_linux.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace tamri {
namespace {

std::string errno_text(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

// Runs `task` once on the main loop of the UI thread (GLib's default
// context). Any thread.
void post_to_main_loop(std::function<void()> task) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

// Where the system cannot give a descriptor for the child (kernels before
// 5.3, sandboxes that refuse the call), a thread of its own waits for the
// end instead. It leaves the child waitable (WNOWAIT), so reaping stays with
// wait(), and it outlives the process object if it must.
class EndWaiter {
  public:
    explicit EndWaiter(pid_t pid) {
        std::thread([state = state_, pid] {
            siginfo_t info{};
            while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
                   errno == EINTR) {
            }
            // Also when it fails (reaped by another wait): the child has ended.
            std::function<void()> report;
            {
                std::lock_guard lock(state->mutex);
                state->ended = true;
                report = std::move(state->on_end);
            }
            state->changed.notify_all();
            if (report) post_to_main_loop(std::move(report));
        }).detach();
    }
    ~EndWaiter() {
        // Nothing is reported for a process that is no longer ours.
        std::lock_guard lock(state_->mutex);
        state_->on_end = nullptr;
    }

    void watch(std::function<void()> on_end) {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->ended) {
                state_->on_end = std::move(on_end);
                return;
            }
        }
        post_to_main_loop(std::move(on_end));
    }

    // Whether the child ended within `bound`.
    bool wait(std::chrono::milliseconds bound) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, bound, [this] { return state_->ended; });
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
        std::function<void()> on_end;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class LinuxProcess final : public Process {
  public:
    LinuxProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {
        if (pidfd_ >= 0) return;
        try {
            end_waiter_ = std::make_unique<EndWaiter>(pid);
        } catch (const std::system_error&) {
            // Without a thread either, the end goes unwatched and waits are
            // unbounded, as on a system that has neither.
        }
    }
    ~LinuxProcess() override {
        // The watch goes before the descriptor it polls.
        if (end_watch_) {
            g_source_destroy(end_watch_);
            g_source_unref(end_watch_);
        }
        if (pidfd_ >= 0) close(pidfd_);
    }

    long pid() const override { return pid_; }

    Result<void> ask_to_end() override {
        if (reaped_) return fail("the process has already ended");
        if (kill(pid_, SIGTERM) != 0) return fail(errno_text("kill", errno));
        return {};
    }

    // The pidfd turns readable when the process ends; the main loop of the
    // UI thread (GLib's default context) watches it.
    Result<void> watch_end(std::function<void()> on_end) override {
        if (end_watch_ || watched_) return fail("the process is already watched");
        if (end_waiter_) {
            watched_ = true;
            end_waiter_->watch(std::move(on_end));
            return {};
        }
        if (pidfd_ < 0) return fail("the process cannot be watched");
        watched_ = true;
        end_watch_ = g_unix_fd_source_new(pidfd_, G_IO_IN);
        g_source_set_callback(
            end_watch_, G_SOURCE_FUNC(+[](int, GIOCondition, gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            }),
            new std::function<void()>(std::move(on_end)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        g_source_attach(end_watch_, nullptr);
        return {};
    }

    Result<void> terminate() override {
        if (reaped_) return fail("the process has already ended");
        if (kill(pid_, SIGKILL) != 0) return fail(errno_text("kill", errno));
        return {};
    }

    Result<int> wait(std::chrono::milliseconds bound) override {
        if (reaped_) return status_;
        if (!ended_within(bound)) return fail("the process did not end in time");
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid_, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r < 0) return fail(errno_text("waitpid", errno));
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return status_;
    }

    Result<ProcessEnd> wait_for_end(std::chrono::milliseconds bound) override {
        auto code = wait(bound);
        if (!code) return std::unexpected(code.error());
        return ProcessEnd{.code = signal_ ? 0 : *code, .signal = signal_};
    }

  private:
    bool ended_within(std::chrono::milliseconds bound) {
        if (end_waiter_) return end_waiter_->wait(bound);
        if (pidfd_ < 0) return true;
        pollfd p{pidfd_, POLLIN, 0};
        int n;
        do {
            n = poll(&p, 1, static_cast<int>(bound.count()));
        } while (n < 0 && errno == EINTR);
        return n != 0;
    }

    pid_t pid_;
    int pidfd_;
    std::unique_ptr<EndWaiter> end_waiter_;  // only without a pidfd
    GSource* end_watch_ = nullptr;
    bool watched_ = false;
    bool reaped_ = false;
    int status_ = 0;
    int signal_ = 0;
};

// Where a program may be: itself when it names a folder, else each folder
// of the shell's PATH in turn (an empty entry is the current folder).
std::vector<std::string> program_candidates(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program};
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/bin:/usr/bin";
    std::vector<std::string> out;
    for (;;) {
        const std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        out.push_back((folder.empty() ? "." : folder) + "/" + program);
        if (colon == std::string_view::npos) break;
        folders.remove_prefix(colon + 1);
    }
    return out;
}

// What the child needs, prepared before it exists: between clone and exec
// it shares the shell's memory and may only make async-signal-safe calls.
struct ChildStart {
    const char* const* candidates;
    char* const* argv;
    char* const* envp;
    pid_t shell;
    sigset_t mask;
    int output;  // the pipe's writing end for output and error, or -1
    int error;   // set by the child when it could not exec
};

// Not instrumented by the address sanitizer: its bookkeeping for this
// frame would land in memory the child shares with the shell.
__attribute__((no_sanitize_address)) int start_child(void* arg) {
    auto* start = static_cast<ChildStart*>(arg);
    // Default handling of every signal, whatever the shell set up for itself.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &default_action, nullptr);
    // The engine must not outlive the shell: it has no window or tray of its
    // own, and the next start would launch a second one beside it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        start->error = errno;
        _exit(127);
    }
    // The shell may have died before the line above, when nothing would end us.
    if (getppid() != start->shell) {
        start->error = ESRCH;
        _exit(127);
    }
    // dup2 leaves the copies open across exec, unlike the pipe's own end.
    // A shell started without standard streams may have been given 1 or 2
    // for the pipe itself: that one only loses its close-on-exec flag.
    if (start->output >= 0) {
        for (int target : {STDOUT_FILENO, STDERR_FILENO}) {
            const int done = start->output == target ? fcntl(target, F_SETFD, 0)
                                                     : dup2(start->output, target);
            if (done < 0) {
                start->error = errno;
                _exit(127);
            }
        }
    }
    sigprocmask(SIG_SETMASK, &start->mask, nullptr);
    int error = ENOENT;
    for (const char* const* candidate = start->candidates; *candidate; ++candidate) {
        execve(*candidate, start->argv, start->envp);
        // Like a search on PATH: a folder without it, or one we may not
        // use, sends us on to the next; anything else is the answer.
        if (errno == EACCES) {
            error = EACCES;
        } else if (errno != ENOENT && errno != ENOTDIR && errno != ESTALE && errno != ENODEV &&
                   errno != ETIMEDOUT) {
            error = errno;
            break;
        }
    }
    start->error = error;
    _exit(127);
}

// Reads the process's output until every writer has closed it. Detached: it
// ends with the stream, or with the shell.
void read_output(int fd, OutputSink sink) {
    std::thread([fd, sink = std::move(sink)] {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sink(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
        close(fd);
        sink({});
    }).detach();
}

class LinuxSpawner final : public ProcessSpawner {
  public:
    explicit LinuxSpawner(PidfdOpener open_pidfd) : open_pidfd_(open_pidfd) {}

    Result<std::unique_ptr<Process>> spawn(const std::string& program,
                                           const std::vector<std::string>& environment,
                                           OutputSink output) override {
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const std::vector<std::string> candidates = program_candidates(program);
        std::vector<const char*> candidate_list;
        for (const std::string& c : candidates) candidate_list.push_back(c.c_str());
        candidate_list.push_back(nullptr);

        // Both ends close on exec: the child keeps only its dup2'd copies.
        int pipe_ends[2] = {-1, -1};
        if (output && pipe2(pipe_ends, O_CLOEXEC) != 0) return fail(errno_text("pipe2", errno));
        auto close_pipe = [&pipe_ends] {
            for (int& fd : pipe_ends) {
                if (fd >= 0) close(fd);
                fd = -1;
            }
        };

        ChildStart start{candidate_list.data(), argv, envp.data(), getpid(), {}, pipe_ends[1], 0};
        sigemptyset(&start.mask);

        // A stack of its own for the child; the shell's thread waits (vfork)
        // until the child has exec'd or given up, so the memory stays valid.
        constexpr std::size_t kStack = 256 * 1024;
        void* stack = mmap(nullptr, kStack, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (stack == MAP_FAILED) {
            const int err = errno;
            close_pipe();
            return fail(errno_text("mmap", err));
        }
        // No handler of the shell may run in the child while it shares our
        // memory: every signal waits until the child has its own defaults.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        // The child's parent is this thread: it must live as long as the
        // shell, for the parent-death signal is sent when it ends.
        pid_t pid = clone(start_child, static_cast<char*>(stack) + kStack,
                          CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
        const int clone_error = errno;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        munmap(stack, kStack);
        if (pid < 0) {
            close_pipe();
            return fail(errno_text("clone", clone_error));
        }
        if (start.error != 0) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            close_pipe();
            return fail(errno_text(program.c_str(), start.error));
        }
        if (output) {
            close(pipe_ends[1]);
            read_output(pipe_ends[0], std::move(output));
        }
        return std::make_unique<LinuxProcess>(pid, open_pidfd_(pid));
    }

  private:
    PidfdOpener open_pidfd_;
};

}  // namespace

int open_pidfd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

std::unique_ptr<ProcessSpawner> make_linux_spawner(PidfdOpener open_pidfd) {
    return std::make_unique<LinuxSpawner>(open_pidfd);
}

ProcessSpawner& system_process_spawner() {
    static LinuxSpawner spawner(open_pidfd);
    return spawner;
}

}  // namespace tamri
