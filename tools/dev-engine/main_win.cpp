// Development stand-in for the engine, Windows build: the same pages and
// hand-off as main.cpp, served by a small HTTP/1.1 server over Winsock
// (the HTTP library used on Linux is not available for this build).
// Every answer closes its connection; each connection has a thread.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

#include "site.h"

using namespace dev_engine;

namespace {

// The limit is tested before each read of up to 4096 bytes, so a head can reach 65536 + 4096 =
// 69632 bytes before the next test refuses it.
constexpr std::size_t kMaxRequestHead = 64 * 1024;

// Filled by read_request and judged by answer. The query stays percent-encoded here, because
// query_value has to split it at '&' before decoding. Without a Cookie header, cookie stays empty
// and same_secret refuses it.
struct Request {
    std::string method;
    std::string path;
    std::string query;
    std::string cookie;
};

// send_reply adds Content-Type, Content-Length and Connection itself, so extra_headers holds just
// what a single answer needs on top.
struct Reply {
    int status = 200;
    std::string extra_headers;  // whole lines, each ending in CRLF
    std::string body;
};

std::string lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes as for form data: "%41" gives "A" and "+" gives a space. A '%' without two hex digits
// after it, as in "50%", is copied unchanged.
std::string percent_decode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

// Splits first and decodes after, so an encoded '&' stays inside its value. For "token" in
// "a=1&token=x%2By", the part "a=1" fails, pos moves to 4, and "token=x%2By" yields "x+y". The
// first match wins; a missing name and a name without '=' both give an empty string.
std::string query_value(const std::string& query, const std::string& name) {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        std::string part = query.substr(pos, end - pos);
        std::size_t eq = part.find('=');
        if (percent_decode(part.substr(0, eq)) == name)
            return eq == std::string::npos ? "" : percent_decode(part.substr(eq + 1));
        pos = end + 1;
    }
    return "";
}

// Reads the request head; false when it is malformed, too long or cut off.
bool read_request(SOCKET s, Request& req) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxRequestHead) return false;
        int n = recv(s, buffer, sizeof buffer, 0);
        // Zero means the client closed the connection, a negative value an error or the timeout
        // set in serve. The head is incomplete in either case.
        if (n <= 0) return false;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t line_end = head.find("\r\n");
    std::string line = head.substr(0, line_end);
    // If the first space is missing, sp1 + 1 wraps to 0 and the second search fails too, so one
    // test covers both.
    std::size_t sp1 = line.find(' ');
    std::size_t sp2 = line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    req.method = line.substr(0, sp1);
    std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t q = target.find('?');
    // Without a '?', q is npos and substr keeps the whole target as the path.
    req.path = target.substr(0, q);
    req.query = q == std::string::npos ? "" : target.substr(q + 1);
    for (std::size_t pos = line_end + 2; pos < head.size();) {
        std::size_t end = head.find("\r\n", pos);
        std::string header = head.substr(pos, end - pos);
        pos = end + 2;
        std::size_t colon = header.find(':');
        // Header names are case-insensitive, hence the lowering. The blank line that ends the head
        // has no colon and is skipped here.
        if (colon == std::string::npos || lower(header.substr(0, colon)) != "cookie") continue;
        std::size_t start = header.find_first_not_of(" \t", colon + 1);
        if (start != std::string::npos) req.cookie = header.substr(start);
    }
    return true;
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 303: return "See Other";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        default: return "Error";
    }
}

void send_reply(SOCKET s, const Reply& reply) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      std::to_string(reply.body.size()) + "\r\nConnection: close\r\n" +
                      reply.extra_headers + "\r\n" + reply.body;
    // send may take just part of the data, so the loop goes on from the first unsent byte. On an
    // error the rest is dropped, as the connection is closed next anyway.
    for (std::size_t sent = 0; sent < out.size();) {
        int n = send(s, out.data() + sent, static_cast<int>(out.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// The token is exchanged for the session cookie at /desktop/enter, and "/" then accepts that
// cookie alone. The 303 makes the browser fetch "/" with GET, leaving the address that carries the
// token.
Reply answer(const Request& req, const Settings& settings, const std::string& session) {
    if (req.method != "GET") return {405, "", ""};
    if (req.path == "/desktop/enter") {
        if (!same_secret(query_value(req.query, "token"), settings.token)) {
            log("GET /desktop/enter: token refused");
            return {403, "", refusal_page()};
        }
        log("GET /desktop/enter: token accepted");
        return {303,
                "Set-Cookie: " + std::string(kSessionCookie) + "=" + session +
                    "; Path=/; HttpOnly; SameSite=Strict\r\nLocation: /\r\n",
                ""};
    }
    if (req.path == "/") {
        if (!same_secret(cookie_value(req.cookie, kSessionCookie), session))
            return {403, "", refusal_page()};
        return {200, "", home_page(settings.port)};
    }
    return {404, "", ""};
}

void serve(SOCKET s, const Settings& settings, const std::string& session) {
    // A client that stalls must not keep its thread for ever.
    DWORD timeout_ms = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms),
               sizeof timeout_ms);
    Request req;
    send_reply(s, read_request(s, req) ? answer(req, settings, session) : Reply{400, "", ""});
    // Ends the sending side first, so the client sees the end of the stream after the last byte of
    // the reply.
    shutdown(s, SD_SEND);
    closesocket(s);
}

}  // namespace

int main() {
    // Runs before any socket exists: it starts the watch on the shell and waits out the start
    // delay, so the port stays closed until then.
    const std::optional<Settings> settings = read_settings();
    if (!settings) return 2;
    // Made anew at each start, so a cookie from an earlier run is refused.
    const std::string session = random_hex(16);

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        log("cannot start Winsock");
        return 1;
    }
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Exclusive use: without it another program's listener on the port
    // could be shared (SO_REUSEADDR would even let this one take it over).
    BOOL yes = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The cast loses nothing, as read_settings lets through just 1 to 65535.
    address.sin_port = htons(static_cast<u_short>(settings->port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        log("cannot listen on 127.0.0.1:" + std::to_string(settings->port));
        return 1;
    }
    log("listening on 127.0.0.1:" + std::to_string(settings->port));
    for (;;) {
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        // std::thread copies the settings and the session, so the references in serve point at the
        // thread's own copies. The loop has no exit; the process ends through the watch started in
        // read_settings.
        std::thread(serve, client, *settings, session).detach();
    }
}
