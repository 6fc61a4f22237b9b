/*
 * Runs a program in a forked child joined to the test by pipes, and reports its output and how it
 * ended. runProgram does the work: the child sets itself up and calls execv, while the parent
 * feeds input and gathers output in one poll loop, then reaps the child. runKarvelo just fills in
 * a ProgramRun and passes it on. processEnded stands apart and polls /proc, so it also works for
 * processes that are not the caller's children.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace karvelo::testing {

namespace {

// Appends what `fd` holds to `into`; false at its end or on a failure.
bool readSome(int fd, std::string& into) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    // An interrupted read counts as "more may come", so the caller tries again; 0 is the end of
    // the pipe.
    return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace

ProgramResult runProgram(const ProgramRun& run) {
    // A program may end before it has read all of its input (a usage error,
    // say): writing the rest then fails with EPIPE instead of killing the
    // test with SIGPIPE.
    static const bool brokenPipeIgnored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)brokenPipeIgnored;
    int input[2];
    int output[2];
    int errors[2] = {-1, -1};
    // With O_CLOEXEC the child's spare pipe ends vanish at execv. Otherwise it would hold the
    // write end of its own input and never see that input end. The dup2 copies do not inherit the
    // flag.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        (run.separateErrors && ::pipe2(errors, O_CLOEXEC) != 0)) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Ignored signals stay ignored across execv, the SIGPIPE set above included.
        for (const int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
            ::signal(signal, SIG_DFL);
        }
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(run.separateErrors ? errors[1] : output[1], STDERR_FILENO);
        // Each failed step here has its own exit status, from 123 to 127.
        if (run.ownSession && ::setsid() < 0) ::_exit(124);
        // Done before execv, so a relative arguments[0] is looked up from the new folder.
        if (!run.folder.empty() && ::chdir(run.folder.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : run.setEnvironment)
            ::setenv(name.c_str(), value.c_str(), 1);
        // Removal comes last: a name in both lists ends up unset.
        for (const std::string& name : run.unsetEnvironment) ::unsetenv(name.c_str());
        if (run.fileSizeLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(run.fileSizeLimit),
                               static_cast<rlim_t>(run.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
        }
        if (run.asOtherUser && ::geteuid() == 0) {
            // The group goes first, since setgid would fail once root is given up.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
        }
        std::vector<char*> argv;
        for (const std::string& argument : run.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    // A pipe reports its end only when every write end is closed, the parent's included.
    if (run.separateErrors) ::close(errors[1]);

    // Feed the input and collect the output together, so that neither pipe
    // can fill up and stall the child.
    std::size_t written = 0;
    int inputFd = input[1];
    if (run.whileRunning) {
        // The input is small: all of it fits into the pipe at once.
        while (written < run.input.size()) {
            const ssize_t n =
                ::write(inputFd, run.input.data() + written, run.input.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::close(inputFd);
        inputFd = -1;
        run.whileRunning(child);
    }
    // Closing at once gives the child an immediate end of file; poll skips negative descriptors.
    if (inputFd >= 0 && run.input.empty()) {
        ::close(inputFd);
        inputFd = -1;
    }
    ProgramResult result;
    int errorFd = run.separateErrors ? errors[0] : -1;
    for (;;) {
        pollfd fds[3] = {{output[0], POLLIN, 0}, {errorFd, POLLIN, 0}, {inputFd, POLLOUT, 0}};
        const int count = ::poll(fds, 3, 30000);
        if (count < 0 && errno == EINTR) continue;
        // The 30 seconds limit one quiet wait, not the whole run. After the kill, `signal` reports
        // SIGKILL.
        if (count <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        if (errorFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) &&
            !readSome(errorFd, result.errors)) {
            ::close(errorFd);
            errorFd = -1;
        }
        if (inputFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n =
                ::write(inputFd, run.input.data() + written, run.input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // A failed write, such as EPIPE, ends the feeding only; output is still collected.
            if (n < 0 || written == run.input.size()) {
                ::close(inputFd);
                inputFd = -1;
            }
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) &&
            !readSome(output[0], result.output)) {
            break;
        }
    }
    if (inputFd >= 0) ::close(inputFd);
    ::close(output[0]);
    // What standard error still holds once standard output has ended.
    if (errorFd >= 0) {
        while (readSome(errorFd, result.errors)) {
        }
        ::close(errorFd);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Only one of these two applies, so a killed program keeps exitStatus -1.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

bool processEnded(pid_t pid, int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return true;
        // The name in parentheses may itself contain ')', so the last one counts: in "42 (a) b) Z
        // 1" it is at 8 and the state at 10. Z marks a zombie.
        const std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') {
            return true;
        }
        // Checked after the look, so even 0 milliseconds gets one.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// An empty `folder` keeps the test's own working folder.
ProgramResult runKarvelo(const std::vector<std::string>& arguments, const std::string& folder,
                         const std::string& input) {
    ProgramRun run;
    run.arguments = {KARVELO_BINARY};
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    run.folder = folder;
    run.input = input;
    run.separateErrors = true;
    run.unsetEnvironment = {"COMSPEC"};
    return runProgram(run);
}

}  // namespace karvelo::testing
