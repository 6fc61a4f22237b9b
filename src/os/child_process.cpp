#include "os/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "os/descriptors.h"

extern char** environ;

namespace karvelo {

namespace {

// The child's output is read and handed on in pieces of at most this size,
// and the pipe is grown to hold as much, so that a long picture moves in few
// large steps.
constexpr std::size_t kOutputChunk = 1024 * 1024;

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

// What the child does between the fork and the exec, in the order done:
// only async-signal-safe calls, nothing allocated. It dies with the program
// (a program killed outright leaves no command writing on), takes a process
// group of its own and the foreground of `terminal` (unless -1) while every
// signal is still held back, so that no key typed early reaches the program
// instead, finds its output and handed files in place, has the signals the
// program catches or ignores for itself at their defaults and none held
// back, and becomes the interpreter. A failed exec writes its error to
// `reportEnd` and ends the child.
struct ChildStart {
    pid_t parent;
    const char* program;
    char* const* argv;
    char* const* environment;
    int outputEnd;
    const int* handed;
    std::size_t handedCount;
    int terminal;
    int reportEnd;
};

[[noreturn]] void becomeInterpreter(const ChildStart& start) {
    int error = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) error = errno;
    // The program may have ended before the death signal was asked for.
    if (error == 0 && ::getppid() != start.parent) ::_exit(127);
    if (error == 0 && ::setpgid(0, 0) != 0) error = errno;
    if (error == 0 && start.terminal >= 0 && ::tcsetpgrp(start.terminal, ::getpgrp()) != 0) {
        error = errno;
    }
    if (error == 0 && (::dup2(start.outputEnd, STDOUT_FILENO) < 0 ||
                       ::dup2(start.outputEnd, STDERR_FILENO) < 0)) {
        error = errno;
    }
    for (std::size_t i = 0; error == 0 && i < start.handedCount; ++i) {
        if (::dup2(start.handed[i], kFirstHandedDescriptor + static_cast<int>(i)) < 0) {
            error = errno;
        }
    }
    if (error == 0) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        for (const int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGTTOU, SIGXFSZ}) {
            ::sigaction(signal, &byDefault, nullptr);
        }
        sigset_t noneHeld;
        sigemptyset(&noneHeld);
        ::sigprocmask(SIG_SETMASK, &noneHeld, nullptr);
        ::execve(start.program, start.argv, start.environment);
        error = errno;
    }
    while (::write(start.reportEnd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Starts the interpreter as becomeInterpreter() says; returns 0 and the
// child's id, or the host error that kept the child from starting (that of
// the fork, or the one the child met before it became the interpreter).
int startChild(const std::string& interpreter, const std::vector<char*>& argv,
               char* const* environment, int outputEnd, const std::vector<int>& handed,
               int terminal, pid_t& child) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    OwnedFd readEnd(ends[0]);
    // Above the numbers the child's files are put at, so that none of them
    // takes its place.
    OwnedFd writeEnd(
        copyAtOrAbove(ends[1], kFirstHandedDescriptor + static_cast<int>(handed.size()) + 1));
    const int copyError = errno;
    ::close(ends[1]);
    if (writeEnd.get() < 0) return copyError;
    const ChildStart start{::getpid(),    interpreter.c_str(), argv.data(),   environment,
                           outputEnd,     handed.data(),       handed.size(), terminal,
                           writeEnd.get()};
    // Held back across the fork, so that no handler of the program's runs
    // in the child.
    sigset_t all;
    sigfillset(&all);
    sigset_t saved;
    ::pthread_sigmask(SIG_BLOCK, &all, &saved);
    const pid_t forked = ::fork();
    if (forked == 0) becomeInterpreter(start);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (forked < 0) return forkError;
    writeEnd.reset();
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(readEnd.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof error)) {
        while (::waitpid(forked, nullptr, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
    child = forked;
    return 0;
}

// A read of at least this much shows a long output: the rest is then read
// by a thread of its own while the console draws what came before, and a
// short one never starts a thread.
constexpr std::size_t kLongOutput = 256 * 1024;

// Reads the pipe on a thread of its own into two pieces, taking turns, so
// that the copy out of the pipe overlaps with the drawing of the piece read
// before. The first is the piece already read, `first` holding `size`
// bytes, whose buffer (kOutputChunk bytes) serves as one of the two. No
// signal reaches the thread: they stay the program's main thread's, as
// before. Ending it (the destructor) wakes it where it waits and joins it.
class PipeReader {
public:
    PipeReader(int inputEnd, std::uint8_t* first, std::size_t size)
        : inputEnd_(inputEnd), buffers_{first, second_.get()} {
        pieces_[0] = {first, size};
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        const std::uint64_t one = 1;
        (void)retryInterrupted([&] { return ::write(stop_.get(), &one, sizeof one); });
        thread_.join();
    }

    // Starts the thread; the host error that kept it from starting, 0 when
    // it runs.
    int start() {
        stop_.reset(::eventfd(0, EFD_CLOEXEC));
        if (stop_.get() < 0) return errno;
        sigset_t all;
        sigfillset(&all);
        sigset_t saved;
        ::pthread_sigmask(SIG_SETMASK, &all, &saved);
        int error = 0;
        try {
            thread_ = std::thread([this] { readAll(); });
        } catch (const std::system_error& failed) {
            error = failed.code().value();
        }
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        return error;
    }

    // Hands the pieces read to `output` in order, and reports a pause as
    // streamOutput() says; 0 at the end of the output, or the host error
    // that ended the reading early, once every piece read before it is
    // handed on.
    int handOn(ChildOutput& output) {
        for (;;) {
            const int limit = output.pauseLimit();
            std::unique_lock lock(mutex_);
            const auto ready = [&] { return filledCount_ > 0 || ended_; };
            if (limit < 0) {
                changed_.wait(lock, ready);
            } else if (!changed_.wait_for(lock, std::chrono::milliseconds(limit), ready)) {
                lock.unlock();
                output.paused();
                continue;
            }
            if (filledCount_ == 0) return error_;
            const Piece piece = pieces_[next_];
            lock.unlock();
            output.output(std::span<const std::uint8_t>(piece.bytes, piece.size));
            lock.lock();
            next_ = 1 - next_;
            --filledCount_;
            lock.unlock();
            changed_.notify_all();
        }
    }

private:
    struct Piece {
        std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
    };

    // Whether the pipe has something to read (or has ended) before the
    // reader is told to stop.
    bool waitReadable() {
        pollfd waited[2] = {{inputEnd_, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        const int ready = retryInterrupted([&] { return ::poll(waited, 2, -1); });
        if (ready < 0) {
            finish(errno);
            return false;
        }
        return (waited[1].revents & POLLIN) == 0;
    }

    void readAll() {
        for (int turn = 1;; turn = 1 - turn) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return filledCount_ < 2 || stopping_; });
                if (stopping_) return;
            }
            if (!waitReadable()) return;
            std::uint8_t* const bytes = buffers_[turn];
            const ssize_t got =
                retryInterrupted([&] { return ::read(inputEnd_, bytes, kOutputChunk); });
            if (got <= 0) {
                finish(got < 0 ? errno : 0);
                return;
            }
            {
                const std::lock_guard lock(mutex_);
                pieces_[turn] = {bytes, static_cast<std::size_t>(got)};
                ++filledCount_;
            }
            changed_.notify_all();
        }
    }

    void finish(int error) {
        {
            const std::lock_guard lock(mutex_);
            error_ = error;
            ended_ = true;
        }
        changed_.notify_all();
    }

    const int inputEnd_;
    OwnedFd stop_;
    // Left uninitialised, as the first.
    const std::unique_ptr<std::uint8_t[]> second_ =
        std::make_unique_for_overwrite<std::uint8_t[]>(kOutputChunk);
    std::uint8_t* const buffers_[2];
    std::mutex mutex_;
    std::condition_variable changed_;
    Piece pieces_[2];
    // The pieces read and not yet handed on, the oldest at next_.
    int filledCount_ = 1;
    int next_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    int error_ = 0;
    std::thread thread_;
};

// Hands everything the child writes to the console, piece by piece, until
// the last writer has closed the pipe. A pause in the output longer than the
// console's limit is reported to it (a drawing it held back is then due).
// A long output is read on a thread of its own from the first long read on
// (PipeReader). Returns 0, or the host error that ended the reading early.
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
        const auto size = static_cast<std::size_t>(got);
        if (size < kLongOutput) {
            output.output(std::span<const std::uint8_t>(buffer.get(), size));
            continue;
        }
        PipeReader reader(inputEnd, buffer.get(), size);
        if (reader.start() == 0) return reader.handOn(output);
        // Without a thread, the output goes on being read here.
        output.output(std::span<const std::uint8_t>(buffer.get(), size));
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
