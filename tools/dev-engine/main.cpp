// Development stand-in for the engine. It speaks just enough of the engine's
// side of the desktop hand-off for the shell to be developed and tested:
// it listens on 127.0.0.1:TAMRI_PORT, trades the access token for a session
// cookie at /desktop/enter, serves one page, and ends when the shell does.
//
// Settings (environment):
//   TAMRI_PORT, TAMRI_DESKTOP_TOKEN, TAMRI_PARENT_PID  given by the shell
//   TAMRI_DEV_START_DELAY   seconds to wait before listening (default 0)
#include <httplib.h>
#include <sys/socket.h>

#include <string>

#include "site.h"

using namespace dev_engine;

int main() {
    const std::optional<Settings> settings = read_settings();
    if (!settings) return 2;
    const int port = settings->port;
    const std::string token = settings->token;

    const std::string session = random_hex(16);
    httplib::Server server;
    server.Get("/desktop/enter", [&](const httplib::Request& req, httplib::Response& res) {
        if (!same_secret(req.get_param_value("token"), token)) {
            log("GET /desktop/enter: token refused");
            res.status = 403;
            res.set_content(refusal_page(), "text/html; charset=utf-8");
            return;
        }
        log("GET /desktop/enter: token accepted");
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + session +
                                         "; Path=/; HttpOnly; SameSite=Strict");
        res.set_redirect("/", 303);
    });
    server.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        if (!same_secret(cookie_value(req.get_header_value("Cookie"), kSessionCookie), session)) {
            res.status = 403;
            res.set_content(refusal_page(), "text/html; charset=utf-8");
            return;
        }
        res.set_content(home_page(port), "text/html; charset=utf-8");
    });

    // As servers do: address reuse, so connections an earlier server left in
    // TIME_WAIT on the port do not keep it, which is what the shell's own
    // check of the port allows for. Never port sharing (the library's
    // default): no second program may listen beside the engine.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (!server.bind_to_port("127.0.0.1", port)) {
        log("cannot listen on 127.0.0.1:" + std::to_string(port));
        return 1;
    }
    log("listening on 127.0.0.1:" + std::to_string(port));
    return server.listen_after_bind() ? 0 : 1;
}
