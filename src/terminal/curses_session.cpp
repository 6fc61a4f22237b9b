#include "terminal/curses_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "os/descriptors.h"

// curses comes last: it defines macros (timeout, erase, refresh, OK, ...)
// that must not reach the headers above.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace karvelo {

namespace {

constexpr const char* kFallbackTerminal = "xterm-256color";

// ncurses catches SIGINT and SIGTERM for itself when they are at their
// default; the program decides what these signals do, so they are held off
// while the screen is set up.
class SignalsKeptFromCurses {
public:
    SignalsKeptFromCurses() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            struct sigaction current {};
            sigaction(kSignals[i], nullptr, &current);
            wasDefault_[i] = current.sa_handler == SIG_DFL;
            if (wasDefault_[i]) ::signal(kSignals[i], SIG_IGN);
        }
    }
    ~SignalsKeptFromCurses() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            if (wasDefault_[i]) ::signal(kSignals[i], SIG_DFL);
        }
    }
    SignalsKeptFromCurses(const SignalsKeptFromCurses&) = delete;
    SignalsKeptFromCurses& operator=(const SignalsKeptFromCurses&) = delete;

private:
    static constexpr std::array<int, 2> kSignals = {SIGINT, SIGTERM};
    std::array<bool, 2> wasDefault_{};
};

// A screen for the terminal `terminalName` (TERM), or for the fallback
// terminal when it is unset or unknown, with the program's signals kept
// from curses.
SCREEN* newScreen(const char* terminalName, FILE* out, FILE* in) {
    SignalsKeptFromCurses keptSignals;
    const char* name =
        (terminalName != nullptr && *terminalName != '\0') ? terminalName : kFallbackTerminal;
    SCREEN* screen = newterm(name, out, in);
    if (screen == nullptr && std::strcmp(name, kFallbackTerminal) != 0) {
        screen = newterm(kFallbackTerminal, out, in);
    }
    return screen;
}

}  // namespace

bool isTerminfoString(const char* value) {
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

std::string terminfoString(const char* name) {
    const char* value = tigetstr(name);
    return isTerminfoString(value) ? withoutPadding(value) : std::string();
}

CursesSession::CursesSession(int inputFd, int outputFd, bool showScreen)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      modesFd_(showScreen ? outputFd : inputFd),
      showScreen_(showScreen),
      readsKeys_(::isatty(inputFd) != 0),
      haveModes_(tcgetattr(modesFd_, &startModes_) == 0) {}

bool CursesSession::placesCursor(const char* terminalName) {
    FILE* sink = std::fopen("/dev/null", "we");
    FILE* source = std::fopen("/dev/null", "re");
    bool places = false;
    if (sink != nullptr && source != nullptr) {
        if (SCREEN* probe = newScreen(terminalName, sink, source)) {
            set_term(probe);
            places = !terminfoString("cup").empty();
            delscreen(probe);
        }
    }
    if (sink != nullptr) std::fclose(sink);
    if (source != nullptr) std::fclose(source);
    return places;
}

void CursesSession::lendToCommand() const {
    setModes(commandModes(startModes_, programModes_));
}

void CursesSession::setModes(const termios& modes) const {
    if (haveModes_) tcsetattr(modesFd_, TCSADRAIN, &modes);
}

void CursesSession::giveBack() {
    setModes(startModes_);
    close();
}

void CursesSession::giveBackIfKept() {
    if (!closed_ && givenBackBySignal_ == 0) {
        if (restoring) writeAll(outputFd_, restoring->forSignal());
        setModes(startModes_);
    }
    close();
}

void CursesSession::giveBackFromSignal() noexcept {
    if (closed_) return;
    if (restoring) writeAll(outputFd_, restoring->forSignal());
    if (haveModes_) tcsetattr(modesFd_, TCSANOW, &startModes_);
    givenBackBySignal_ = 1;
}

// ncurses reads the terminal's modes when it starts, so it starts on the
// terminal; but whatever it writes (the alternate screen switch among it)
// must never reach the terminal: it only buffers at first, and from its first
// flush on its output goes to /dev/null, except while it sets the modes.
bool CursesSession::openCursesStreams() {
    nullFd_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nullFd_ < 0) return false;
    const int curseOutFd = fcntl(modesFd_, F_DUPFD_CLOEXEC, 0);
    const int curseInFd = readsKeys_ ? fcntl(inputFd_, F_DUPFD_CLOEXEC, 0)
                                     : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (curseOutFd >= 0) out_ = fdopen(curseOutFd, "w");
    if (curseInFd >= 0) in_ = fdopen(curseInFd, "r");
    if (out_ == nullptr || in_ == nullptr) {
        if (out_ == nullptr && curseOutFd >= 0) ::close(curseOutFd);
        if (in_ == nullptr && curseInFd >= 0) ::close(curseInFd);
        return false;
    }
    return true;
}

bool CursesSession::start(const char* terminalName) {
    if (!openCursesStreams()) return false;
    curses_ = newScreen(terminalName, out_, in_);
    if (curses_ == nullptr) return false;
    set_term(curses_);
    set_escdelay(kEscapeDelayMs);
    return true;
}

// ncurses flushes its output before it changes the modes: what it buffered
// so far goes to /dev/null, then it sets the modes on the terminal (the
// drawing's modes first, on which it makes its raw mode), and from then on
// all its output goes to /dev/null.
void CursesSession::takeProgramModes() {
    dup2(nullFd_, fileno(out_));
    doupdate();
    dup2(modesFd_, fileno(out_));
    if (showScreen_ && haveModes_) {
        const termios modes = drawingModes(startModes_);
        tcsetattr(modesFd_, TCSADRAIN, &modes);
        def_prog_mode();
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    def_prog_mode();
    dup2(nullFd_, fileno(out_));
    if (!haveModes_) return;
    tcgetattr(modesFd_, &programModes_);
    // No key is read from the terminal: its interrupt stays the signal that
    // it is in a redirected run, a way out while the answers are awaited.
    if (!readsKeys_) {
        programModes_ = modesWithoutKeys(startModes_, programModes_);
        setModes(programModes_);
    }
}

void CursesSession::close() {
    if (curses_ != nullptr) {
        delscreen(curses_);
        curses_ = nullptr;
    }
    if (out_ != nullptr) std::fclose(out_);
    if (in_ != nullptr) std::fclose(in_);
    out_ = nullptr;
    in_ = nullptr;
    if (nullFd_ >= 0) ::close(nullFd_);
    nullFd_ = -1;
    closed_ = true;
}

}  // namespace karvelo
