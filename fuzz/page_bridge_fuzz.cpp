// The page command bridge on arbitrary messages, as any page could send
// them. Beyond crashes, it checks that every reply is one JSON object holding
// either "ok" or "error", and that nothing but the main window's own pages is
// ever answered with "ok".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/page_bridge.h"
#include "fakes/app_fakes.h"

namespace {

using namespace tamri;

[[noreturn]] void broken(const char* what, std::string_view message, const std::string& reply) {
    std::fprintf(stderr, "%s\nmessage: %.*s\nreply:   %s\n", what,
                 static_cast<int>(message.size() > 400 ? 400 : message.size()), message.data(),
                 reply.c_str());
    std::abort();
}

fakes::FakeApp& app() {
    static fakes::FakeApp* f = [] {
        auto* made = new fakes::FakeApp;
        made->shell.window = std::make_unique<fakes::FakeWindow>(
            made->log,
            WindowSpec{.label = "main", .title = "Lumeno AI", .width = 800, .height = 600}, nullptr,
            nullptr);
        return made;
    }();
    return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the sender: own or remote page, main or another window.
    const std::uint8_t who = bytes[0];
    const bool own = (who & 1) != 0;
    const bool main_window = (who & 2) != 0;
    const char* page = own ? "tamri://desktop.invalid/index.html" : "http://127.0.0.1:47821/";
    const char* label = main_window ? "main" : "other";
    std::string_view message(reinterpret_cast<const char*>(bytes + 1), size - 1);

    fakes::FakeApp& f = app();
    std::string reply = handle_page_message(f.app, label, page, message);

    nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object() || parsed.size() != 1)
        broken("reply is not a one-key object", message, reply);
    if (parsed.contains("error")) {
        if (!parsed["error"].is_string()) broken("error is not a text", message, reply);
    } else if (!parsed.contains("ok")) {
        broken("reply holds neither ok nor error", message, reply);
    } else if (!own || !main_window) {
        broken("a page outside the grant was answered", message, reply);
    }
    // Nothing a page sends may reach a service.
    if (!f.log.empty() || !f.opener.opened.empty() || !f.dialogs.shown.empty())
        broken("a page message reached a service", message, reply);
    return 0;
}
