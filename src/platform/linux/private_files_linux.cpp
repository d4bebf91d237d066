#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace tamri {
namespace {

constexpr mode_t kOwnerOnly = S_IRWXU;

std::string reason(int code) {
    return std::strerror(code);
}

class PosixAppendFile final : public AppendFile {
  public:
    PosixAppendFile(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

    std::uint64_t size() const override { return size_; }

    Result<void> write(std::string_view bytes) override {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(reason(errno));
            if (n == 0) return fail(reason(EIO));
            size_ += static_cast<std::uint64_t>(n);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

  private:
    UniqueFd fd_;
    std::uint64_t size_;
};

// Makes the folder and its missing parents, each owner-only; one already
// there is left as it is.
Result<void> make_missing_folders(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), kOwnerOnly) == 0) return {};
    const int error = errno;
    if (error == EEXIST) return {};
    if (error != ENOENT || !folder.has_relative_path() || folder.parent_path() == folder)
        return fail(reason(error));
    if (auto parent = make_missing_folders(folder.parent_path()); !parent) return parent;
    if (::mkdir(folder.c_str(), kOwnerOnly) != 0 && errno != EEXIST) return fail(reason(errno));
    return {};
}

}  // namespace

Result<std::unique_ptr<AppendFile>> open_private_append(const std::filesystem::path& path) {
    // The mode is given to open itself, so the file is the owner's alone from
    // its first moment. O_NONBLOCK: a pipe in its place must not hold us up.
    UniqueFd fd(::open(path.c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                       S_IRUSR | S_IWUSR));
    if (!fd) return fail(reason(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(reason(errno));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    // One an older version left readable to others is narrowed; a new one
    // already is.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && st.st_uid == ::geteuid())
        ::fchmod(fd.get(), st.st_mode & (S_IRUSR | S_IWUSR));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return std::unique_ptr<AppendFile>(
        new PosixAppendFile(std::move(fd), static_cast<std::uint64_t>(st.st_size)));
}

Result<void> make_private_folder(const std::filesystem::path& folder) {
    if (folder.empty()) return fail(reason(ENOENT));
    if (auto made = make_missing_folders(folder); !made) return made;
    // It may have been there before, made by someone with wider modes (an
    // older version, the web view's own defaults).
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return fail(reason(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(reason(errno));
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0) return {};
    if (st.st_uid != ::geteuid()) return fail("the folder belongs to another user");
    if (::fchmod(fd.get(), st.st_mode & kOwnerOnly) != 0) return fail(reason(errno));
    return {};
}

std::optional<std::string> read_regular_file(const std::filesystem::path& file,
                                             std::size_t max_bytes) {
    // Opening a pipe without O_NONBLOCK waits for a writer, for ever.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string text(max_bytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > max_bytes) return std::nullopt;
    text.resize(got);
    return text;
}

}  // namespace tamri
