// What the program does with signals and the terminal while a command runs.
//
// The command runs in a process group of its own. When the program is in
// the foreground of its controlling terminal (standard input) and hands it
// over to the command, the command's group takes the foreground for as long
// as it runs, so that Ctrl-C and Ctrl-\ typed at the terminal reach the
// command alone (it ends, and the program goes on); the program takes the
// foreground back as soon as the command has ended. Otherwise Ctrl-C reaches
// the program's own group, and the program passes it on.
//
// Signals sent to the program itself while the command runs, SIGINT,
// SIGTERM, SIGHUP and SIGQUIT, are passed on to the group; the program
// waits briefly for the command to end (and kills what is left of the group
// after that), then ends as it would have without a command: a SIGINT from
// outside ends it as it ends it at any other time. (Where the program's own
// handler does not end it, interrupted() tells it afterwards.)
// A signal the program ignores stays ignored. SIGTTOU is ignored while the
// command runs, so that drawing on the terminal from the background and
// taking the foreground back never stop the program. A command that is
// stopped (Ctrl-Z typed at the terminal) is continued at once: the program
// waits for its end, and a stopped command would never end.
#pragma once

#include <sys/types.h>

#include <array>
#include <csignal>

namespace karvelo {

class CommandSignals {
public:
    // Installs the handlers and holds the passed-on signals back until the
    // command's group is known (started()); with `handOverTerminal`, the
    // command takes the terminal's foreground where the program has it.
    explicit CommandSignals(bool handOverTerminal = true);
    CommandSignals(const CommandSignals&) = delete;
    CommandSignals& operator=(const CommandSignals&) = delete;
    // Puts back the handlers and the signal mask found.
    ~CommandSignals();

    // The descriptor of the terminal whose foreground the command takes, or
    // -1 when the program does not hold a terminal's foreground.
    int terminal() const { return terminal_; }

    // The command started as `child`, the leader of its own group (-1 when
    // it did not start): signals held back are let through, to the group.
    void started(pid_t child);

    // The command has ended and been reaped: the terminal's foreground comes
    // back to the program, and no signal is passed on any more.
    void ended();

    // True when a SIGINT reached the program since these signals were
    // installed.
    static bool interrupted();

    static constexpr std::array<int, 4> kPassedOn = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

private:
    int terminal_ = -1;
    bool released_ = false;
    sigset_t savedMask_{};
    std::array<struct sigaction, kPassedOn.size()> previous_{};
    struct sigaction previousTtou_ {};
    struct sigaction previousChld_ {};
};

}  // namespace karvelo
