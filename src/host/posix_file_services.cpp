/*
 * Turns the operations of FileServices into POSIX calls and their outcomes into values, reading
 * errno right after the failing call, before another can overwrite it. Handles are plain
 * descriptors, which the caller holds from open or create until close; the class itself keeps no
 * state.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos_names.h"
#include "host/file_services.h"

namespace karvelo {

namespace {

class PosixFileServices final : public FileServices {
public:
    HostResult open(const std::string& path, FileAccess access) override {
        // Without O_NOCTTY, opening a terminal could make it the controlling terminal of the
        // process.
        int flags = O_CLOEXEC | O_NOCTTY;
        switch (access) {
            case FileAccess::ReadWrite: flags |= O_RDWR; break;
            case FileAccess::WriteOnly: flags |= O_WRONLY; break;
            case FileAccess::ReadOnly: flags |= O_RDONLY; break;
        }
        int fd;
        do {
            fd = ::open(path.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    HostResult create(const std::string& path) override {
        int fd;
        do {
            // The umask is taken off 0666, so 022 leaves 0644; a file that already exists keeps
            // its mode.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        } while (fd < 0 && errno == EINTR);
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    int close(int handle) override {
        // Linux releases the descriptor even when close reports an error, so
        // it is never retried.
        return ::close(handle) == 0 ? 0 : errno;
    }

    int seek(int handle, std::int64_t offset) override {
        // An offset past the end is accepted, and the file grows only when something is written
        // there.
        return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
    }

    HostResult write(int handle, std::uint8_t byte) override {
        ssize_t written;
        do {
            written = ::write(handle, &byte, 1);
        } while (written < 0 && errno == EINTR);
        // A count of 0 comes back with error 0, so ok() is true and the caller must look at
        // `value` as well.
        return written < 0 ? HostResult{-1, errno} : HostResult{static_cast<int>(written), 0};
    }

    HostResult isCharacterDevice(int handle) override {
        struct stat status {};
        if (::fstat(handle, &status) != 0) return {-1, errno};
        return {S_ISCHR(status.st_mode) ? 1 : 0, 0};
    }

    // The qualified name reaches the free function; unqualified, the method would call itself
    // without end.
    std::optional<std::string> currentDirectory() override { return karvelo::currentDirectory(); }
};

}  // namespace

std::unique_ptr<FileServices> makePosixFileServices() {
    return std::make_unique<PosixFileServices>();
}

}  // namespace karvelo
