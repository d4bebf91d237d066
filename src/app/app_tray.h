// The tray of this application: its items wired to the window, the engine
// and the update check.
#pragma once

#include "app/options.h"
#include "base/result.h"

namespace tamri {

class App;

// A packaged install leaves out start at sign-in and updates, a shell that
// does not update itself leaves out updates.
Result<void> build_tray(App& app, const SetupOptions& options);

}  // namespace tamri
