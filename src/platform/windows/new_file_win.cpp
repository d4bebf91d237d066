#include "platform/new_file.h"

#include <windows.h>

#include "platform/windows/system_error_win.h"
#include "platform/windows/unique_handle_win.h"
#include "platform/windows/write_all_win.h"

namespace tamri {
namespace {

class Win32NewFile final : public NewFile {
  public:
    explicit Win32NewFile(win::UniqueHandle file) : file_(std::move(file)) {}

    Result<void> write(std::span<const std::uint8_t> bytes) override {
        return win::write_all(file_.get(), bytes.data(), bytes.size());
    }

    Result<void> finish() override {
        if (!CloseHandle(file_.release())) return fail(win::system_error_text(GetLastError()));
        return {};
    }

  private:
    win::UniqueHandle file_;
};

}  // namespace

Result<std::unique_ptr<NewFile>> create_new_file(const std::filesystem::path& path) {
    // CREATE_NEW fails when anything is at the path, a link included. No
    // sharing while it is written: nobody reads or runs a half-written installer.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(win::system_error_text(GetLastError()));
    return std::unique_ptr<NewFile>(new Win32NewFile(win::UniqueHandle(file)));
}

}  // namespace tamri
