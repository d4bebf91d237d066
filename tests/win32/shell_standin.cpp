// Stands in for the shell in the job test: finds and starts the engine the
// way the shell does, with the real services, then waits to be killed. Ends
// by itself after two minutes.
#include <windows.h>

#include <cstdio>

#include "engine/engine_launch.h"
#include "platform/engine_files.h"
#include "platform/process.h"
#include "platform/process_info.h"

int main() {
    using namespace tamri;
    const std::string program = resolve_engine_path(environment_variable(kEngineOverrideVariable),
                                                    executable_path(), kEngineFileName);
    const std::vector<std::string> environment =
        engine_environment(environment_entries(), 47999, "test-token", current_process_id(), true);
    auto engine = system_process_spawner().spawn(program, environment);
    if (!engine) {
        std::fprintf(stderr, "%s\n", engine.error().text.c_str());
        return 3;
    }
    Sleep(120000);
    return 0;
}
