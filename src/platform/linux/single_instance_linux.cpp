// One instance per user: a lock file held with flock (the system drops it
// when the process dies, however it dies) and a Unix stream socket beside
// it that receives hand-offs. Both live in the user's runtime folder, or in
// a private temp folder while that is missing.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/linux/instance_handover_linux.h"
#include "platform/linux/unique_fd.h"
#include "platform/portable/instance_frame.h"
#include "platform/single_instance.h"

namespace tamri {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLockSuffix = "-sim";
constexpr std::string_view kChannelSuffix = "-sic";
constexpr int kBacklog = 16;

std::string describe(std::string_view what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// The runtime folder is only ours to use when nobody else can have made it
// or can enter it: otherwise another account could hold our lock and make
// every start end at once, or read what we hand over.
bool private_folder(const std::string& folder) {
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 0777) == 0700;
}

// $XDG_RUNTIME_DIR when it is a private folder of ours.
std::optional<std::string> runtime_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && private_folder(runtime)) return std::string(runtime);
    return std::nullopt;
}

// A folder of our own under the temp folder, which stands in while there is
// no runtime folder. A shared temp folder is only usable through a folder
// that nobody else can have made or can enter.
std::string fallback_folder(std::string_view identifier) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    return folder + "/" + std::string(identifier) + "-" + std::to_string(geteuid());
}

Result<std::string> make_fallback_folder(std::string_view identifier) {
    std::string folder = fallback_folder(identifier);
    if (mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits that the owner needs.
        if (chmod(folder.c_str(), 0700) != 0)
            return fail(describe("could not set the mode of", folder, errno));
    } else if (errno != EEXIST) {
        return fail(describe("could not create the folder", folder, errno));
    }
    if (!private_folder(folder)) return fail(folder + " is not a private folder of this user");
    return folder;
}

// Locks the file at `path` (made when `create`) into `out` when no other
// process holds it; `busy` when one does, `missing` when there is no file.
enum class LockState { taken, busy, missing };
Result<LockState> take_lock(const std::string& path, bool create, UniqueFd& out) {
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600));
    if (!fd) {
        if (!create && errno == ENOENT) return LockState::missing;
        return fail(describe("could not open the instance lock", path, errno));
    }
    while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return LockState::busy;
        return fail(describe("could not lock", path, errno));
    }
    out = std::move(fd);
    return LockState::taken;
}

Result<sockaddr_un> socket_address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return fail("the path is too long for a socket: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool same_user(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == geteuid();
}

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits for `events` on `fd` until the deadline; false on time-out, on an
// error, or when `wake` (if any) becomes readable.
bool wait_for(int fd, short events, Clock::time_point deadline, int wake = -1) {
    for (;;) {
        int left = remaining_ms(deadline);
        if (left == 0) return false;
        pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        int n = poll(fds, wake >= 0 ? 2 : 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (wake >= 0 && fds[1].revents) return false;
        return true;
    }
}

// Sends all of `data` before the deadline, never raising SIGPIPE.
bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
        ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

// State shared between the listener thread and the tasks it posts, which
// may outlive the listener. `done` wakes the listener when a task has run.
struct HandledSignal {
    std::mutex mutex;
    std::set<std::uint64_t> handled;
    UniqueFd done;
};

// One peer's connection: its frame comes in, its hand-off waits for the UI
// thread, its answer goes out. Each step has a deadline of its own, so no
// peer can hold up another.
struct Peer {
    enum class Step { reading, delivering, answering };
    UniqueFd fd;
    Step step = Step::reading;
    Clock::time_point deadline;
    HandOffFrameReader reader;
    std::uint64_t ticket = 0;
    std::string answer;
};

// Peers served at once. When all are taken, a newcomer takes the place of
// the peer that has been sending the longest: a real second start sends its
// hand-off whole at once, so peers that trickle or stay silent can never
// keep it waiting.
constexpr std::size_t kMaxPeers = 64;
// Connections taken in one round, well below kMaxPeers, so a peer accepted
// in a round is read before enough newcomers could come to displace it.
constexpr std::size_t kMaxAcceptsPerRound = kMaxPeers / 4;
constexpr auto kAnswerDeadline = std::chrono::seconds(1);

class Listener {
  public:
    Listener(UniqueFd socket, UniqueFd wake, UniqueFd done, InstanceLock::OnHandOff on_hand_off,
             InstanceLock::Post post, InstanceListenerTimings timings)
        : socket_(std::move(socket)),
          wake_(std::move(wake)),
          on_hand_off_(std::move(on_hand_off)),
          post_(std::move(post)),
          timings_(timings) {
        signal_->done = std::move(done);
        thread_ = std::thread([this] { run(); });
    }

    ~Listener() { stop(); }

    // Stops taking connections and gives the socket back, still listening:
    // connections that come meanwhile wait for whoever listens next.
    UniqueFd stop() {
        if (thread_.joinable()) {
            std::uint64_t one = 1;
            // The thread may be in poll(); the eventfd wakes it.
            while (write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
            }
            thread_.join();
        }
        return std::move(socket_);
    }

  private:
    void run() {
        std::vector<pollfd> fds;
        for (;;) {
            fds.assign({{wake_.get(), POLLIN, 0},
                        {signal_->done.get(), POLLIN, 0},
                        {can_take() ? socket_.get() : -1, POLLIN, 0}});
            Clock::time_point next = Clock::time_point::max();
            for (const Peer& peer : peers_) {
                short events = peer.step == Peer::Step::reading     ? POLLIN
                               : peer.step == Peer::Step::answering ? POLLOUT
                                                                    : 0;
                fds.push_back({peer.fd.get(), events, 0});
                next = std::min(next, peer.deadline);
            }
            int n = poll(fds.data(), fds.size(),
                         next == Clock::time_point::max() ? -1 : remaining_ms(next));
            if (n < 0 && errno != EINTR) return;
            if (n > 0 && fds[0].revents) return;
            if (n > 0 && fds[1].revents) take_handled();
            for (std::size_t i = 0; n > 0 && i < peers_.size(); ++i) {
                if (fds[3 + i].revents) step(peers_[i]);
            }
            const auto now = Clock::now();
            for (Peer& peer : peers_) {
                if (peer.step == Peer::Step::delivering && peer.deadline <= now) {
                    // The UI thread is busy: answer anyway, as the sender
                    // gives up after its own time-out.
                    start_answer(peer);
                } else if (peer.deadline <= now) {
                    peer.fd.reset();  // a peer that stalls is dropped
                }
            }
            std::erase_if(peers_, [](const Peer& p) { return !p.fd; });
            if (n > 0 && fds[2].revents) accept_peers();
        }
    }

    // Room for one more peer: a free place, or one still reading to give up.
    bool can_take() const {
        return peers_.size() < kMaxPeers ||
               std::any_of(peers_.begin(), peers_.end(),
                           [](const Peer& p) { return p.step == Peer::Step::reading; });
    }

    void drop_longest_reading() {
        auto oldest = peers_.end();
        for (auto it = peers_.begin(); it != peers_.end(); ++it) {
            if (it->step == Peer::Step::reading &&
                (oldest == peers_.end() || it->deadline < oldest->deadline))
                oldest = it;
        }
        if (oldest != peers_.end()) peers_.erase(oldest);
    }

    void accept_peers() {
        for (std::size_t taken = 0; taken < kMaxAcceptsPerRound && can_take(); ++taken) {
            UniqueFd fd(accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!fd) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    // Out of descriptors and the like: pause instead of
                    // spinning on a connection that stays pending.
                    wait_for(wake_.get(), POLLIN, Clock::now() + std::chrono::milliseconds(100));
                }
                return;
            }
            // Only this user's own processes may hand over; others get nothing.
            if (!same_user(fd.get())) continue;
            if (peers_.size() >= kMaxPeers) drop_longest_reading();
            Peer peer;
            peer.fd = std::move(fd);
            peer.deadline = Clock::now() + timings_.read_deadline;
            peers_.push_back(std::move(peer));
        }
    }

    void step(Peer& peer) {
        if (peer.step == Peer::Step::reading) {
            char buffer[16384];
            ssize_t n =
                recv(peer.fd.get(), buffer, std::min(sizeof buffer, peer.reader.missing()), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                peer.fd.reset();  // the peer left before it finished
                return;
            }
            peer.reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            if (peer.reader.state() == HandOffFrameReader::State::incomplete) return;
            // Other forms are answered and otherwise ignored.
            std::optional<HandOff> hand_off;
            if (peer.reader.state() == HandOffFrameReader::State::complete)
                hand_off = decode_hand_off(peer.reader.form(), peer.reader.data());
            if (hand_off)
                deliver(peer, std::move(*hand_off));
            else
                start_answer(peer);
        } else if (peer.step == Peer::Step::answering) {
            ssize_t n = send(peer.fd.get(), peer.answer.data(), peer.answer.size(),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n > 0) peer.answer.erase(0, static_cast<std::size_t>(n));
            if (n <= 0 || peer.answer.empty()) peer.fd.reset();
        } else {
            // A peer that hangs up while its hand-off waits: nothing to answer.
            peer.fd.reset();
        }
    }

    // Runs the callback on the UI thread; the sender is answered once it has
    // returned, so its wait covers the reveal of the window.
    void deliver(Peer& peer, HandOff hand_off) {
        peer.step = Peer::Step::delivering;
        peer.ticket = ++posted_;
        peer.deadline = Clock::now() + timings_.handled_wait;
        post_([signal = signal_, ticket = peer.ticket, callback = on_hand_off_,
               hand_off = std::move(hand_off)]() mutable {
            callback(std::move(hand_off));
            std::lock_guard lock(signal->mutex);
            signal->handled.insert(ticket);
            std::uint64_t one = 1;
            while (write(signal->done.get(), &one, sizeof one) < 0 && errno == EINTR) {
            }
        });
    }

    void take_handled() {
        std::uint64_t count;
        while (read(signal_->done.get(), &count, sizeof count) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(signal_->mutex);
        for (Peer& peer : peers_) {
            if (peer.step == Peer::Step::delivering && signal_->handled.erase(peer.ticket))
                start_answer(peer);
        }
        // Tickets of peers that went meanwhile are not needed any more.
        signal_->handled.clear();
    }

    void start_answer(Peer& peer) {
        peer.step = Peer::Step::answering;
        peer.answer = encode_hand_off_answer();
        peer.deadline = Clock::now() + kAnswerDeadline;
    }

    UniqueFd socket_;
    UniqueFd wake_;
    InstanceLock::OnHandOff on_hand_off_;
    InstanceLock::Post post_;
    InstanceListenerTimings timings_;
    std::shared_ptr<HandledSignal> signal_ = std::make_shared<HandledSignal>();
    std::uint64_t posted_ = 0;
    std::vector<Peer> peers_;
    std::thread thread_;
};

class LinuxInstanceLock final : public InstanceLock {
  public:
    // `channel`: the listening socket at `socket_path`, when it was handed
    // over with the lock.
    LinuxInstanceLock(UniqueFd lock, UniqueFd second_lock, std::string socket_path,
                      UniqueFd channel = {})
        : lock_(std::move(lock)),
          second_lock_(std::move(second_lock)),
          socket_path_(std::move(socket_path)),
          channel_(std::move(channel)) {}

    ~LinuxInstanceLock() override {
        if (!listener_) return;
        listener_.reset();
        // Still ours: nobody else can bind here while we hold the lock.
        unlink(socket_path_.c_str());
    }

    Result<void> listen(OnHandOff on_hand_off, Post post,
                        InstanceListenerTimings timings) override {
        if (listener_) return fail("the instance lock already receives hand-offs");
        if (channel_)
            return start_listener(std::move(channel_), std::move(on_hand_off), std::move(post),
                                  timings);
        auto address = socket_address(socket_path_);
        if (!address) return std::unexpected(address.error());
        UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket) return fail(describe("could not create a socket for", socket_path_, errno));
        // What is there was left by an instance that died: the lock is ours.
        if (unlink(socket_path_.c_str()) != 0 && errno != ENOENT)
            return fail(describe("could not remove", socket_path_, errno));
        if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
            return fail(describe("could not bind", socket_path_, errno));
        if (::listen(socket.get(), kBacklog) != 0) {
            int err = errno;
            unlink(socket_path_.c_str());
            return fail(describe("could not listen on", socket_path_, err));
        }
        return start_listener(std::move(socket), std::move(on_hand_off), std::move(post), timings);
    }

    Result<void> start_successor(const std::string& executable,
                                 const std::vector<std::string>& args) override {
        UniqueFd channel = listener_ ? listener_->stop() : std::move(channel_);
        listener_.reset();
        if (!channel) return fail("the instance lock receives no hand-offs to pass on");
        // The socket's file stays: it is the new process's now.
        return start_instance_successor(executable, args, lock_.get(),
                                        second_lock_ ? second_lock_.get() : -1, channel.get());
    }

  private:
    Result<void> start_listener(UniqueFd socket, OnHandOff on_hand_off, Post post,
                                InstanceListenerTimings timings) {
        if (fcntl(socket.get(), F_SETFL, fcntl(socket.get(), F_GETFL) | O_NONBLOCK) != 0)
            return fail(describe("could not use the socket", socket_path_, errno));
        UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        UniqueFd done(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wake || !done) {
            int err = errno;
            unlink(socket_path_.c_str());
            return fail(std::string("could not create an eventfd: ") + std::strerror(err));
        }
        try {
            listener_ =
                std::make_unique<Listener>(std::move(socket), std::move(wake), std::move(done),
                                           std::move(on_hand_off), std::move(post), timings);
        } catch (const std::system_error& e) {
            unlink(socket_path_.c_str());
            return fail(std::string("could not start the hand-off thread: ") + e.what());
        }
        return {};
    }

    UniqueFd lock_;  // released last
    UniqueFd second_lock_;
    std::string socket_path_;
    UniqueFd channel_;
    std::unique_ptr<Listener> listener_;
};

// The running instance's channel, in the first of `paths` where one listens.
class SocketTarget final : public HandOffTarget {
  public:
    explicit SocketTarget(std::vector<std::string> paths) : paths_(std::move(paths)) {}

    // A Linux start shows nothing before its channel: what fails that early
    // is said on standard error.
    bool bring_forward_start_message() override { return false; }

    bool look() override {
        for (const std::string& path : paths_) {
            if (look_at(path)) return true;
        }
        return false;
    }

    HandOffOutcome send(std::uint32_t form, std::string_view data,
                        std::chrono::milliseconds timeout) override {
        auto deadline = Clock::now() + timeout;
        if (!connection_ ||
            !send_all(connection_.get(), encode_hand_off_frame(form, data), deadline))
            return HandOffOutcome::unanswered;
        std::string answer;
        char buffer[4];
        while (answer.size() < sizeof buffer) {
            if (!wait_for(connection_.get(), POLLIN, deadline)) return HandOffOutcome::unanswered;
            ssize_t n = recv(connection_.get(), buffer, sizeof buffer - answer.size(), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) return HandOffOutcome::unanswered;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        return HandOffOutcome::answered;
    }

  private:
    bool look_at(const std::string& path) {
        auto address = socket_address(path);
        if (!address) return false;
        connection_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!connection_) return false;
        // Refused or missing: no listener yet, or one that died. A full
        // backlog (EAGAIN) is worth another look too.
        if (connect(connection_.get(), reinterpret_cast<const sockaddr*>(&*address),
                    sizeof *address) != 0) {
            connection_.reset();
            return false;
        }
        // Our command line goes to our own user's process only.
        if (!same_user(connection_.get())) {
            connection_.reset();
            return false;
        }
        return true;
    }

    std::vector<std::string> paths_;
    UniqueFd connection_;
};

std::string current_directory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) return buffer.c_str();
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "";
        buffer.resize(buffer.size() * 2);
    }
}

bool valid_identifier(std::string_view identifier) {
    return !identifier.empty() && identifier.find('/') == std::string_view::npos &&
           identifier != "." && identifier != "..";
}

}  // namespace

// The lock and the channel live in the runtime folder. While that folder is
// missing, they live in the fallback folder; the runtime folder is often made
// later in the session (by the first program that needs it), so a start that
// finds it also checks the fallback lock, and a start in the fallback folder
// takes the runtime folder's lock too once it is there. Two starts thus
// always meet at one lock, whichever folder each found.
Result<std::unique_ptr<InstanceLock>> acquire_instance(std::string_view identifier) {
    if (!valid_identifier(identifier)) return fail("the application identifier is not a file name");
    const std::string name = "/" + std::string(identifier);
    // The instance this one takes over from handed its lock on.
    std::vector<HandedPlace> places;
    if (auto runtime = runtime_folder())
        places.push_back({*runtime + name + std::string(kLockSuffix),
                          *runtime + name + std::string(kChannelSuffix)});
    if (const std::string fallback = fallback_folder(identifier); private_folder(fallback))
        places.push_back({fallback + name + std::string(kLockSuffix),
                          fallback + name + std::string(kChannelSuffix)});
    if (std::optional<HandedInstance> handed = take_handed_instance(places))
        return std::make_unique<LinuxInstanceLock>(
            std::move(handed->lock), std::move(handed->second_lock),
            std::move(handed->channel_path), std::move(handed->channel));
    UniqueFd lock, second_lock;
    if (auto runtime = runtime_folder()) {
        auto taken = take_lock(*runtime + name + std::string(kLockSuffix), true, lock);
        if (!taken) return std::unexpected(taken.error());
        if (*taken != LockState::taken) return std::unique_ptr<InstanceLock>();
        // A shell that started before the runtime folder was there. Another
        // user's folder is not asked: nobody else may stop our start.
        const std::string fallback = fallback_folder(identifier);
        if (private_folder(fallback)) {
            UniqueFd probe;
            auto probed = take_lock(fallback + name + std::string(kLockSuffix), false, probe);
            if (probed && *probed == LockState::busy) return std::unique_ptr<InstanceLock>();
        }
        return std::make_unique<LinuxInstanceLock>(std::move(lock), UniqueFd(),
                                                   *runtime + name + std::string(kChannelSuffix));
    }
    auto folder = make_fallback_folder(identifier);
    if (!folder) return std::unexpected(folder.error());
    auto taken = take_lock(*folder + name + std::string(kLockSuffix), true, lock);
    if (!taken) return std::unexpected(taken.error());
    if (*taken != LockState::taken) return std::unique_ptr<InstanceLock>();
    // The runtime folder may have appeared since it was looked for.
    if (auto runtime = runtime_folder()) {
        auto also = take_lock(*runtime + name + std::string(kLockSuffix), true, second_lock);
        if (also && *also != LockState::taken) return std::unique_ptr<InstanceLock>();
    }
    return std::make_unique<LinuxInstanceLock>(std::move(lock), std::move(second_lock),
                                               *folder + name + std::string(kChannelSuffix));
}

HandOffOutcome hand_off_to_running_instance(std::string_view identifier,
                                            const std::vector<std::string>& args,
                                            const SecondInstanceTimings& timings) {
    if (!valid_identifier(identifier)) return HandOffOutcome::not_found;
    // The running shell listens in one of the two folders (see acquire_instance).
    const std::string channel = "/" + std::string(identifier) + std::string(kChannelSuffix);
    std::vector<std::string> paths;
    if (auto runtime = runtime_folder()) paths.push_back(*runtime + channel);
    if (const std::string fallback = fallback_folder(identifier); private_folder(fallback))
        paths.push_back(fallback + channel);
    if (paths.empty()) return HandOffOutcome::not_found;
    SocketTarget target(std::move(paths));
    return hand_off_to_first_instance(
        target, current_directory(), args, [](auto pause) { std::this_thread::sleep_for(pause); },
        timings);
}

}  // namespace tamri
