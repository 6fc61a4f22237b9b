// The terminal taken over through ncurses, and given back: the one job of
// the front end (terminal_front_end.h) that holds the terminal's modes. It
// and the front end are the only code that includes curses; this header
// does not.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdio>
#include <optional>
#include <string>

#include "terminal/terminal_modes.h"

// ncurses's screen, known here by name only.
struct screen;

namespace karvelo {

// Long enough for an escape sequence to arrive whole, short enough that Esc
// alone feels immediate.
inline constexpr int kEscapeDelayMs = 25;

// True when what the description answers for a string capability is one:
// neither missing nor cancelled.
bool isTerminfoString(const char* value);

// A string of the loaded terminal's description without its padding;
// empty when the terminal lacks it.
std::string terminfoString(const char* name);

// The terminal taken over for the run: ncurses started on it with its
// output kept from the terminal, the modes switched between the program's,
// a command's and the terminal's own, and the terminal given back at every
// end (the end of the run, the front end's destruction, a fatal signal),
// with the restoring's bytes where the screen was shown.
class CursesSession {
public:
    // `showScreen`: the screen is drawn on `outputFd`, whose modes are then
    // the ones switched (else those of `inputFd`). Keys are read from
    // `inputFd` only when it is a terminal.
    CursesSession(int inputFd, int outputFd, bool showScreen);
    ~CursesSession() { close(); }
    CursesSession(const CursesSession&) = delete;
    CursesSession& operator=(const CursesSession&) = delete;

    int inputFd() const { return inputFd_; }
    int outputFd() const { return outputFd_; }
    bool readsKeys() const { return readsKeys_; }
    const termios& startModes() const { return startModes_; }

    // ncurses started for the terminal `terminalName` (TERM), or for the
    // fallback terminal (xterm-256color) when it is unset or unknown; false
    // when it cannot be.
    bool start(const char* terminalName);
    // Whether the description of `terminalName`, as start() takes it, can
    // place the cursor; loaded on /dev/null, so that nothing reaches the
    // terminal.
    static bool placesCursor(const char* terminalName);
    // The program's modes: raw, no echo, and with the screen the drawing's
    // output modes; the terminal's interrupt signal kept when no key is read
    // from it.
    void takeProgramModes();
    void lendToCommand() const;
    void reclaimFromCommand() const { setModes(programModes_); }

    // What gives the terminal back, once the terminal's strings are known.
    std::optional<TerminalRestore> restoring;

    // The ends. giveBack: the start-up modes, then closed. giveBackIfKept:
    // for an end that was not told (the front end destroyed), the
    // restoring's bytes first, unless a signal gave the terminal back.
    // giveBackFromSignal: the restoring's bytes and the start-up modes,
    // async-signal-safe; the session is left for its destruction.
    void giveBack();
    void giveBackIfKept();
    void giveBackFromSignal() noexcept;
    bool closed() const { return closed_; }
    bool givenBackBySignal() const { return givenBackBySignal_ != 0; }

private:
    bool openCursesStreams();
    void setModes(const termios& modes) const;
    void close();

    int inputFd_;
    int outputFd_;
    int modesFd_;
    bool showScreen_;
    bool readsKeys_;
    termios startModes_{};
    bool haveModes_;
    termios programModes_{};
    ::screen* curses_ = nullptr;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    int nullFd_ = -1;
    bool closed_ = false;
    volatile sig_atomic_t givenBackBySignal_ = 0;
};

}  // namespace karvelo
