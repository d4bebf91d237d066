/*
 * Passes a running instance's locks and listening socket to a newly started process. The
 * descriptors stay open across the exec, and their numbers travel in an environment variable. The
 * starting side forks, execs and learns through a pipe whether the exec worked. The started side
 * reads the variable and takes ownership only after checking the descriptors against the places it
 * is given.
 */
#include "platform/linux/instance_handover_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace tamri {
namespace {

// The whole text must be a number from -1 up, where -1 stands for no descriptor: "7" gives 7,
// while "", "7x" and "-2" give nothing.
std::optional<int> parse_fd(std::string_view text) {
    int fd = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (ec != std::errc() || end != text.data() + text.size() || fd < -1) return std::nullopt;
    return fd;
}

// Device and inode are compared, so a lock file replaced at that path since it was opened does not
// match. A symbolic link there fails too, as lstat() does not follow it.
bool same_file(int fd, const std::string& path) {
    struct stat by_fd {
    }, by_path{};
    return fstat(fd, &by_fd) == 0 && S_ISREG(by_fd.st_mode) && lstat(path.c_str(), &by_path) == 0 &&
           S_ISREG(by_path.st_mode) && by_fd.st_dev == by_path.st_dev &&
           by_fd.st_ino == by_path.st_ino;
}

// Ours already, through the descriptor we inherited: taking it again on
// that descriptor succeeds, while it would fail for anyone else's.
bool held_lock(int fd, const std::string& path) {
    if (!same_file(fd, path)) return false;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool listening_at(int fd, const std::string& path) {
    int accepting = 0;
    socklen_t size = sizeof accepting;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0 || !accepting)
        return false;
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path))
        return false;
    // The returned length may or may not count a terminating null, so the name ends at whichever
    // comes first. An abstract socket's name starts with a null and comes out empty.
    const std::string_view bound(
        address.sun_path, strnlen(address.sun_path, length - offsetof(sockaddr_un, sun_path)));
    return bound == path;
}

bool keep_from_children(int fd) {
    return fd < 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

// Success means that the exec worked, not that the successor is ready. The caller's descriptors
// stay open, and their close-on-exec flags are unchanged, since the child clears only its own
// copies.
Result<void> start_instance_successor(const std::string& executable,
                                      const std::vector<std::string>& args, int lock,
                                      int second_lock, int channel) {
    // Everything the child needs is made here: between fork and exec it may
    // only make calls that are safe in a copy of a process with threads.
    const std::string handed = std::string(kInstanceHandOverVariable) + "=" + std::to_string(lock) +
                               "," + std::to_string(second_lock) + "," + std::to_string(channel);
    std::vector<char*> envp;
    const std::string prefix = std::string(kInstanceHandOverVariable) + "=";
    // An entry left from an earlier hand-over is dropped, or the successor could find the old
    // numbers first.
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with(prefix)) envp.push_back(*e);
    envp.push_back(const_cast<char*>(handed.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return fail(std::string("could not start again: ") + std::strerror(errno));
    UniqueFd read_end(ready[0]), write_end(ready[1]);

    const pid_t pid = fork();
    if (pid < 0) return fail(std::string("could not start again: ") + std::strerror(errno));
    if (pid == 0) {
        // The one start that may inherit them.
        for (int fd : {lock, second_lock, channel})
            if (fd >= 0) fcntl(fd, F_SETFD, 0);
        // The signal mask survives an exec: whatever the calling thread had blocked would stay
        // blocked in the successor.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(executable.c_str(), argv.data(), envp.data());
        const int err = errno;
        while (write(write_end.get(), &err, sizeof err) < 0 && errno == EINTR) {
        }
        // Unlike exit(), this does not run the exit handlers or flush the stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // With this copy of the write end open, the read below would never see the end of the pipe
    // after a successful exec.
    write_end.reset();
    // The exec closes the pipe; a failed one sends its error first.
    int err = 0;
    ssize_t n;
    while ((n = read(read_end.get(), &err, sizeof err)) < 0 && errno == EINTR) {
    }
    // Bytes arrive only when the exec failed; the child is then about to exit and is reaped here.
    // A started successor is not waited for.
    if (n > 0) {
        waitpid(pid, nullptr, 0);
        return fail("could not start " + executable + " again: " + std::strerror(err));
    }
    return {};
}

// The value reads "lock,second lock,channel": "5,-1,7" means lock 5, no second lock and socket 7.
std::optional<HandedInstance> take_handed_instance(const std::vector<HandedPlace>& places) {
    const char* value = std::getenv(kInstanceHandOverVariable);
    if (!value) return std::nullopt;
    const std::string text = value;
    // Removed whatever the checks below decide, so that processes started later do not inherit the
    // numbers. The text was copied first, as the pointer may not outlast this call.
    unsetenv(kInstanceHandOverVariable);
    const std::size_t first = text.find(',');
    const std::size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos) return std::nullopt;
    const auto lock = parse_fd(std::string_view(text).substr(0, first));
    const auto other = parse_fd(std::string_view(text).substr(first + 1, second - first - 1));
    const auto channel = parse_fd(std::string_view(text).substr(second + 1));
    if (!lock || !other || !channel || *lock < 0 || *channel < 0) return std::nullopt;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (!held_lock(*lock, places[i].lock_path)) continue;
        if (!listening_at(*channel, places[i].channel_path)) return std::nullopt;
        // The second lock must belong to a different place than the first: with places A and B and
        // the first lock on A, only B's lock file will do.
        if (*other >= 0) {
            bool found = false;
            for (std::size_t j = 0; j < places.size(); ++j)
                found = found || (j != i && held_lock(*other, places[j].lock_path));
            if (!found) return std::nullopt;
        }
        // The flag was cleared for the one exec; set again, it keeps later children from holding
        // the locks or the socket open.
        if (!keep_from_children(*lock) || !keep_from_children(*other) ||
            !keep_from_children(*channel))
            return std::nullopt;
        return HandedInstance{UniqueFd(*lock), UniqueFd(*other), UniqueFd(*channel),
                              places[i].channel_path};
    }
    return std::nullopt;
}

}  // namespace tamri
