// A launcher that records what it was asked to open and answers with a
// chosen shell result code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/launcher.h"

namespace tamri {

class FakeLauncher final : public Launcher {
  public:
    struct Call {
        std::string program;
        std::string parameters;
    };

    Result<std::intptr_t> open(const std::string& program, const std::string& parameters) override {
        calls.push_back({program, parameters});
        if (on_open) on_open();
        return code;
    }
    std::string error_text(std::intptr_t code) override {
        return "system text " + std::to_string(code);
    }

    Result<std::intptr_t> code = 42;
    std::vector<Call> calls;
    std::function<void()> on_open;
};

}  // namespace tamri
