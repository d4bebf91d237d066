// Development stand-in for the engine. It speaks just enough of the engine's
// side of the desktop hand-off for the shell to be developed and tested:
// it listens on 127.0.0.1:TAMRI_PORT, trades the access token for a session
// cookie at /desktop/enter, serves one page, and ends when the shell does.
//
// Settings (environment):
//   TAMRI_PORT, TAMRI_DESKTOP_TOKEN, TAMRI_PARENT_PID  given by the shell
//   TAMRI_DEV_START_DELAY   seconds to wait before listening (default 0)
#include <httplib.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr const char* kSessionCookie = "tamri_session";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void log(const std::string& line) {
    std::fprintf(stderr, "tamri-engine (development): %s\n", line.c_str());
}

// Compares without an early exit, so timing does not reveal how much of a
// guess was right.
bool same_secret(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::string& other = a.size() == b.size() ? b : a;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ other[i]);
    return diff == 0 && !a.empty();
}

std::string random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (getrandom(raw.data(), raw.size(), 0) != static_cast<ssize_t>(raw.size())) std::abort();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string cookie_value(const httplib::Request& req, const std::string& name) {
    std::string header = req.get_header_value("Cookie");
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(pos, end - pos);
        std::size_t start = part.find_first_not_of(' ');
        if (start != std::string::npos) part = part.substr(start);
        if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return "";
}

const char* kPageStyle =
    "<style>html,body{margin:0;height:100%;background:#080d18;color:#eef4ff;"
    "font:15px system-ui,sans-serif}main{max-width:640px;margin:0 auto;padding:72px 24px}"
    "h1{font-weight:600;font-size:26px;margin:0 0 8px}p{opacity:.8;line-height:1.5}"
    "a{color:#67e8f9}.tag{display:inline-block;border:1px solid #67e8f9;color:#67e8f9;"
    "border-radius:4px;padding:2px 8px;font-size:12px;margin-bottom:20px}</style>";

std::string home_page(int port) {
    return std::string(
               "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<title>Lumeno AI (development engine)</title>") +
           kPageStyle +
           "</head><body><main><span class=\"tag\">development engine</span>"
           "<h1 id=\"engine-home\">Lumeno AI is running</h1>"
           "<p>This window now shows the engine's web interface on 127.0.0.1:" +
           std::to_string(port) +
           ". It is served by the development stand-in, not the product's engine.</p>"
           "<p><a id=\"external\" href=\"https://example.com/\">An address on another host</a> "
           "opens in your browser; the window stays here.</p></main></body></html>";
}

std::string refusal_page() {
    return std::string(
               "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<title>Not allowed</title>") +
           kPageStyle +
           "</head><body><main><h1>Not allowed</h1><p>This address needs the desktop "
           "application's access token.</p></main></body></html>";
}

// Ends this process when the shell's process is gone, however it ended.
void watch_parent(long pid) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) {
        log("shell process " + std::to_string(pid) + " is not running; stopping");
        std::_Exit(0);
    }
    std::thread([fd, pid] {
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, -1) < 0) {
        }
        log("shell process " + std::to_string(pid) + " ended; stopping");
        std::_Exit(0);
    }).detach();
}

}  // namespace

int main() {
    const int port = std::atoi(env("TAMRI_PORT").c_str());
    const std::string token = env("TAMRI_DESKTOP_TOKEN");
    if (port <= 0 || port > 65535 || token.empty()) {
        log("TAMRI_PORT and TAMRI_DESKTOP_TOKEN must be set");
        return 2;
    }
    if (long parent = std::atol(env("TAMRI_PARENT_PID").c_str()); parent > 0) watch_parent(parent);
    if (double delay = std::atof(env("TAMRI_DEV_START_DELAY").c_str()); delay > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    }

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
        if (!same_secret(cookie_value(req, kSessionCookie), session)) {
            res.status = 403;
            res.set_content(refusal_page(), "text/html; charset=utf-8");
            return;
        }
        res.set_content(home_page(port), "text/html; charset=utf-8");
    });

    if (!server.bind_to_port("127.0.0.1", port)) {
        log("cannot listen on 127.0.0.1:" + std::to_string(port));
        return 1;
    }
    log("listening on 127.0.0.1:" + std::to_string(port));
    return server.listen_after_bind() ? 0 : 1;
}
