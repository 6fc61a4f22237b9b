/*
 * Looks at paths and reads files through POSIX calls, giving a host failure back as an errno
 * value, an empty optional or the unchanged path. A probe takes kind and identity from the
 * descriptor it opened, not from a second look at the path, so both describe the file that was
 * opened even if the name changes meanwhile. No state is kept between calls.
 */
#include "host/file_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/descriptors.h"

namespace karvelo {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

FileIdentity identity(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// "a/b" gives "a", "/b" gives "/" rather than an empty string, and a bare "b" gives ".".
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

ProbedFile probeForReading(const std::string& path) {
    ProbedFile probed;
    int fd;
    do {
        // Without O_NONBLOCK, opening a pipe that has no writer would wait for one.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        probed.error = errno;
        // ENOENT comes back for a missing file and for a missing folder alike, so the parent is
        // examined to tell them apart.
        probed.folderMissing = probed.error == ENOENT && !isFolder(parentOf(path));
        return probed;
    }
    OwnedFd file(fd);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        probed.error = errno;
        return probed;
    }
    probed.kind = S_ISREG(status.st_mode)   ? ProbedKind::Regular
                  : S_ISDIR(status.st_mode) ? ProbedKind::Folder
                                            : ProbedKind::Other;
    probed.identity = identity(status);
    return probed;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return identity(status);
}

int readFile(const std::string& path,
             const std::function<bool(std::span<const std::uint8_t>)>& consume) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    OwnedFd file(fd);
    std::vector<std::uint8_t> buffer(kReadChunk);
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // The result is copied from errno before `file` is destroyed, so the cleanup cannot change
        // it.
        if (got < 0) return errno;
        if (got == 0) return 0;
        // The span points into the buffer that the next read overwrites, so `consume` must copy
        // what it wants to keep. Stopping early counts as success.
        if (!consume(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)))) {
            return 0;
        }
    }
}

std::string canonicalPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

}  // namespace karvelo
