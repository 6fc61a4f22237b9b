#include "os/descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace karvelo {

void OwnedFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool OwnedFd::close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written =
            retryInterrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace karvelo

namespace karvelo {

namespace {

// Both descriptors are the same terminal device.
bool sameTerminal(int a, int b) {
    struct stat first {};
    struct stat second {};
    if (::isatty(a) == 0 || ::isatty(b) == 0) return false;
    if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
    return first.st_rdev == second.st_rdev;
}

}  // namespace

OwnedFd terminalKeys(int inputFd, int terminalFd, int& reading) {
    reading = -1;
    if (sameTerminal(inputFd, terminalFd)) {
        reading = inputFd;
        return OwnedFd();
    }
    // /dev/tty is the controlling terminal (its own device number says
    // nothing of which): the terminal is that one when its session is ours.
    if (::isatty(terminalFd) == 0 || ::tcgetsid(terminalFd) != ::getsid(0)) return OwnedFd();
    OwnedFd controlling(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (controlling.get() >= 0) reading = controlling.get();
    return controlling;
}

}  // namespace karvelo
