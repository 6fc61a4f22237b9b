/*
 * Carries out FileServices with Linux system calls, turning each failure into an errno value and
 * repeating many of the calls when a signal interrupts them. Reads go by offset and fall back to
 * stream reading where the handle has no offsets; transfers try splice, then sendfile. The free
 * functions at the top work on paths, error numbers or any FileServices, so they hold for other
 * implementations too. Handles are plain file descriptors that the caller closes.
 */
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "os/descriptors.h"
#include "os/file_services.h"

namespace karvelo {

bool transferUnsupported(int errnum) {
    return errnum == EINVAL || errnum == ENOSYS || errnum == EOPNOTSUPP || errnum == EBADF ||
           errnum == ESPIPE || errnum == EXDEV;
}

bool unnamedUnsupported(int errnum) {
    return errnum == EOPNOTSUPP || errnum == EISDIR || errnum == EINVAL || errnum == ENOSYS;
}

int writeAll(FileServices& host, int handle, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const HostResult written = host.write(handle, bytes);
        if (!written.ok()) return written.error;
        // A write of nothing leaves `bytes` as it was, so without this the loop could run for
        // ever.
        if (written.value <= 0) return ENOSPC;
        bytes = bytes.subspan(static_cast<std::size_t>(written.value));
    }
    return 0;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a" gives "/", where cutting at the slash would leave an empty name; "/a/b" gives "/a".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string pathIn(const std::string& folder, const std::string& name) {
    // Undoes folderOf(): a bare "x" comes back as "x", not "./x", and the root folder gets no
    // second slash.
    if (folder == ".") return name;
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool folderMissing(FileServices& host, const std::string& path) {
    const FileStatus status = host.pathStatus(folderOf(path));
    // A folder whose status cannot be read for whatever reason, such as a refused permission,
    // counts as missing too.
    return !status.ok() || status.kind != FileKind::Directory;
}

namespace {

std::string processTableName(int handle) {
    return "/proc/self/fd/" + std::to_string(handle);
}

HostResult counted(ssize_t count) {
    // Reads errno, so no other call may come between the system call and this. Linux moves at most
    // 0x7ffff000 bytes in one read or write, so such a count fits an int.
    return count < 0 ? HostResult{-1, errno} : HostResult{static_cast<int>(count), 0};
}

FileStatus statusOf(const struct stat& info) {
    // What matches no branch below, a block device for example, keeps the default kind Other.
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
    status.owner = info.st_uid;
    status.group = info.st_gid;
    return status;
}

// Waits until `handle` has bytes to read or has ended. A FIFO opened without
// waiting and that no writer has opened since shows neither, so this waits
// for its writer too.
void waitForInput(int handle) {
    pollfd wanted{handle, POLLIN, 0};
    // The result is not looked at: a hangup or an error ends the poll as well, and the caller's
    // next read tells which it was.
    retryInterrupted([&] { return ::poll(&wanted, 1, -1); });
}

// The next bytes of a stream: `atStart` when none have been read yet. A read
// that finds nothing and no writer at the start of a FIFO waits for one (a
// FIFO opened without waiting has no writer until its writer opens it), and
// one that finds nothing yet waits for the bytes.
ssize_t readStream(int handle, std::span<std::uint8_t> bytes, bool atStart) {
    bool waited = false;
    for (;;) {
        const ssize_t got =
            retryInterrupted([&] { return ::read(handle, bytes.data(), bytes.size()); });
        // EAGAIN is the one failure that goes on to the wait: the handle was opened with noWait, a
        // writer exists, and no bytes have come yet.
        if (got > 0 || (got < 0 && errno != EAGAIN)) return got;
        // At the start of a FIFO, a first empty read may only mean that no writer has come, so it
        // waits once. An empty read straight after that wait means a writer came and closed, which
        // is the end. Later in the stream, an empty read is the end at once.
        if (got == 0 && (!atStart || waited)) return 0;
        waitForInput(handle);
        waited = got == 0;
    }
}

class PosixFileServices final : public FileServices {
public:
    HostResult open(const std::string& path, FileAccess access, OpenOptions options) override {
        // O_CLOEXEC keeps the handle out of programs started later, and O_NOCTTY keeps a terminal
        // opened here from becoming the controlling one.
        int flags = O_CLOEXEC | O_NOCTTY;
        switch (access) {
            case FileAccess::ReadWrite: flags |= O_RDWR; break;
            case FileAccess::WriteOnly: flags |= O_WRONLY; break;
            case FileAccess::ReadOnly: flags |= O_RDONLY; break;
        }
        if (options.createMissing) flags |= O_CREAT;
        // The flag stays on the handle after the open, which is why readStream() has to deal with
        // EAGAIN.
        if (options.noWait) flags |= O_NONBLOCK;
        // The mode counts only when O_CREAT makes a file, and the umask is taken off it.
        const int fd = retryInterrupted([&] { return ::open(path.c_str(), flags, 0666); });
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    HostResult create(const std::string& path) override {
        const int fd = retryInterrupted([&] {
            return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        });
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    HostResult createNew(const std::string& path, std::uint32_t permissions) override {
        const int fd = retryInterrupted([&] {
            return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          static_cast<mode_t>(permissions));
        });
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    // A file with no name is made only where linkUnnamed() can name it:
    // through the process table's name for its handle (which a process
    // that changed its user may not reach), or as root by the handle itself.
    HostResult createUnnamed(const std::string& folder, std::uint32_t permissions) override {
        const int fd = retryInterrupted([&] {
            // O_EXCL must not be added here: with O_TMPFILE it forbids naming the file later, and
            // linkUnnamed() would fail.
            return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                          static_cast<mode_t>(permissions));
        });
        if (fd < 0) return {-1, errno};
        if (::access(processTableName(fd).c_str(), F_OK) != 0 && ::geteuid() != 0) {
            ::close(fd);
            // A fixed error, one for which unnamedUnsupported() holds, so the caller turns to a
            // named file whatever access() reported.
            return {-1, EOPNOTSUPP};
        }
        return {fd, 0};
    }

    int linkUnnamed(int handle, const std::string& path) override {
        // The process table's name is itself a symbolic link, so it has to be followed to reach
        // the open file; otherwise the link would be what gets the new name.
        if (::linkat(AT_FDCWD, processTableName(handle).c_str(), AT_FDCWD, path.c_str(),
                     AT_SYMLINK_FOLLOW) == 0) {
            return 0;
        }
        const int refused = errno;
        // A taken name is final, as the second way would meet it too. For other errors the handle
        // itself is tried, and if that fails as well, the first refusal is what the caller sees.
        if (refused == EEXIST) return refused;
        return ::linkat(handle, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : refused;
    }

    // Not wrapped in retryInterrupted(): the number is already free after an interrupted close and
    // may belong to another file by the next try. FileServices::close() turns EINTR into success.
    int closeHandle(int handle) override { return ::close(handle) == 0 ? 0 : errno; }

    int seek(int handle, std::int64_t offset) override {
        return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
    }

    HostResult write(int handle, std::span<const std::uint8_t> bytes) override {
        return counted(
            retryInterrupted([&] { return ::write(handle, bytes.data(), bytes.size()); }));
    }

    HostResult read(int handle, std::int64_t offset, std::span<std::uint8_t> bytes) override {
        // pread leaves the file pointer alone, so reads do not disturb where write() goes on. On a
        // pipe or socket it fails with ESPIPE without taking any bytes, and the stream path takes
        // over.
        const ssize_t got = retryInterrupted([&] {
            return ::pread(handle, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        });
        if (got < 0 && errno == ESPIPE) return counted(readStream(handle, bytes, offset == 0));
        return counted(got);
    }

    HostResult createAnonymous() override {
        // The name is only a label for the process table; several such files may carry it at once.
        const int fd = ::memfd_create("karvelo", MFD_CLOEXEC);
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    HostResult duplicate(int handle) override {
        // Plain dup would leave close-on-exec off in the copy.
        const int fd = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
        return fd < 0 ? HostResult{-1, errno} : HostResult{fd, 0};
    }

    HostResult transfer(int from, std::int64_t offset, int to, std::size_t count) override {
        // splice serves a pipe, sendfile a file or a socket.
        auto position = static_cast<loff_t>(offset);
        // splice needs a pipe on one side and gives EINVAL when there is none, which leads on to
        // sendfile. Both get a local copy of the offset, so the file pointer of `from` stays put
        // while that of `to` moves on.
        ssize_t moved = retryInterrupted(
            [&] { return ::splice(from, &position, to, nullptr, count, SPLICE_F_MOVE); });
        if (moved < 0 && transferUnsupported(errno)) {
            auto start = static_cast<off_t>(offset);
            moved = retryInterrupted([&] { return ::sendfile(to, from, &start, count); });
        }
        return counted(moved);
    }

    int truncate(int handle, std::int64_t length) override {
        return retryInterrupted([&] { return ::ftruncate(handle, static_cast<off_t>(length)); }) < 0
                   ? errno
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

    LinkText readLink(const std::string& path) override {
        std::string text(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
        if (length < 0) return {.error = errno, .text = {}};
        // readlink cuts a long text silently, so a full buffer cannot be told from a cut one. With
        // a PATH_MAX of 4096, the longest text accepted is 4095 bytes.
        if (static_cast<std::size_t>(length) >= text.size())
            return {.error = ENAMETOOLONG, .text = {}};
        text.resize(static_cast<std::size_t>(length));
        struct statfs folder {};
        const bool processTable =
            ::statfs(folderOf(path).c_str(), &folder) == 0 && folder.f_type == PROC_SUPER_MAGIC;
        return {.text = std::move(text), .openFile = processTable};
    }

    int setPermissions(int handle, std::uint32_t permissions) override {
        return retryInterrupted(
                   [&] { return ::fchmod(handle, static_cast<mode_t>(permissions)); }) < 0
                   ? errno
                   : 0;
    }

    int setOwner(int handle, std::uint32_t owner, std::uint32_t group) override {
        return retryInterrupted([&] {
                   return ::fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group));
               }) < 0
                   ? errno
                   : 0;
    }

    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) < 0 ? errno : 0;
    }

    int remove(const std::string& path) override { return ::unlink(path.c_str()) < 0 ? errno : 0; }

    int lock(int handle, FileLock kind, bool wait) override {
        // With LOCK_NB a conflict comes back as EWOULDBLOCK, which lockWaiting() and lockWithin()
        // depend on. Without it flock sleeps, and a signal only starts the wait again, until
        // retryInterrupted() runs out of tries and EINTR is returned.
        const int operation = (kind == FileLock::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
        return retryInterrupted([&] { return ::flock(handle, operation); }) < 0 ? errno : 0;
    }

    std::optional<std::string> currentDirectory() override {
        std::string buffer(PATH_MAX, '\0');
        if (::getcwd(buffer.data(), buffer.size()) == nullptr) return std::nullopt;
        // Cuts the buffer at the terminator getcwd wrote; otherwise the string would keep its full
        // PATH_MAX length of null characters.
        buffer.resize(std::char_traits<char>::length(buffer.c_str()));
        return buffer;
    }
};

}  // namespace

// The object keeps no state of its own, so a handle from one instance works with another in the
// same process.
std::unique_ptr<FileServices> makePosixFileServices() {
    return std::make_unique<PosixFileServices>();
}

}  // namespace karvelo
