#include "os/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "os/descriptors.h"

extern char** environ;

namespace karvelo {

namespace {

// The child's output is read and handed on in pieces of at most this size,
// and the pipe is grown to hold as much, so that a long picture moves in few
// large steps.
constexpr std::size_t kOutputChunk = 1024 * 1024;

// A posix_spawn record, initialised on construction and destroyed with the
// scope when its initialisation succeeded.
template <typename Record, int (*initialise)(Record*), int (*destroy)(Record*)>
class SpawnRecord {
public:
    SpawnRecord() : error_(initialise(&record_)) {}
    SpawnRecord(const SpawnRecord&) = delete;
    SpawnRecord& operator=(const SpawnRecord&) = delete;
    ~SpawnRecord() {
        if (error_ == 0) destroy(&record_);
    }
    int error() const { return error_; }
    Record* get() { return &record_; }

private:
    Record record_{};
    int error_;
};

using SpawnActions = SpawnRecord<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                 posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnRecord<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// A descriptor of at least 3 with close-on-exec set, so that making it the
// child's standard output and error never collides with itself.
int aboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

// A copy of `fd` at `lowest` or above, closed on exec: where the child's
// handed descriptors are made from, so that making them never overwrites a
// descriptor still to be handed.
int copyAtOrAbove(int fd, int lowest) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
}

// Starts the interpreter with its standard output and error on `outputEnd`,
// `handed` as its descriptors 3, 4, ..., the default actions for the
// signals, in a process group of its own that takes the foreground of
// `terminal` (unless -1); returns 0 and the child's id, or the host error
// that kept the child from starting.
int startChild(const std::string& interpreter, const std::vector<char*>& argv,
               char* const* environment, int outputEnd, const std::vector<int>& handed,
               int terminal, pid_t& child) {
    SpawnActions actions;
    if (actions.error() != 0) return actions.error();
    if (int e = posix_spawn_file_actions_adddup2(actions.get(), outputEnd, STDOUT_FILENO); e != 0) {
        return e;
    }
    if (int e = posix_spawn_file_actions_adddup2(actions.get(), outputEnd, STDERR_FILENO); e != 0) {
        return e;
    }
    for (std::size_t i = 0; i < handed.size(); ++i) {
        const int target = kFirstHandedDescriptor + static_cast<int>(i);
        if (int e = posix_spawn_file_actions_adddup2(actions.get(), handed[i], target); e != 0) {
            return e;
        }
    }
    if (terminal >= 0) {
        // Done in the child before it runs anything, with every signal held
        // back, so that no key typed early reaches the program instead.
        if (int e = posix_spawn_file_actions_addtcsetpgrp_np(actions.get(), terminal); e != 0) {
            return e;
        }
    }

    SpawnAttributes attributes;
    if (attributes.error() != 0) return attributes.error();
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTTOU);
    sigaddset(&defaults, SIGXFSZ);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    const auto flags =
        static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    if (int e = posix_spawnattr_setflags(attributes.get(), flags); e != 0) return e;
    if (int e = posix_spawnattr_setpgroup(attributes.get(), 0); e != 0) return e;
    if (int e = posix_spawnattr_setsigdefault(attributes.get(), &defaults); e != 0) return e;
    if (int e = posix_spawnattr_setsigmask(attributes.get(), &noneBlocked); e != 0) return e;

    return ::posix_spawn(&child, interpreter.c_str(), actions.get(), attributes.get(), argv.data(),
                         environment);
}

// Hands everything the child writes to the console, piece by piece, until
// the last writer has closed the pipe. A pause in the output longer than the
// console's limit is reported to it (a drawing it held back is then due).
// Returns 0, or the host error that ended the reading early.
int streamOutput(int inputEnd, ChildOutput& output) {
    // Left uninitialised: a short output touches only the pages it fills.
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kOutputChunk]);
    for (;;) {
        if (const int limit = output.pauseLimit(); limit >= 0) {
            pollfd pipe{inputEnd, POLLIN, 0};
            const int ready = retryInterrupted([&] { return ::poll(&pipe, 1, limit); });
            if (ready < 0) return errno;
            if (ready == 0) {
                output.paused();
                continue;
            }
        }
        const ssize_t got =
            retryInterrupted([&] { return ::read(inputEnd, buffer.get(), kOutputChunk); });
        if (got < 0) return errno;
        if (got == 0) return 0;
        output.output(std::span<const std::uint8_t>(buffer.get(), static_cast<std::size_t>(got)));
    }
}

// Waits for the child's end; 0 and its wait status, or the host error of
// the wait.
int reap(pid_t child, int& status) {
    status = 0;
    return retryInterrupted([&] { return ::waitpid(child, &status, 0); }) < 0 ? errno : 0;
}

// What the child left in its report pipe, without waiting for more: a
// process it started may hold the pipe open after it has ended.
std::string readReport(int readEnd) {
    std::string report;
    if (readEnd < 0) return report;
    (void)::fcntl(readEnd, F_SETFL, O_NONBLOCK);
    char buffer[kMaxChildReport];
    while (report.size() < kMaxChildReport) {
        const ssize_t got = retryInterrupted(
            [&] { return ::read(readEnd, buffer, kMaxChildReport - report.size()); });
        if (got <= 0) break;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    return report;
}

// The copies of the descriptors that the child is to find as 3, 4, ...,
// all above those numbers; with the report pipe's writing end last.
class HandedFiles {
public:
    // 0, or the host error of making a copy or the pipe.
    int make(const ChildFiles& files) {
        const int lowest = kFirstHandedDescriptor + static_cast<int>(files.handed.size()) + 1;
        for (const int fd : files.handed) {
            copies_.emplace_back(copyAtOrAbove(fd, lowest));
            if (copies_.back().get() < 0) return errno;
        }
        if (files.report) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
            reportEnd_.reset(ends[0]);
            OwnedFd writeEnd(ends[1]);
            copies_.emplace_back(copyAtOrAbove(writeEnd.get(), lowest));
            if (copies_.back().get() < 0) return errno;
        }
        return 0;
    }
    std::vector<int> descriptors() const {
        std::vector<int> numbers;
        for (const OwnedFd& copy : copies_) numbers.push_back(copy.get());
        return numbers;
    }
    // The child has them now: the program's copies go.
    void handedOver() { copies_.clear(); }
    int reportEnd() const { return reportEnd_.get(); }

private:
    std::vector<OwnedFd> copies_;
    OwnedFd reportEnd_;
};

}  // namespace

ChildEnd runChild(const std::string& program, const std::vector<char*>& argv,
                  char* const* environment, const ChildFiles& files, ChildOutput& output,
                  CommandSignals& signals) {
    HandedFiles handed;
    if (const int error = handed.make(files); error != 0) return {error, 0, {}};
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {errno, 0, {}};
    // A larger pipe is only faster: where the system refuses, the default
    // size serves.
    (void)::fcntl(ends[0], F_SETPIPE_SZ, static_cast<int>(kOutputChunk));
    OwnedFd inputEnd(aboveStandardStreams(ends[0]));
    const int inputError = errno;
    OwnedFd outputEnd(aboveStandardStreams(ends[1]));
    if (inputEnd.get() < 0) return {inputError, 0, {}};
    if (outputEnd.get() < 0) return {errno, 0, {}};

    pid_t child = -1;
    const int startError = startChild(program, argv, environment, outputEnd.get(),
                                      handed.descriptors(), signals.terminal(), child);
    signals.started(startError == 0 ? child : -1);
    outputEnd.reset();
    handed.handedOver();
    if (startError != 0) return {startError, 0, {}};
    int status = 0;
    int streamError = 0;
    try {
        streamError = streamOutput(inputEnd.get(), output);
    } catch (...) {
        // With the pipe closed, the child's next write fails and it ends.
        inputEnd.reset();
        (void)reap(child, status);
        signals.ended();
        throw;
    }
    inputEnd.reset();
    const int waitError = reap(child, status);
    signals.ended();
    return {0, status, readReport(handed.reportEnd()), streamError != 0 ? streamError : waitError};
}

}  // namespace karvelo
