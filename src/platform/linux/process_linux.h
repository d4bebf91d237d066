// The Linux spawner with the one system call it may have to do without
// given to it, so the way the shell copes without it can be shown.
#pragma once

#include <sys/types.h>

#include <memory>

#include "platform/process.h"

namespace tamri {

// A descriptor that becomes readable when the child ends, or -1 where the
// system has none to give.
using PidfdOpener = int (*)(pid_t pid);
int open_pidfd(pid_t pid);

std::unique_ptr<ProcessSpawner> make_linux_spawner(PidfdOpener open_pidfd);

}  // namespace tamri
