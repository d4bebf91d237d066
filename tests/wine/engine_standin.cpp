// The engine as the Windows shell's end-to-end tests need it: it listens on
// 127.0.0.1:TAMRI_PORT, trades the right TAMRI_DESKTOP_TOKEN at
// /desktop/enter for a session (303 to /), refuses any other (403), answers
// /missing with 404 and any other page with a page of its own, and ends
// when the shell's process (TAMRI_PARENT_PID) does. Ctrl+C on its console
// is the shell's request to end: it notes "ctrl-c" in the file that
// TAMRI_WINE_ENGINE_RECORD names (when set), then "saved", and ends with
// code 0; with TAMRI_WINE_IGNORE_CTRL_C set it notes the request and runs
// on. Placed where the shell looks for its engine: engine\ next to the
// shell's program.
//
// With TAMRI_WINE_ENGINE_END_FILE naming a file, the engine ends by itself
// (exit code 3) once that file exists after it listens, the number of
// milliseconds the file holds later; it removes the file first, so only
// one engine of a run ends so. When the file also says "move", a process of
// the engine's keeps its port for a while after it ended, so its restart
// listens elsewhere.
//
// With TAMRI_WINE_ENGINE_LISTEN_FILE naming a file, the engine starts to
// listen only once that file exists: the shell's splash page stays for as
// long as the test needs it.
//
// With TAMRI_WINE_ENGINE_SESSION set, any page but the entry needs the
// session cookie the entry set, as the engine's do; without it, 403.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// An unset variable reads as empty, since a std::string must not be built from getenv's null; main
// then treats unset and empty alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Flushed on every line because ExitProcess, which may follow at once, does not write out C stream
// buffers.
void log(const std::string& line) {
    std::fprintf(stderr, "tamri-engine (Wine tests): %s\n", line.c_str());
    std::fflush(stderr);
}

// A process of the engine's own that holds the listening socket it inherits.
void leave_port_held(SOCKET server) {
    SetHandleInformation(reinterpret_cast<HANDLE>(server), HANDLE_FLAG_INHERIT,
                         HANDLE_FLAG_INHERIT);
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    SetEnvironmentVariableA("TAMRI_WINE_ENGINE_HOLDS",
                            std::to_string(static_cast<unsigned long long>(server)).c_str());
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(program, nullptr, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                       &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

void end_when_asked(const std::string& file, SOCKET server) {
    std::thread([file, server] {
        for (;;) {
            HANDLE f = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
            if (f != INVALID_HANDLE_VALUE) {
                char text[32] = {};
                DWORD n = 0;
                ReadFile(f, text, sizeof text - 1, &n, nullptr);
                CloseHandle(f);
                if (DeleteFileA(file.c_str())) {
                    Sleep(static_cast<DWORD>(std::atoi(text)));
                    if (std::strstr(text, "move")) leave_port_held(server);
                    log("ending by itself, as the test asked");
                    ExitProcess(3);
                }
            }
            Sleep(50);
        }
    }).detach();
}

// Opens the handle before returning, so the wait is tied to this process object and not to an id
// that Windows may give out again later. If it cannot be opened, the engine ends here with code 0.
void end_with_the_shell(DWORD pid) {
    HANDLE shell = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!shell) {
        log("the shell is not running; stopping");
        ExitProcess(0);
    }
    // Detached because the wait lasts as long as the shell does, while main stays in its accept
    // loop. The handle is captured by value, as this function returns first, and stays open until
    // the process exits.
    std::thread([shell] {
        WaitForSingleObject(shell, INFINITE);
        log("the shell ended; stopping");
        ExitProcess(0);
    }).detach();
}

void record(const char* line) {
    const std::string path = env("TAMRI_WINE_ENGINE_RECORD");
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

BOOL WINAPI on_ctrl(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;
    record("ctrl-c");
    if (!env("TAMRI_WINE_IGNORE_CTRL_C").empty()) {
        log("Ctrl+C: ignored");
        return TRUE;
    }
    log("Ctrl+C: saving and stopping");
    record("saved");
    ExitProcess(0);
}

std::string answer(const std::string& request, const std::string& token) {
    const std::string target = request.substr(0, request.find("\r\n"));
    const std::string entry = "GET /desktop/enter?token=";
    if (target.rfind(entry, 0) == 0) {
        std::string given = target.substr(entry.size());
        given = given.substr(0, given.find(' '));
        if (given == token) {
            log("GET /desktop/enter: token accepted");
            return "HTTP/1.1 303 See Other\r\nLocation: /\r\n"
                   "Set-Cookie: tamri_session=wine-tests; Path=/; HttpOnly; SameSite=Strict\r\n"
                   "Content-Length: 0\r\nConnection: close\r\n\r\n";
        }
        log("GET /desktop/enter: token refused");
        return "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    // As the engine does: no page without the session the entry gave.
    if (!env("TAMRI_WINE_ENGINE_SESSION").empty() &&
        request.find("\r\nCookie: tamri_session=wine-tests") == std::string::npos &&
        request.find("; tamri_session=wine-tests") == std::string::npos) {
        log("GET: no session");
        const std::string page = "<!DOCTYPE html><title>Refused</title><p>no session</p>";
        return "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html; "
               "charset=utf-8\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    }
    if (target.rfind("GET /private ", 0) == 0) {
        const std::string page = "<!DOCTYPE html><title>Signed out</title><p>sign in again</p>";
        return "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/html; "
               "charset=utf-8\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    }
    if (target.rfind("GET /missing ", 0) == 0) {
        const std::string page = "<!DOCTYPE html><title>Not found</title><p>no such page</p>";
        return "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; "
               "charset=utf-8\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    }
    const std::string page = "<!DOCTYPE html><title>Lumeno AI</title><p>engine stand-in</p>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

}  // namespace

int main() {
    if (!env("TAMRI_WINE_ENGINE_HOLDS").empty()) {
        Sleep(20000);  // the inherited socket goes with the process
        return 0;
    }
    const int port = std::atoi(env("TAMRI_PORT").c_str());
    const std::string token = env("TAMRI_DESKTOP_TOKEN");
    if (port <= 0 || port > 65535 || token.empty()) {
        log("TAMRI_PORT and TAMRI_DESKTOP_TOKEN must be set");
        return 2;
    }
    if (long parent = std::atol(env("TAMRI_PARENT_PID").c_str()); parent > 0)
        end_with_the_shell(static_cast<DWORD>(parent));
    SetConsoleCtrlHandler(on_ctrl, TRUE);

    if (const std::string file = env("TAMRI_WINE_ENGINE_LISTEN_FILE"); !file.empty())
        while (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(100);
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL exclusive = TRUE;
    setsockopt(server, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(server, SOMAXCONN) != 0) {
        log("cannot listen on 127.0.0.1:" + std::to_string(port));
        return 1;
    }
    log("listening on 127.0.0.1:" + std::to_string(port));
    if (const std::string file = env("TAMRI_WINE_ENGINE_END_FILE"); !file.empty())
        end_when_asked(file, server);
    for (;;) {
        SOCKET client = accept(server, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            int n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // A readiness probe connects and closes without a request.
        if (!request.empty()) {
            const std::string reply = answer(request, token);
            send(client, reply.data(), static_cast<int>(reply.size()), 0);
        }
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}
