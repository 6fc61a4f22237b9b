// Small helpers around the host's file descriptors.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace karvelo {

// The most tries of a system call that a signal interrupts each time.
inline constexpr int kMostInterruptedTries = 10000;

// Makes `call` (a system call's wrapper returning -1 with errno on failure)
// again while a signal interrupts it (EINTR), so that a signal the program
// handles does not fail the call. After kMostInterruptedTries interrupted
// tries in a row the last failure is the result, errno EINTR, for the
// caller to report as any other: no run of signals keeps the program
// trying for ever. Gives the result of the last try.
template <typename Call>
auto retryInterrupted(Call&& call) {
    for (int tries = 1;; ++tries) {
        const auto result = call();
        if (result >= 0 || errno != EINTR || tries >= kMostInterruptedTries) return result;
    }
}

// Closes a file descriptor once, whatever path leaves the scope.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~OwnedFd() { reset(); }

    int get() const { return fd_; }
    // Closes the descriptor held (Linux frees it even when close reports an
    // error, so a close is never retried) and holds `fd` instead.
    void reset(int fd = -1);
    // Closes now; false when the host reported a failure of the close.
    bool close();
    // Gives the descriptor up without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Writes all of `bytes`, going on after interruptions and partial writes;
// false when the host refused a write.
bool writeAll(int fd, std::string_view bytes);

// A descriptor to read the keys of the terminal that `terminalFd` writes
// to: `inputFd` when it is that terminal, else the controlling terminal
// (/dev/tty) opened for reading when it is that terminal (its session is the
// program's). Nothing (an OwnedFd holding -1, with `inputFd` not taken) when
// neither is: the terminal then gives no keys to this program. `reading` is
// set to the descriptor to read from (`inputFd` itself, or the one
// returned).
OwnedFd terminalKeys(int inputFd, int terminalFd, int& reading);

}  // namespace karvelo
