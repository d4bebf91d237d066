// What the Windows integration tests share: scratch folders with names
// outside ASCII, child processes of the tests' own, and reading what the
// stand-in programs wrote down.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/unique_handle_win.h"
#include "platform/windows/wide_text_win.h"

namespace tamri::wintest {

namespace fs = std::filesystem;
using win::UniqueHandle;

// Letters from three scripts and a space, as in a user's folder name.
inline constexpr wchar_t kNonAsciiName[] = L"Zo\u00EB \u03A3\u5929";
inline constexpr char kNonAsciiUtf8[] = "Zo\xC3\xAB \xCE\xA3\xE5\xA4\xA9";

// A fresh folder whose name holds kNonAsciiName, removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder() {
        path_ = fs::temp_directory_path() /
                (L"tamri-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++count()) + L" " + kNonAsciiName);
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    static int& count() {
        static int n = 0;
        return n;
    }
    fs::path path_;
};

// The folder of the running test program, where the stand-ins are built.
inline fs::path own_folder() {
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    return fs::path(std::wstring(buffer, n)).parent_path();
}

struct Started {
    UniqueHandle process;
    DWORD pid = 0;
};

// Starts `program` with `command` as its whole command line, inheriting the
// test's environment, in `folder` when given.
inline Started start(const fs::path& program, std::wstring command,
                     const std::optional<fs::path>& folder = std::nullopt) {
    STARTUPINFOW info{};
    info.cb = sizeof info;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, folder ? folder->c_str() : nullptr, &info, &created)) {
        ADD_FAILURE() << "could not start " << program << ": " << GetLastError();
        return {};
    }
    CloseHandle(created.hThread);
    return {UniqueHandle(created.hProcess), created.dwProcessId};
}

inline std::optional<DWORD> exit_code(HANDLE process, std::chrono::milliseconds within) {
    if (WaitForSingleObject(process, static_cast<DWORD>(within.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

inline bool running(DWORD pid) {
    UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// Ends a process that a test started, directly or through a stand-in.
inline void end_process(DWORD pid) {
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process) return;
    TerminateProcess(process.get(), 9);
    WaitForSingleObject(process.get(), 5000);
}

// A stand-in's record as "key=value" lines (env lines gathered apart), once
// it is complete; nothing when it does not appear in time.
struct Record {
    std::map<std::string, std::string> fields;
    std::vector<std::string> env;
};

inline std::optional<Record> read_record(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    Record record;
    bool complete = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "ready") complete = true;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (line.compare(0, eq, "env") == 0)
            record.env.push_back(line.substr(eq + 1));
        else
            record.fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (!complete) return std::nullopt;
    return record;
}

inline std::optional<Record> wait_for_record(const fs::path& file,
                                             std::chrono::milliseconds within = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (auto record = read_record(file)) return record;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Sets (or, with nothing, removes) an environment variable of this process
// for the life of the scope; children started meanwhile inherit it.
class VariableScope {
  public:
    VariableScope(const wchar_t* name, const std::optional<std::wstring>& value) : name_(name) {
        if (DWORD n = GetEnvironmentVariableW(name, nullptr, 0)) {
            saved_.emplace(n, L'\0');
            saved_->resize(GetEnvironmentVariableW(name, saved_->data(), n));
        }
        SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    ~VariableScope() { SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }

  private:
    const wchar_t* name_;
    std::optional<std::wstring> saved_;
};

// A record's number field; 0 when it is missing.
inline long field(const Record& record, const std::string& name) {
    auto it = record.fields.find(name);
    return it == record.fields.end() ? 0 : std::stol(it->second);
}

inline std::string utf8(const fs::path& path) {
    return win::from_wide(path.native());
}

}  // namespace tamri::wintest
