// Child processes: start one with an exact environment, learn when it ends,
// end it, wait for it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tamri {

// How a process ended: its exit code, or the signal that ended it where the
// system has signals (then `signal` is non-zero and `code` means nothing).
struct ProcessEnd {
    int code = 0;
    int signal = 0;
};

class Process {
  public:
    virtual ~Process() = default;  // releases handles; never ends the process
    virtual long pid() const = 0;
    // Asks the process to end by itself, so it can save its work first.
    // Fails where the system has no such request for it.
    virtual Result<void> ask_to_end() = 0;
    // Ends the process at once (exit code 1 where the system lets us choose).
    virtual Result<void> terminate() = 0;
    // Waits for the end, at most `bound`; the exit status when it ended.
    virtual Result<int> wait(std::chrono::milliseconds bound) = 0;
    // Like wait, telling an end by a signal from an exit code.
    virtual Result<ProcessEnd> wait_for_end(std::chrono::milliseconds bound) {
        auto code = wait(bound);
        if (!code) return std::unexpected(code.error());
        return ProcessEnd{.code = *code};
    }
    // Runs `on_end` once on the UI thread as soon as the process has ended
    // (at once when it already has), without polling. Once per process.
    // An end that crosses this object's destruction may still be reported,
    // so `on_end` must hold what it uses.
    virtual Result<void> watch_end(std::function<void()> on_end) = 0;
};

// Takes what a process writes to its standard output and error, piece by
// piece in order, on a reading thread of its own; an empty piece says the
// stream has ended (the process and everything that shares its output have
// closed it). It must not block for long: the process waits while it does.
using OutputSink = std::function<void(std::string_view piece)>;

class ProcessSpawner {
  public:
    virtual ~ProcessSpawner() = default;
    // Starts `program` with no arguments and exactly `environment`
    // ("NAME=value" entries). Standard streams and the current folder are
    // inherited, except that output and error go to `output` when one is
    // given. A program without a folder part is searched for on PATH.
    // The process is ended when the shell ends, however it ends; processes
    // that it starts itself are not. Call it from the thread that lives as
    // long as the shell.
    virtual Result<std::unique_ptr<Process>> spawn(const std::string& program,
                                                   const std::vector<std::string>& environment,
                                                   OutputSink output = nullptr) = 0;
};

ProcessSpawner& system_process_spawner();

}  // namespace tamri
