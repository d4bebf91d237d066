/*
 * Checks the single-instance lock and the hand-off from a second start to the running one, using
 * real lock files, Unix sockets, child processes and changed environment variables. The fixture
 * gives each test its own folder and points the runtime and temp variables at it, so the lock file
 * and socket land there. A typical test acquires the lock, starts listening with a callback and a
 * way to post tasks, then hands off from the same process and reads what the callback collected.
 * The order matters: a start that holds the lock but has not called listen yet cannot be reached.
 * Raw sockets, forked children and a switch to another user supply the peers that break the rules.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "fakes/scoped_env.h"
#include "platform/portable/instance_frame.h"
#include "platform/portable/instance_payload.h"
#include "platform/single_instance.h"

namespace tamri {

// GoogleTest finds this by argument-dependent lookup, which does not see into the unnamed
// namespace below, so it has to stay in tamri itself. PrintToString escapes unusual bytes, which
// keeps a mismatch such as a stray \xFF visible in the failure text.
void PrintTo(const HandOff& h, std::ostream* os) {
    *os << "cwd " << ::testing::PrintToString(h.cwd) << " args "
        << ::testing::PrintToString(h.args);
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr const char* kId = "com.example.instance-test";
// For hand-offs that are expected to find nobody listening, so that the not_found result comes
// quickly.
const SecondInstanceTimings kQuickLooks{3, 1ms, 2000ms};

// Stands in for the UI thread: runs posted tasks in order.
class UiThread {
  public:
    UiThread() : thread_([this] { run(); }) {}
    // Setting done_ under the mutex keeps the worker from missing the wake-up between testing its
    // condition and going to sleep. Tasks still queued run before the join returns, because run()
    // leaves only when the queue is empty.
    ~UiThread() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // The returned function holds a plain pointer to this object, so it must not be called once
    // the UiThread is gone. It only queues the task and returns without waiting for it to run.
    InstanceLock::Post post() {
        return [this](std::function<void()> task) {
            {
                std::lock_guard lock(mutex_);
                tasks_.push_back(std::move(task));
            }
            changed_.notify_all();
        };
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return done_ || !tasks_.empty(); });
            // Waking with an empty queue can only mean done_ is set. Testing the queue instead of
            // done_ is what lets the remaining tasks finish first.
            if (tasks_.empty()) return;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // The task runs without the mutex, so it may post further tasks without deadlocking,
            // and other threads can post while it runs.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool done_ = false;
    // Declared last because members are constructed in this order: the thread starts in run() at
    // once and needs the mutex, condition, queue and flag to exist already.
    std::thread thread_;
};

// Collects hand-offs on the thread that runs the callback while the test thread reads them, so
// both sides take the mutex. Like UiThread::post(), callback() captures this and needs the object
// to outlive its use.
class Received {
  public:
    InstanceLock::OnHandOff callback() {
        return [this](HandOff h) {
            std::lock_guard lock(mutex_);
            all_.push_back(std::move(h));
        };
    }
    // Returns a copy, so the caller can compare it after the mutex is released, even if another
    // hand-off arrives meanwhile.
    std::vector<HandOff> all() {
        std::lock_guard lock(mutex_);
        return all_;
    }

  private:
    std::mutex mutex_;
    std::vector<HandOff> all_;
};

std::string cwd() {
    return fs::current_path().string();
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/instance-test-XXXXXX";
        // mkdtemp rewrites the X characters in place, hence the writable array, and creates the
        // folder with mode 0700. That makes it acceptable as a runtime folder, which has to be
        // private to its user.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        runtime_.emplace("XDG_RUNTIME_DIR", root_.c_str());
        // The fallback folder too is the test's own.
        tmp_.emplace("TMPDIR", root_.c_str());
    }
    // Runs after the locals of the test body are destroyed, so locks, listeners and threads held
    // there have ended before the folder is deleted.
    void TearDown() override {
        runtime_.reset();
        tmp_.reset();
        fs::remove_all(root_);
    }

    // acquire_instance has three results: an error, success with a null pointer when another
    // instance holds the lock, and success with the lock. The first two are recorded as failures
    // here and both return null, so callers that go on to use the lock assert on it first.
    std::unique_ptr<InstanceLock> acquire_first() {
        auto lock = acquire_instance(kId);
        EXPECT_TRUE(lock) << lock.error().text;
        EXPECT_TRUE(lock && *lock) << "another instance holds the lock";
        return lock ? std::move(*lock) : nullptr;
    }
    // The socket lies beside the lock file, which has the suffix "-sim". The path is copied into
    // sun_path without a length check, so it must stay below that field's 108 bytes on Linux: 25
    // for the folder, 1 for the slash, 25 for the id and 4 for the suffix make 55.
    std::string socket_path() const { return (root_ / (std::string(kId) + "-sic")).string(); }

    // Connects as a raw peer; -1 on failure.
    int connect_raw() const {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_path().c_str());
        // For a Unix stream socket this succeeds as soon as the connection is queued at a
        // listening socket, before anyone accepts it. Tests rely on that to be connected ahead of
        // the listener serving them.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    fs::path root_;
    std::optional<ScopedEnv> runtime_;
    std::optional<ScopedEnv> tmp_;
};

// What a raw peer gets back: the answer bytes, "" when the connection was
// closed without one.
std::string read_answer(int fd) {
    std::string got;
    char buffer[16];
    pollfd p{fd, POLLIN, 0};
    // Each wait is limited to 10 seconds, so a listener that neither answers nor hangs up cannot
    // block the test run. The loop goes on until the peer closes, as an answer may arrive in
    // several pieces.
    while (poll(&p, 1, 10000) == 1) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST_F(SingleInstanceTest, SecondStartSeesTheFirstAndItsHandOffArrives) {
    UiThread ui;
    Received received;
    auto first = acquire_first();
    ASSERT_TRUE(first);
    auto second = acquire_instance(kId);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, nullptr);

    ASSERT_TRUE(first->listen(received.callback(), ui.post()));
    // The last argument mixes valid UTF-8 (C3 AB) with a lone FF byte. The valid pair must arrive
    // unchanged, while FF arrives as EF BF BD, the UTF-8 form of the replacement character U+FFFD.
    const std::vector<std::string> args{"/opt/lumeno/tamri-desktop", "--minimized",
                                        "Zo\xC3\xAB \xFF"};
    EXPECT_EQ(hand_off_to_running_instance(kId, args), HandOffOutcome::answered);
    // The answer waits for the callback, so it has run by now.
    const std::vector<HandOff> expected{
        {{"/opt/lumeno/tamri-desktop", "--minimized", "Zo\xC3\xAB \xEF\xBF\xBD"}, cwd()}};
    EXPECT_EQ(received.all(), expected);
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}), HandOffOutcome::answered);
    EXPECT_EQ(received.all().size(), 2u);

    // Ending the first instance has to remove the socket file as well as free the lock, so the
    // next start can acquire it without any recovery.
    first.reset();
    EXPECT_FALSE(fs::exists(socket_path()));
    EXPECT_TRUE(acquire_first());
}

// A start that takes over from an instance that ends (it started the new
// one) finds the lock and the channel among the descriptors it inherited,
// named by a variable. Only a held lock file and a listening socket at our
// own paths count; the variable goes either way, so the processes this
// start makes never see it.
TEST_F(SingleInstanceTest, TakesOverOnlyTheLockAndChannelReallyHandedToIt) {
    const std::string lock_path = (root_ / (std::string(kId) + "-sim")).string();
    // The flock belongs to this open file description. While the descriptor stays open, a fresh
    // open of the same path by acquire_instance cannot get the lock, which is why the refused
    // values below lead to "another instance runs".
    auto held_lock = [&] {
        int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    };
    // The old path is unlinked first because bind fails on an existing file. Without the listen
    // call the socket is bound to its path but accepts no connections, which is the "silent" case.
    auto socket_at = [](const std::string& path, bool listening) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        unlink(path.c_str());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(::listen(fd, 4), 0);
        }
        return fd;
    };
    const int lock = held_lock();
    const int elsewhere = socket_at((root_ / "elsewhere").string(), true);
    const int silent = socket_at((root_ / "silent").string(), false);
    const int other_file = open((root_ / "other").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int channel = socket_at(socket_path(), true);
    auto fds = [](int a, int b, int c) {
        return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
    };
    // The accepted form is lock, -1, channel. With lock 5 and channel 9 that is "5,-1,9"; a fourth
    // field, the two swapped, an unlocked file, a socket at another path, one that does not
    // listen, or a real descriptor in the middle each spoil it. The numbers 900 and 901 were not
    // opened by this test.
    const std::string refused[] = {
        "",
        "garbage",
        fds(lock, -1, channel) + ",1",
        fds(channel, -1, lock),
        fds(other_file, -1, channel),
        fds(lock, -1, elsewhere),
        fds(lock, -1, silent),
        fds(lock, other_file, channel),
        fds(900, -1, 901),
    };
    // A refused value must leave the named descriptors open: closing the lock here would free it,
    // and a later round would then acquire it instead of seeing another instance.
    for (const std::string& value : refused) {
        SCOPED_TRACE(value);
        ScopedEnv handed("TAMRI_INSTANCE_HANDOVER", value.c_str());
        auto taken = acquire_instance(kId);
        ASSERT_TRUE(taken);
        EXPECT_EQ(*taken, nullptr);  // the lock is held: another instance runs
        EXPECT_EQ(std::getenv("TAMRI_INSTANCE_HANDOVER"), nullptr);
    }

    UiThread ui;
    Received received;
    // Lives outside the block so that the variable's scope ends while the successor keeps the lock
    // and channel.
    std::unique_ptr<InstanceLock> successor;
    {
        ScopedEnv handed("TAMRI_INSTANCE_HANDOVER", fds(lock, -1, channel).c_str());
        auto taken = acquire_instance(kId);
        ASSERT_TRUE(taken && *taken);
        EXPECT_EQ(std::getenv("TAMRI_INSTANCE_HANDOVER"), nullptr);
        successor = std::move(*taken);
    }
    // The descriptors keep their numbers through the takeover. Both must be close-on-exec, or a
    // program started later would inherit them and could keep the lock held.
    for (int fd : {lock, channel}) EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // A start that handed over before the new instance listened is
    // answered once it does.
    const int early = connect_raw();
    ASSERT_GE(early, 0);
    // 1543 is the form number of the frame, and the payload is the working folder followed by the
    // arguments. The whole frame sits in the socket buffer until the successor starts to listen.
    const std::string frame = encode_hand_off_frame(1543, encode_hand_off("/w", {"/p", "--x"}));
    ASSERT_EQ(send(early, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
    ASSERT_TRUE(successor->listen(received.callback(), ui.post()));
    EXPECT_EQ(read_answer(early), encode_hand_off_answer());
    close(early);
    EXPECT_EQ(received.all(), (std::vector<HandOff>{{{"/p", "--x"}, "/w"}}));
    successor.reset();
    EXPECT_TRUE(acquire_first());
    // The lock and channel are left out because they passed to the successor, which has ended.
    // Closing those numbers again could hit an unrelated descriptor that has reused them.
    for (int fd : {elsewhere, silent, other_file}) close(fd);
}

TEST_F(SingleInstanceTest, DeadInstanceFreesTheLockAndItsSocketFileIsRecovered) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The fork comes before this test creates a UiThread, since a child gets only the calling
    // thread. The child therefore runs posted tasks inline.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = acquire_instance(kId);
        bool ok = lock && *lock && (*lock)->listen([](HandOff) {}, [](auto task) { task(); });
        // The byte tells the parent that the lock is held and the socket listens, so the parent
        // never looks too early.
        char c = ok ? '1' : '0';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        // The child must not return from here, or it would carry on through the test program as a
        // second copy of it.
        for (;;) pause();
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 and fail
    // the assertion instead of blocking forever.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, '1');

    auto while_alive = acquire_instance(kId);
    ASSERT_TRUE(while_alive);
    EXPECT_EQ(*while_alive, nullptr);
    // SIGKILL gives the child no chance to clean up. Once waitpid returns, the kernel has closed
    // its descriptors and with them released the lock, but the socket file stays.
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    ASSERT_TRUE(fs::is_socket(socket_path()));  // left behind by the crash

    UiThread ui;
    Received received;
    auto first = acquire_first();
    ASSERT_TRUE(first);
    // Locked but not yet listening: the second start looks, then gives up.
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}, kQuickLooks), HandOffOutcome::not_found);
    // Getting an answer after this shows that the leftover socket file was replaced, because bind
    // refuses a path that already exists.
    ASSERT_TRUE(first->listen(received.callback(), ui.post()));
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}), HandOffOutcome::answered);
    EXPECT_EQ(received.all(), (std::vector<HandOff>{{{"/p"}, cwd()}}));
}

TEST_F(SingleInstanceTest, ProgramsStartedByTheFirstInstanceDoNotKeepItsLock) {
    // The engine outlives a crashed shell at times; it must not block the next start.
    auto first = acquire_first();
    ASSERT_TRUE(first);
    UiThread ui;
    ASSERT_TRUE(first->listen([](HandOff) {}, ui.post()));
    pid_t child = 0;
    char arg0[] = "sleep", arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    // A flock lasts until every copy of its descriptor is closed. If the lock descriptor were
    // inherited across exec, the sleeping child could hold it for 30 seconds and the next start
    // would see a running instance.
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    first.reset();
    auto next = acquire_instance(kId);
    // The child is still running while the lock is acquired, which is the point of the test. It is
    // killed before the assertions so that a failure does not leave it behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(next);
    EXPECT_NE(*next, nullptr);
}

TEST_F(SingleInstanceTest, MalformedFramesAreAnsweredOrDroppedAndIgnored) {
    UiThread ui;
    Received received;
    auto first = acquire_first();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->listen(received.callback(), ui.post()));

    const std::string answer = encode_hand_off_answer();
    struct Case {
        const char* name;
        std::string sent;
        std::string answer;
    };
    // A complete header earns an answer even when its form is unknown or its length too large,
    // while a cut-off frame gets none. The length is in bytes 4 to 7, which replace(4, 4, ...)
    // overwrites. Cutting at 10 bytes ends the data inside its four-byte payload. The s suffix
    // keeps the zero bytes that a plain literal would end at.
    const Case cases[] = {
        {"unknown form", encode_hand_off_frame(7, "/w\0a"s), answer},
        {"length above the cap", encode_hand_off_frame(1543, "").replace(4, 4, "\xFF\xFF\xFF\xFF"),
         answer},
        {"older form", encode_hand_off_frame(1542, "/w|a|b"), answer},
        {"truncated data", encode_hand_off_frame(1543, "/w\0a"s).substr(0, 10), ""},
        {"truncated header", "\x07\x06\0"s, ""},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        int fd = connect_raw();
        ASSERT_GE(fd, 0) << c.name;
        ASSERT_EQ(send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.sent.size()));
        // Closing only the sending side lets the listener see the end of the data at once instead
        // of waiting for its read deadline, while the answer can still come back.
        shutdown(fd, SHUT_WR);
        EXPECT_EQ(read_answer(fd), c.answer) << c.name;
        close(fd);
    }
    // Only the older form, with its parts separated by bars, reaches the callback. The normal
    // hand-off after it shows that the listener survived the bad frames.
    EXPECT_EQ(received.all(), (std::vector<HandOff>{{{"a", "b"}, "/w"}}));
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}), HandOffOutcome::answered);
    EXPECT_EQ(received.all().size(), 2u);
}

TEST_F(SingleInstanceTest, StalledPeerIsDroppedAtTheReadDeadline) {
    UiThread ui;
    Received received;
    auto first = acquire_first();
    ASSERT_TRUE(first);
    // The first of the two times is the read deadline, kept short here so that the stalled peer is
    // dropped quickly.
    ASSERT_TRUE(first->listen(received.callback(), ui.post(), {100ms, 10000ms}));

    int stalled = connect_raw();
    ASSERT_GE(stalled, 0);
    // Two bytes are less than a header, so the listener has to wait for more and cannot reject the
    // frame early.
    ASSERT_EQ(send(stalled, "\x07\x06", 2, MSG_NOSIGNAL), 2);
    // Served after the stalled peer, which keeps its connection open.
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}), HandOffOutcome::answered);
    EXPECT_EQ(received.all().size(), 1u);
    EXPECT_EQ(read_answer(stalled), "");
    close(stalled);
}

TEST_F(SingleInstanceTest, SilentPeersDoNotDelayARealSecondStart) {
    UiThread ui;
    Received received;
    auto first = acquire_first();
    ASSERT_TRUE(first);
    // Each silent peer may keep its connection for the whole read deadline.
    ASSERT_TRUE(first->listen(received.callback(), ui.post(), {5000ms, 10000ms}));
    std::vector<int> silent;
    for (int i = 0; i < 3; ++i) silent.push_back(connect_raw());
    for (int fd : silent) ASSERT_GE(fd, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}, {40, 25ms, 2000ms}),
              HandOffOutcome::answered);
    // Waiting out three silent peers one after another would take 3 x 5000 ms = 15000 ms.
    // Finishing below 2000 ms is possible only if a silent peer does not hold up the others.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_EQ(received.all(), (std::vector<HandOff>{{{"/p"}, cwd()}}));
    for (int fd : silent) close(fd);
}

TEST_F(SingleInstanceTest, PeersThatTrickleInEveryPlaceDoNotKeepARealSecondStartWaiting) {
    UiThread ui;
    Received received;
    auto first = acquire_first();
    ASSERT_TRUE(first);
    // Each trickling peer could keep its place far longer than the second
    // start waits for its answer.
    ASSERT_TRUE(first->listen(received.callback(), ui.post(), {60000ms, 10000ms}));
    // The length is little-endian: bytes 00 00 10 00 are 0x00100000, or 1048576. After the 1000
    // bytes added next, each peer still owes 1047576. The s suffix matters, since a plain literal
    // would be taken as empty at its leading zero byte.
    std::string announced = encode_hand_off_frame(1543, "").replace(4, 4, "\x00\x00\x10\x00"s);
    announced += std::string(1000, 'x');  // of the 1 MiB it announced
    std::vector<int> tricklers;
    for (int i = 0; i < 64; ++i) {
        int fd = connect_raw();
        ASSERT_GE(fd, 0);
        tricklers.push_back(fd);
        ASSERT_EQ(send(fd, announced.data(), announced.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(announced.size()));
    }
    // The limit of 5000 ms is far below the 60000 ms read deadline, so the answer cannot come from
    // the deadline clearing out the other peers.
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}, {40, 25ms, 5000ms}),
              HandOffOutcome::answered);
    EXPECT_EQ(received.all(), (std::vector<HandOff>{{{"/p"}, cwd()}}));
    for (int fd : tricklers) close(fd);
}

// Plays the first instance with a bare socket and no lock, since the hand-off side only needs
// something listening at the path. A peer that was reached but stays quiet must give unanswered,
// not not_found.
TEST_F(SingleInstanceTest, SecondStartGivesUpOnAFirstInstanceThatDoesNotAnswer) {
    const SecondInstanceTimings short_send{40, 25ms, 200ms};
    const std::string big(2 << 20, 'x');  // more than the socket buffers hold
    struct Case {
        const char* name;
        bool accept_and_read;
        std::string arg;
    };
    // In the first two cases the connection stays in the backlog, which is enough for connect to
    // succeed. The small frame then fits the buffers and the wait for an answer runs out; the 2
    // MiB one gets stuck in sending, so that step needs a limit too. The third case reads the
    // frame and keeps silent.
    const Case cases[] = {
        {"never accepts", false, "small"},
        {"never reads", false, big},
        {"reads but never answers", true, "small"},
    };
    for (const Case& c : cases) {
        int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_path().c_str());
        ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(server, 4), 0);
        std::thread reader;
        int stop[2];
        ASSERT_EQ(pipe(stop), 0);
        if (c.accept_and_read) {
            reader = std::thread([&] {
                int peer = accept(server, nullptr, nullptr);
                char buffer[4096];
                pollfd fds[2] = {{peer, POLLIN, 0}, {stop[0], POLLIN, 0}};
                // Reads and discards until the hand-off side closes or the stop pipe becomes
                // readable. The connection stays open meanwhile, so the second start has to give
                // up by its own time limit and not because the peer hung up.
                while (poll(fds, 2, -1) > 0 && !fds[1].revents &&
                       recv(peer, buffer, sizeof buffer, 0) > 0) {
                }
                close(peer);
            });
        }
        EXPECT_EQ(hand_off_to_running_instance(kId, {"/p", c.arg}, short_send),
                  HandOffOutcome::unanswered)
            << c.name;
        ASSERT_EQ(write(stop[1], "x", 1), 1);
        if (reader.joinable()) reader.join();
        close(stop[0]);
        close(stop[1]);
        close(server);
        // Closing a Unix socket does not remove its file, and the bind of the next case would fail
        // on it.
        unlink(socket_path().c_str());
    }
}

TEST_F(SingleInstanceTest, WithoutRuntimeFolderAPrivateTempFolderIsUsed) {
    ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmp("TMPDIR", root_.c_str());
    // The fallback folder is named after the id and the user's number: for user 1000 it ends in
    // "com.example.instance-test-1000".
    const fs::path folder = root_ / (std::string(kId) + "-" + std::to_string(geteuid()));

    // Under this mask a folder created with mode 0700 comes out as 0700 & ~0277 = 0500. The 0700
    // expected below therefore has to be set explicitly after creation. The mask applies to the
    // whole process, so it is put back right after the call.
    mode_t old_mask = umask(0277);  // would leave the owner without write
    auto lock = acquire_instance(kId);
    umask(old_mask);
    ASSERT_TRUE(lock) << lock.error().text;
    ASSERT_TRUE(*lock);
    struct stat st {};
    // lstat does not follow links, so this checks the folder itself and not a target it might
    // point to.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::exists(folder / (std::string(kId) + "-sim")));
    UiThread ui;
    Received received;
    ASSERT_TRUE((*lock)->listen(received.callback(), ui.post()));
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}), HandOffOutcome::answered);
    EXPECT_EQ(received.all().size(), 1u);
}

TEST_F(SingleInstanceTest, ARuntimeFolderThatIsNotPrivateGivesWayToTheTempFolder) {
    ScopedEnv tmp("TMPDIR", root_.c_str());
    const fs::path fallback = root_ / (std::string(kId) + "-" + std::to_string(geteuid()));
    const fs::path runtime = root_ / "runtime";
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    // The link's target is itself private, so the link cases can fail only for being links.
    fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
    struct Case {
        const char* name;
        std::function<void()> make;
        bool root_only;
    };
    auto folder_with = [&](fs::perms perms) {
        // perms is captured by value because this lambda outlives the call that received it. The
        // mode is set in a separate step, as the umask would otherwise remove bits from the ones
        // asked for.
        return [&, perms] {
            fs::create_directory(runtime);
            fs::permissions(runtime, perms, fs::perm_options::replace);
        };
    };
    const Case cases[] = {
        {"missing", [] {}, false},
        {"open to everyone", folder_with(fs::perms::all), false},
        {"readable by others", folder_with(fs::perms::owner_all | fs::perms::others_read), false},
        {"a link to a private folder", [&] { fs::create_directory_symlink(elsewhere, runtime); },
         false},
        {"a file", [&] { std::ofstream(runtime) << "x"; }, false},
        {"another user's",
         [&] {
             folder_with(fs::perms::owner_all)();
             ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        if (c.root_only && geteuid() != 0) continue;  // only root can give a folder away
        c.make();
        ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.c_str());
        {
            auto lock = acquire_instance(kId);
            ASSERT_TRUE(lock) << c.name << ": " << lock.error().text;
            ASSERT_TRUE(*lock) << c.name;
            EXPECT_TRUE(fs::exists(fallback / (std::string(kId) + "-sim"))) << c.name;
            EXPECT_FALSE(fs::exists(runtime / (std::string(kId) + "-sim"))) << c.name;
            UiThread ui;
            ASSERT_TRUE((*lock)->listen([](HandOff) {}, ui.post()));
            EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}), HandOffOutcome::answered)
                << c.name;
        }
        fs::remove_all(runtime);
        fs::remove_all(fallback);
    }
}

TEST_F(SingleInstanceTest, ARuntimeFolderMadeAfterTheFirstStartLeadsToTheRunningOne) {
    const fs::path runtime = root_ / "runtime";
    // The variable names a folder that does not exist yet, which sends the first start to the
    // fallback folder.
    ScopedEnv late("XDG_RUNTIME_DIR", runtime.c_str());
    UiThread ui;
    Received received;
    auto first = acquire_first();  // in the fallback folder
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->listen(received.callback(), ui.post()));

    // Made later in the session, as the first program to need it does.
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // The runtime folder is usable now, yet nobody holds a lock in it. A start that looked only
    // there would succeed and two instances would run, so the fallback folder has to be checked as
    // well.
    auto second = acquire_instance(kId);
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ(*second, nullptr);
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}), HandOffOutcome::answered);
    EXPECT_EQ(received.all(), (std::vector<HandOff>{{{"/p"}, cwd()}}));

    // Once it has ended, the next start lives in the runtime folder, and a
    // start after that finds it there.
    first.reset();
    auto next = acquire_first();
    ASSERT_TRUE(next);
    EXPECT_TRUE(fs::exists(runtime / (std::string(kId) + "-sim")));
    ASSERT_TRUE(next->listen(received.callback(), ui.post()));
    auto third = acquire_instance(kId);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, nullptr);
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/q"}), HandOffOutcome::answered);
    EXPECT_EQ(received.all().size(), 2u);
}

TEST_F(SingleInstanceTest, TempFolderThatIsNotPrivateIsRefused) {
    ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmp("TMPDIR", root_.c_str());
    const fs::path folder = root_ / (std::string(kId) + "-" + std::to_string(geteuid()));
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);

    struct Case {
        const char* name;
        std::function<void()> make;
        bool root_only;
    };
    const Case cases[] = {
        {"open to others",
         [&] {
             fs::create_directory(folder);
             fs::permissions(folder,
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec,
                             fs::perm_options::replace);
         },
         false},
        {"a link to a private folder", [&] { fs::create_directory_symlink(elsewhere, folder); },
         false},
        {"a file", [&] { std::ofstream(folder) << "x"; }, false},
        {"another user's",
         [&] {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
             ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        if (c.root_only && geteuid() != 0) continue;  // only root can give a folder away
        c.make();
        // An unsuitable runtime folder leaves the temp folder to turn to, but there is no further
        // place after this one, so the result is an error instead of a null lock.
        auto lock = acquire_instance(kId);
        ASSERT_FALSE(lock) << c.name;
        EXPECT_EQ(lock.error().text, folder.string() + " is not a private folder of this user")
            << c.name;
        // The sending side has to judge the folder too: it reports not_found for one that is not
        // private.
        EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}, kQuickLooks),
                  HandOffOutcome::not_found);
        // Removes a link without touching its target, so "elsewhere" survives for later use. It
        // also fails on a folder with contents, so a refused start must not have left files
        // inside.
        fs::remove(folder);
    }
}

// Runs `body` in a child process as the unprivileged user; returns its exit code.
int as_other_user(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
        // The group has to change first, since after setuid the process no longer has the right to
        // change it. Exit code 100 marks a failure of this step, apart from the small codes the
        // bodies return.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        // _exit skips the exit handlers and destructors copied from the parent, which belong to
        // the parent's test run.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SingleInstanceTest, PeersOfAnotherUserAreDroppedUnanswered) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    UiThread ui;
    Received received;
    auto first = acquire_first();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->listen(received.callback(), ui.post()));
    // Let the other user reach the socket at all.
    fs::permissions(root_, fs::perms::all, fs::perm_options::replace);
    fs::permissions(socket_path(), fs::perms::all, fs::perm_options::replace);

    // The frame is well formed, so a missing answer is down to who sent it and not to its content.
    const std::string frame = encode_hand_off_frame(1543, "/w\0/p"s);
    // The child reports by exit code: 0 for dropped without an answer, 1 for answered, 2 for no
    // connection and 3 for an unexpected send error. MSG_NOSIGNAL turns a hang-up into EPIPE;
    // otherwise SIGPIPE would kill the child and the result would be -1.
    int code = as_other_user([&] {
        int fd = connect_raw();
        if (fd < 0) return 2;
        // The listener may already have hung up on us.
        if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) < 0)
            return errno == EPIPE || errno == ECONNRESET ? 0 : 3;
        return read_answer(fd).empty() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(received.all().empty());
}

TEST_F(SingleInstanceTest, HandsOffOnlyToAListenerOfTheSameUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    fs::permissions(root_, fs::perms::all, fs::perm_options::replace);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must change user before it creates the socket, because the credentials a
        // connecting peer sees are those in force when the listener called listen.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        int server = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_path().c_str());
        bool ok = bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  listen(server, 4) == 0;
        chmod(socket_path().c_str(), 0777);
        char c = ok ? '1' : '0';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        // Would answer anything, if it were asked.
        for (;;) {
            int peer = accept(server, nullptr, nullptr);
            std::string answer = encode_hand_off_answer();
            // A peer that leaves without waiting can make this send fail and end the child. That
            // does no harm, as the parent ignores its exit status.
            if (send(peer, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) _exit(1);
            close(peer);
        }
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, '1');
    // The listener is reachable and ready to answer, so a hand-off that did not compare users
    // would come back as answered.
    EXPECT_EQ(hand_off_to_running_instance(kId, {"/p"}, kQuickLooks), HandOffOutcome::not_found);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace tamri
