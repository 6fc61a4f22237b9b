#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "os/file_services.h"

namespace karvelo {

bool transferUnsupported(int errnum) {
    return errnum == EINVAL || errnum == ENOSYS || errnum == EOPNOTSUPP || errnum == EBADF ||
           errnum == ESPIPE || errnum == EXDEV;
}

int writeAll(FileServices& host, int handle, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const HostResult written = host.write(handle, bytes);
        if (!written.ok()) return written.error;
        if (written.value <= 0) return ENOSPC;
        bytes = bytes.subspan(static_cast<std::size_t>(written.value));
    }
    return 0;
}

bool folderMissing(FileServices& host, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    const FileStatus status = host.pathStatus(folder);
    return !status.ok() || status.kind != FileKind::Directory;
}

namespace {

// Repeats a call that a signal interrupted; the result and errno of the
// last try.
template <typename Call>
auto retried(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

HostResult counted(ssize_t count) {
    return count < 0 ? HostResult{-1, errno} : HostResult{static_cast<int>(count), 0};
}

FileStatus statusOf(const struct stat& info) {
    FileStatus status;
    if (S_ISREG(info.st_mode)) {
        status.kind = FileKind::Regular;
    } else if (S_ISDIR(info.st_mode)) {
        status.kind = FileKind::Directory;
    } else if (S_ISCHR(info.st_mode)) {
        status.kind = FileKind::CharacterDevice;
    } else if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        status.kind = FileKind::Stream;
    }
    status.device = info.st_dev;
    status.inode = info.st_ino;
    status.permissions = info.st_mode & 07777;
    status.size = info.st_size;
    return status;
}

// Waits until `handle` has bytes to read or has ended. A FIFO opened without
// waiting and that no writer has opened since shows neither, so this waits
// for its writer too.
void waitForInput(int handle) {
    pollfd wanted{handle, POLLIN, 0};
    retried([&] { return ::poll(&wanted, 1, -1); });
}

// The next bytes of a stream: `atStart` when none have been read yet. A read
// that finds nothing and no writer at the start of a FIFO waits for one (a
// FIFO opened without waiting has no writer until its writer opens it), and
// one that finds nothing yet waits for the bytes.
ssize_t readStream(int handle, std::span<std::uint8_t> bytes, bool atStart) {
    bool waited = false;
    for (;;) {
        const ssize_t got = retried([&] { return ::read(handle, bytes.data(), bytes.size()); });
        if (got > 0 || (got < 0 && errno != EAGAIN)) return got;
        if (got == 0 && (!atStart || waited)) return 0;
        waitForInput(handle);
        waited = got == 0;
    }
}

class PosixFileServices final : public FileServices {
public:
    HostResult open(const std::string& path, FileAccess access, OpenOptions options) override {
        int flags = O_CLOEXEC | O_NOCTTY;
        switch (access) {
            case FileAccess::ReadWrite: flags |= O_RDWR; break;
            case FileAccess::WriteOnly: flags |= O_WRONLY; break;
            case FileAccess::ReadOnly: flags |= O_RDONLY; break;
        }
        if (options.createMissing) flags |= O_CREAT;
        if (options.noWait) flags |= O_NONBLOCK;
        const int fd = retried([&] { return ::open(path.c_str(), flags, 0666); });
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    HostResult create(const std::string& path) override {
        const int fd = retried([&] {
            return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        });
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    HostResult createNew(const std::string& path, std::uint32_t permissions) override {
        const int fd = retried([&] {
            return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          static_cast<mode_t>(permissions));
        });
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    int closeHandle(int handle) override { return ::close(handle) == 0 ? 0 : errno; }

    int seek(int handle, std::int64_t offset) override {
        return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
    }

    HostResult write(int handle, std::span<const std::uint8_t> bytes) override {
        return counted(retried([&] { return ::write(handle, bytes.data(), bytes.size()); }));
    }

    HostResult read(int handle, std::int64_t offset, std::span<std::uint8_t> bytes) override {
        const ssize_t got = retried([&] {
            return ::pread(handle, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        });
        if (got < 0 && errno == ESPIPE) return counted(readStream(handle, bytes, offset == 0));
        return counted(got);
    }

    HostResult createAnonymous() override {
        const int fd = ::memfd_create("karvelo", MFD_CLOEXEC);
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    HostResult duplicate(int handle) override {
        const int fd = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    HostResult transfer(int from, std::int64_t offset, int to, std::size_t count) override {
        // splice serves a pipe, sendfile a file or a socket.
        auto position = static_cast<loff_t>(offset);
        ssize_t moved =
            retried([&] { return ::splice(from, &position, to, nullptr, count, SPLICE_F_MOVE); });
        if (moved < 0 && transferUnsupported(errno)) {
            auto start = static_cast<off_t>(offset);
            moved = retried([&] { return ::sendfile(to, from, &start, count); });
        }
        return counted(moved);
    }

    int truncate(int handle, std::int64_t length) override {
        return retried([&] { return ::ftruncate(handle, static_cast<off_t>(length)); }) < 0 ? errno
                                                                                            : 0;
    }

    FileStatus status(int handle) override {
        struct stat info {};
        if (::fstat(handle, &info) != 0) return {.error = errno};
        return statusOf(info);
    }

    FileStatus pathStatus(const std::string& path) override {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return {.error = errno};
        return statusOf(info);
    }

    int setPermissions(int handle, std::uint32_t permissions) override {
        return retried([&] { return ::fchmod(handle, static_cast<mode_t>(permissions)); }) < 0
                   ? errno
                   : 0;
    }

    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) < 0 ? errno : 0;
    }

    int remove(const std::string& path) override { return ::unlink(path.c_str()) < 0 ? errno : 0; }

    int lockExclusive(int handle) override {
        return retried([&] { return ::flock(handle, LOCK_EX); }) < 0 ? errno : 0;
    }

    std::optional<std::string> currentDirectory() override {
        std::string buffer(PATH_MAX, '\0');
        if (::getcwd(buffer.data(), buffer.size()) == nullptr) return std::nullopt;
        buffer.resize(std::char_traits<char>::length(buffer.c_str()));
        return buffer;
    }
};

}  // namespace

std::unique_ptr<FileServices> makePosixFileServices() {
    return std::make_unique<PosixFileServices>();
}

}  // namespace karvelo
