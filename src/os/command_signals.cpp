#include "os/command_signals.h"

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace karvelo {

namespace {

// The running command's process group (0 when none) and the handlers that
// were in force before it started: what the signal handler needs.
std::atomic<pid_t> runningGroup{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);
std::atomic<bool> interruptSeen{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::array<struct sigaction, CommandSignals::kPassedOn.size()> actionsBefore{};

// How long a command is given to end after a fatal signal was passed on.
constexpr int kGraceSteps = 50;
constexpr long kGraceStepNanoseconds = 10'000'000;  // 10 ms, half a second in all

std::size_t slotOf(int signal) {
    for (std::size_t i = 0; i < CommandSignals::kPassedOn.size(); ++i) {
        if (CommandSignals::kPassedOn[i] == signal) return i;
    }
    return 0;
}

// True when the group's leader has ended (it is left for the program to
// reap).
bool leaderEnded(pid_t leader) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return errno != EINTR;
    }
    return info.si_pid == leader;
}

void giveTimeToEnd(pid_t group) {
    for (int step = 0; step < kGraceSteps; ++step) {
        if (leaderEnded(group)) return;
        const timespec pause{0, kGraceStepNanoseconds};
        ::nanosleep(&pause, nullptr);
    }
    // Nothing of the command outlives the program.
    ::kill(-group, SIGKILL);
}

// Only async-signal-safe calls from here on.
extern "C" void onSignalWhileCommandRuns(int signal) {
    const int savedErrno = errno;
    const pid_t group = runningGroup.load();
    if (group > 0) ::kill(-group, signal);
    if (signal == SIGINT) interruptSeen.store(true);
    if (group > 0) giveTimeToEnd(group);
    // End as the program would have without a command.
    const struct sigaction& before = actionsBefore[slotOf(signal)];
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN &&
        (before.sa_flags & SA_SIGINFO) == 0) {
        before.sa_handler(signal);
    } else {
        ::signal(signal, SIG_DFL);
        ::raise(signal);  // delivered when this handler returns
    }
    errno = savedErrno;
}

// A child of the program changed state: if the command's group was stopped,
// it goes on.
extern "C" void onChildWhileCommandRuns(int) {
    const int savedErrno = errno;
    const pid_t group = runningGroup.load();
    if (group > 0) ::kill(-group, SIGCONT);
    errno = savedErrno;
}

// Standard input, when it is the controlling terminal and the program is in
// its foreground.
int foregroundTerminal() {
    if (::isatty(STDIN_FILENO) == 0) return -1;
    return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp() ? STDIN_FILENO : -1;
}

}  // namespace

CommandSignals::CommandSignals(bool handOverTerminal)
    : terminal_(handOverTerminal ? foregroundTerminal() : -1) {
    interruptSeen.store(false);
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kPassedOn) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &savedMask_);

    struct sigaction handler {};
    handler.sa_handler = onSignalWhileCommandRuns;
    sigemptyset(&handler.sa_mask);
    for (const int signal : kPassedOn) sigaddset(&handler.sa_mask, signal);
    for (std::size_t i = 0; i < kPassedOn.size(); ++i) {
        ::sigaction(kPassedOn[i], nullptr, &previous_[i]);
        actionsBefore[i] = previous_[i];
        if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kPassedOn[i], &handler, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTTOU, &ignore, &previousTtou_);
    struct sigaction child {};
    child.sa_handler = onChildWhileCommandRuns;
    sigemptyset(&child.sa_mask);
    child.sa_flags = SA_RESTART;
    ::sigaction(SIGCHLD, &child, &previousChld_);
}

void CommandSignals::started(pid_t child) {
    if (child > 0) runningGroup.store(child);
    if (!released_) {
        released_ = true;
        ::pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
    }
}

bool CommandSignals::interrupted() {
    return interruptSeen.load();
}

void CommandSignals::ended() {
    runningGroup.store(0);
    if (terminal_ >= 0) ::tcsetpgrp(terminal_, ::getpgrp());
}

CommandSignals::~CommandSignals() {
    ended();
    // Held back first, so that none arrives between two of the handlers.
    sigset_t all;
    sigfillset(&all);
    sigset_t current;
    ::pthread_sigmask(SIG_BLOCK, &all, &current);
    for (std::size_t i = 0; i < kPassedOn.size(); ++i) {
        ::sigaction(kPassedOn[i], &previous_[i], nullptr);
    }
    ::sigaction(SIGTTOU, &previousTtou_, nullptr);
    ::sigaction(SIGCHLD, &previousChld_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, released_ ? &current : &savedMask_, nullptr);
}

}  // namespace karvelo
