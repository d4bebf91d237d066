#include "platform/private_files.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/windows/system_error_win.h"
#include "platform/windows/unique_handle_win.h"
#include "platform/windows/write_all_win.h"

namespace tamri {
namespace {

// ReadFile takes at most a DWORD's worth at once.
constexpr std::size_t kMaxPiece = 1u << 30;

class Win32AppendFile final : public AppendFile {
  public:
    Win32AppendFile(win::UniqueHandle file, std::uint64_t size)
        : file_(std::move(file)), size_(size) {}

    std::uint64_t size() const override { return size_; }

    Result<void> write(std::string_view bytes) override {
        auto written = win::write_all(file_.get(), bytes.data(), bytes.size());
        if (written) size_ += bytes.size();
        return written;
    }

  private:
    win::UniqueHandle file_;
    std::uint64_t size_;
};

// Only a file on a disk counts: no device, no console, no pipe.
bool on_disk(HANDLE file) {
    return GetFileType(file) == FILE_TYPE_DISK;
}

}  // namespace

Result<std::unique_ptr<AppendFile>> open_private_append(const std::filesystem::path& path) {
    // Append-only access, so every write lands at the end. Others may read
    // it, write it and move it: a viewer must not stop the log's rotation
    // from our side. The file takes the access of its folder, which in the
    // user's profile is the user's own.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(win::system_error_text(GetLastError()));
    win::UniqueHandle owned(file);
    if (!on_disk(file)) return fail("not a regular file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return fail(win::system_error_text(GetLastError()));
    return std::unique_ptr<AppendFile>(
        new Win32AppendFile(std::move(owned), static_cast<std::uint64_t>(size.QuadPart)));
}

Result<void> make_private_folder(const std::filesystem::path& folder) {
    // No access list of our own: the local and roaming application data
    // folders are the user's alone (with the system and administrators), and
    // what is made in them inherits that.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    if (!std::filesystem::is_directory(folder, ec)) return fail("not a folder");
    return {};
}

std::optional<std::string> read_regular_file(const std::filesystem::path& file,
                                             std::size_t max_bytes) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    win::UniqueHandle owned(handle);
    if (!on_disk(handle)) return std::nullopt;
    std::string text(max_bytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        DWORD want = static_cast<DWORD>(std::min(text.size() - got, kMaxPiece));
        DWORD read = 0;
        if (!ReadFile(handle, text.data() + got, want, &read, nullptr)) return std::nullopt;
        if (read == 0) break;
        got += read;
    }
    if (got > max_bytes) return std::nullopt;
    text.resize(got);
    return text;
}

}  // namespace tamri
