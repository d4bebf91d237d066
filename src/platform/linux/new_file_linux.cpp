#include "platform/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace tamri {
namespace {

std::string reason(int code) {
    return std::strerror(code);
}

class PosixNewFile final : public NewFile {
  public:
    explicit PosixNewFile(UniqueFd fd) : fd_(std::move(fd)) {}

    Result<void> write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(reason(errno));
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return {};
    }

    Result<void> finish() override {
        // close() reports what a network file system deferred; EINTR still
        // closed the descriptor, so it is not retried.
        int fd = fd_.release();
        if (::close(fd) != 0 && errno != EINTR) return fail(reason(errno));
        return {};
    }

  private:
    UniqueFd fd_;
};

}  // namespace

Result<std::unique_ptr<NewFile>> create_new_file(const std::filesystem::path& path) {
    // O_EXCL also refuses a symbolic link at the path, dangling or not.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail(reason(errno));
    return std::unique_ptr<NewFile>(new PosixNewFile(UniqueFd(fd)));
}

}  // namespace tamri
