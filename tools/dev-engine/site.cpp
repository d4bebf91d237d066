/*
 * Reads the start settings from the environment, builds the HTML pages, and supplies the secret,
 * cookie and random-text helpers that a server needs to guard them. read_settings comes first: it
 * checks port and token, starts the watch on the shell's process, then waits out the start delay.
 * From then on a background thread may end the whole process at any moment.
 */
#include "site.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "system.h"

namespace dev_engine {

// An unset variable and an empty one look the same to callers; std::string must not be built from
// the null that getenv returns.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void log(const std::string& line) {
    std::fprintf(stderr, "tamri-engine (development): %s\n", line.c_str());
}

bool same_secret(const std::string& a, const std::string& b) {
    // With unequal lengths diff starts at 1 and a is compared with itself, which keeps the index
    // in range and the result false. Two empty strings are refused too, so a missing value never
    // matches.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::string& other = a.size() == b.size() ? b : a;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ other[i]);
    return diff == 0 && !a.empty();
}

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    // Stops the process rather than hand out a session value that was not filled with random
    // bytes.
    if (!random_bytes(raw)) std::abort();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        // Each byte gives two digits, high half first: 0xAF becomes "af", and 16 bytes become 32
        // characters.
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string cookie_value(const std::string& header, const std::string& name) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(pos, end - pos);
        std::size_t start = part.find_first_not_of(' ');
        if (start != std::string::npos) part = part.substr(start);
        // The match is anchored at the start and includes '=', so a cookie whose name merely
        // begins with or contains the wanted name is passed over.
        if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return "";
}

namespace {

const char* kPageStyle =
    "<style>html,body{margin:0;height:100%;background:#080d18;color:#eef4ff;"
    "font:15px system-ui,sans-serif}main{max-width:640px;margin:0 auto;padding:72px 24px}"
    "h1{font-weight:600;font-size:26px;margin:0 0 8px}p{opacity:.8;line-height:1.5}"
    "a{color:#67e8f9}.tag{display:inline-block;border:1px solid #67e8f9;color:#67e8f9;"
    "border-radius:4px;padding:2px 8px;font-size:12px;margin-bottom:20px}</style>";

}  // namespace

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
    const std::string what = "shell process " + std::to_string(pid);
    // The text is captured by value, since the callback runs on another thread after this function
    // has returned.
    if (!watch_process(pid, [what] {
            log(what + " ended; stopping");
            // _Exit skips destructors and exit handlers, which could clash with the server still
            // running on other threads.
            std::_Exit(0);
        })) {
        log(what + " is not running; stopping");
        std::_Exit(0);
    }
}

std::optional<Settings> read_settings() {
    Settings s{std::atoi(env("TAMRI_PORT").c_str()), env("TAMRI_DESKTOP_TOKEN")};
    if (s.port <= 0 || s.port > 65535 || s.token.empty()) {
        log("TAMRI_PORT and TAMRI_DESKTOP_TOKEN must be set");
        return std::nullopt;
    }
    // The watch starts before the delay, so a shell that ends during the wait still stops this
    // process. An unset or non-numeric id reads as 0 and means no watch.
    if (long parent = std::atol(env("TAMRI_PARENT_PID").c_str()); parent > 0) watch_parent(parent);
    if (double delay = std::atof(env("TAMRI_DEV_START_DELAY").c_str()); delay > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    }
    return s;
}

}  // namespace dev_engine
