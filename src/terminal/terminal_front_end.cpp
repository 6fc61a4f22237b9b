#include "terminal/terminal_front_end.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "terminal/key_decoding.h"

// curses comes last: it defines macros (timeout, erase, refresh, OK, ...)
// that must not reach the headers above.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace karvelo {

namespace {

using Clock = std::chrono::steady_clock;

// Command output arrives in many small writes; drawing at most once a frame
// keeps a long picture from being drawn thousands of times.
constexpr auto kFrameTime = std::chrono::milliseconds(16);
// Long enough for an escape sequence to arrive whole, short enough that Esc
// alone feels immediate.
constexpr int kEscapeDelayMs = 25;
// A stream of bell codes would otherwise hold the terminal up.
constexpr unsigned kMaxBellsPerPresent = 16;
constexpr const char* kFallbackTerminal = "xterm-256color";

enum class ColourDepth { None, Eight, Sixteen };

// The PC numbers its colours blue = 1, red = 4; the terminal red = 1, blue = 4.
constexpr short terminalColour(int pcColour) {
    return static_cast<short>(((pcColour & 1) << 2) | (pcColour & 2) | ((pcColour & 4) >> 2));
}

// The bytes that give the terminal back from a signal handler, prepared
// beforehand in ordinary code: two buffers, the one in use named by an
// atomic index, so a signal never sees one half-written.
struct RestoreBytes {
    std::array<std::array<char, 160>, 2> bytes{};
    std::array<std::size_t, 2> length{};
    std::atomic<int> active{0};

    void set(std::string_view text) {
        const int next = 1 - active.load();
        const std::size_t n = text.size() <= bytes[next].size() ? text.size() : 0;
        std::memcpy(bytes[next].data(), text.data(), n);
        length[next] = n;
        active.store(next);
    }
};

// A terminfo string without its padding marks ("$<5>"): these bytes are
// written straight to the terminal, not through tputs, which would act on them.
std::string withoutPadding(std::string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '$' && at + 1 < text.size() && text[at + 1] == '<') {
            const std::size_t close = text.find('>', at);
            if (close != std::string_view::npos) {
                at = close;
                continue;
            }
        }
        bytes += text[at];
    }
    return bytes;
}

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return withoutPadding(value);
}

// Empties a terminfo string of the loaded terminal in place, so that ncurses
// never sends it.
void blankCapability(const char* name) {
    char* value = tigetstr(name);
    if (value != nullptr && value != reinterpret_cast<char*>(-1)) value[0] = '\0';
}

bool isCLocale(const char* name) {
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

void chooseCharacterLocale() {
    if (!isCLocale(std::setlocale(LC_CTYPE, nullptr))) return;
    if (!isCLocale(std::setlocale(LC_CTYPE, ""))) return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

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

// Cursor keys in both of the forms terminals send (normal and application
// cursor mode), whichever the terminal description lacks.
struct ExtraKey {
    const char* sequence;
    int code;
};
constexpr std::array<ExtraKey, 12> kExtraKeys = {{
    {"\x1b[A", KEY_UP},
    {"\x1b[B", KEY_DOWN},
    {"\x1b[C", KEY_RIGHT},
    {"\x1b[D", KEY_LEFT},
    {"\x1b[H", KEY_HOME},
    {"\x1b[F", KEY_END},
    {"\x1bOA", KEY_UP},
    {"\x1bOB", KEY_DOWN},
    {"\x1bOC", KEY_RIGHT},
    {"\x1bOD", KEY_LEFT},
    {"\x1bOH", KEY_HOME},
    {"\x1bOF", KEY_END},
}};

std::string_view keyName(wint_t code) {
    const char* name = keyname(static_cast<int>(code));
    return name != nullptr ? name : "";
}

// One read from ncurses: a character or a key code.
struct Input {
    bool keyCode = false;
    wint_t value = 0;
};

}  // namespace

struct TerminalFrontEnd::State {
    int inputFd = -1;
    int outputFd = -1;
    bool showScreen = false;
    int modesFd = -1;  // the terminal whose modes are switched
    bool haveModes = false;
    termios startModes{};
    termios programModes{};
    SCREEN* curses = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    int spareNullFd = -1;
    bool finished = false;
    volatile sig_atomic_t restoredBySignal = 0;

    ColourDepth colours = ColourDepth::None;
    std::array<wchar_t, 256> glyphs{};
    std::string sgr0;
    std::string cursorNormal;
    std::string keypadLocal;
    RestoreBytes restoreBytes;
    int restoreRow = -1;
    int restoreColumn = -1;

    TextScreen* shown = nullptr;
    bool fullRedraw = true;
    bool drewOnce = false;
    Clock::time_point lastDraw{};
    unsigned bellsSounded = 0;
    int cursorVisibility = -1;
    std::optional<Input> pending;

    bool setUp(const char* terminalName);
    void setProgramModes();
    void shutDown();

    attr_t attributesOf(std::uint8_t attribute, short& pair) const;
    void drawRows(TextScreen& screen);
    void placeCursor(const DisplayCursor& cursor);
    void soundBells(const TextScreen& screen);
    void prepareRestoreBytes(const DisplayCursor& cursor);
    std::string cursorAddress(const DisplayCursor& cursor) const;
    std::optional<Input> nextInput(bool wait);
    bool hungUp() const;
    void resized();
    void setModes(const termios& modes) const {
        if (haveModes) tcsetattr(modesFd, TCSADRAIN, &modes);
    }
};

namespace {

// The run-wide terminal record, for restoreFromSignal.
std::atomic<TerminalFrontEnd*> openFrontEnd{nullptr};

}  // namespace

bool TerminalFrontEnd::State::setUp(const char* terminalName) {
    // ncurses sends the alternate screen switch as soon as it first writes.
    // Its first writes therefore go to /dev/null (while the switch is
    // emptied from the loaded description); only then is its output turned
    // to the terminal. Without a screen, it is the other way round: the
    // terminal modes are set while ncurses holds the terminal, then all its
    // output goes to /dev/null for good.
    const int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nullFd < 0) return false;
    const int curseOutFd = showScreen ? nullFd : fcntl(inputFd, F_DUPFD_CLOEXEC, 0);
    const int curseInFd = fcntl(inputFd, F_DUPFD_CLOEXEC, 0);
    spareNullFd = showScreen ? -1 : nullFd;
    if (curseOutFd >= 0) out = fdopen(curseOutFd, "w");
    if (curseInFd >= 0) in = fdopen(curseInFd, "r");
    if (out == nullptr || in == nullptr) {
        if (out == nullptr && curseOutFd >= 0) ::close(curseOutFd);
        if (in == nullptr && curseInFd >= 0) ::close(curseInFd);
        return false;
    }

    {
        SignalsKeptFromCurses keptSignals;
        const char* name =
            (terminalName != nullptr && *terminalName != '\0') ? terminalName : kFallbackTerminal;
        curses = newterm(name, out, in);
        if (curses == nullptr && std::strcmp(name, kFallbackTerminal) != 0) {
            curses = newterm(kFallbackTerminal, out, in);
        }
    }
    if (curses == nullptr) return false;
    set_term(curses);
    // A terminal that cannot place its cursor cannot show the screen; the
    // program then talks to it as to a byte stream.
    if (showScreen && capability("cup").empty()) return false;

    blankCapability("smcup");
    blankCapability("rmcup");
    sgr0 = capability("sgr0");
    cursorNormal = capability("cnorm");
    keypadLocal = capability("rmkx");

    set_escdelay(kEscapeDelayMs);
    for (const ExtraKey& extra : kExtraKeys) {
        if (key_defined(extra.sequence) == 0) define_key(extra.sequence, extra.code);
    }

    if (showScreen) {
        doupdate();
        dup2(outputFd, fileno(out));
        winsize size{};
        if (ioctl(outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            resizeterm(size.ws_row, size.ws_col);
        }
        // ncurses took the modes from /dev/null; take them from the terminal,
        // with the changes its start makes (no echo, no CR and NL mapping).
        def_shell_mode();
        if (haveModes) {
            termios modes = startModes;
            modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
            modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
            modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
            tcsetattr(modesFd, TCSADRAIN, &modes);
        }
        def_prog_mode();
        setProgramModes();
        idlok(stdscr, FALSE);
        scrollok(stdscr, FALSE);
        leaveok(stdscr, FALSE);
        clearok(curscr, TRUE);

        if (has_colors() && start_color() == OK) {
            if (COLORS >= 16 && COLOR_PAIRS >= 128) {
                colours = ColourDepth::Sixteen;
            } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
                colours = ColourDepth::Eight;
            }
        }
        if (colours != ColourDepth::None) {
            // Pair 0 is the terminal's default; make it the PC's 7 on 0.
            assume_default_colors(COLOR_WHITE, COLOR_BLACK);
            const int foregrounds = colours == ColourDepth::Sixteen ? 16 : 8;
            for (int background = 0; background < 8; ++background) {
                for (int foreground = 0; foreground < foregrounds; ++foreground) {
                    short pair = 0;
                    attributesOf(static_cast<std::uint8_t>(background << 4 | foreground), pair);
                    if (pair == 0) continue;
                    const short terminalForeground =
                        static_cast<short>(terminalColour(foreground) + (foreground >= 8 ? 8 : 0));
                    init_pair(pair, terminalForeground, terminalColour(background));
                }
            }
        }
        curs_set(0);
        cursorVisibility = 0;
    } else {
        // ncurses flushes its output before it changes the modes: what it
        // wrote so far goes to /dev/null, and with the keypad switch emptied
        // it writes nothing more while it sets the modes on the terminal.
        blankCapability("smkx");
        blankCapability("rmkx");
        keypadLocal.clear();
        dup2(spareNullFd, fileno(out));
        doupdate();
        dup2(inputFd, fileno(out));
        setProgramModes();
        def_prog_mode();
        dup2(spareNullFd, fileno(out));
    }
    def_prog_mode();
    if (haveModes) tcgetattr(modesFd, &programModes);

    for (int code = 0; code < 256; ++code) {
        const auto glyph = static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(code)));
        glyphs[code] = wcwidth(glyph) == 1 ? glyph : L'?';
    }
    return true;
}

void TerminalFrontEnd::State::setProgramModes() {
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
}

void TerminalFrontEnd::State::shutDown() {
    if (spareNullFd >= 0) ::close(spareNullFd);
    spareNullFd = -1;
    if (curses != nullptr) {
        delscreen(curses);
        curses = nullptr;
    }
    if (out != nullptr) std::fclose(out);
    if (in != nullptr) std::fclose(in);
    out = nullptr;
    in = nullptr;
    finished = true;
}

// The colour pair and attributes of a PC attribute byte. Pairs are numbered
// from the PC's 7 on 0 (pair 0, the terminal's default pair) on, so that all
// combinations fit into the 64 pairs of an 8-colour terminal.
attr_t TerminalFrontEnd::State::attributesOf(std::uint8_t attribute, short& pair) const {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    attr_t attributes = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
    pair = 0;
    switch (colours) {
        case ColourDepth::Sixteen:
            pair = static_cast<short>((background * 16 + foreground + 128 - 7) % 128);
            break;
        case ColourDepth::Eight:
            pair = static_cast<short>((background * 8 + (foreground & 7) + 64 - 7) % 64);
            if (foreground >= 8) attributes |= A_BOLD;
            break;
        case ColourDepth::None:
            if (foreground >= 8) attributes |= A_BOLD;
            if (background != 0) attributes |= A_REVERSE;
            break;
    }
    return attributes;
}

void TerminalFrontEnd::State::drawRows(TextScreen& screen) {
    const std::uint32_t dirty = screen.dirtyRows();
    const int rows = LINES < kScreenRows ? LINES : kScreenRows;
    const int columns = COLS < kScreenColumns ? COLS : kScreenColumns;
    std::array<cchar_t, kScreenColumns> line{};
    for (int row = 1; row <= rows; ++row) {
        if ((dirty & (1u << (row - 1))) == 0) continue;
        for (int column = 1; column <= columns; ++column) {
            const ScreenCell& cell = screen.cell(row, column);
            short pair = 0;
            const attr_t attributes = attributesOf(cell.attribute, pair);
            const wchar_t text[2] = {glyphs[cell.character], L'\0'};
            setcchar(&line[column - 1], text, attributes, pair, nullptr);
        }
        mvwadd_wchnstr(stdscr, row - 1, 0, line.data(), columns);
    }
    screen.clearDirtyRows();
}

void TerminalFrontEnd::State::placeCursor(const DisplayCursor& cursor) {
    const bool inside =
        cursor.row >= 1 && cursor.row <= LINES && cursor.column >= 1 && cursor.column <= COLS;
    int visibility = 0;
    if (cursor.shape != CursorShape::Hidden && inside) {
        wmove(stdscr, cursor.row - 1, cursor.column - 1);
        visibility = cursor.shape == CursorShape::Insert ? 2 : 1;
    }
    if (visibility != cursorVisibility) {
        curs_set(visibility);
        cursorVisibility = visibility;
    }
}

void TerminalFrontEnd::State::soundBells(const TextScreen& screen) {
    const unsigned rung = screen.bellCount() - bellsSounded;
    bellsSounded = screen.bellCount();
    if (!showScreen) return;
    for (unsigned i = 0; i < rung && i < kMaxBellsPerPresent; ++i) beep();
}

std::string TerminalFrontEnd::State::cursorAddress(const DisplayCursor& cursor) const {
    const int row = cursor.row < 1 ? 0 : (cursor.row > LINES ? LINES - 1 : cursor.row - 1);
    const int column =
        cursor.column < 1 ? 0 : (cursor.column > COLS ? COLS - 1 : cursor.column - 1);
    const std::string address = capability("cup");
    if (address.empty()) return {};
    const char* bytes = tiparm(address.c_str(), row, column);
    return bytes != nullptr ? withoutPadding(bytes) : "";
}

void TerminalFrontEnd::State::prepareRestoreBytes(const DisplayCursor& cursor) {
    if (!showScreen || (cursor.row == restoreRow && cursor.column == restoreColumn)) return;
    restoreRow = cursor.row;
    restoreColumn = cursor.column;
    restoreBytes.set(sgr0 + keypadLocal + cursorAddress(cursor) + cursorNormal);
}

bool TerminalFrontEnd::State::hungUp() const {
    pollfd descriptor{inputFd, POLLIN, 0};
    if (poll(&descriptor, 1, 0) < 0) return false;
    return (descriptor.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::optional<Input> TerminalFrontEnd::State::nextInput(bool wait) {
    if (pending) {
        const Input input = *pending;
        pending.reset();
        return input;
    }
    wtimeout(stdscr, wait ? -1 : 0);
    for (;;) {
        wint_t value = 0;
        const int result = wget_wch(stdscr, &value);
        if (result == OK) return Input{false, value};
        if (result == KEY_CODE_YES) return Input{true, value};
        if (!wait) return std::nullopt;
        // A terminal that hung up sends no key ever again: the Break key.
        if (hungUp()) return Input{false, 3};
        if (errno != EINTR) {
            pollfd descriptor{inputFd, POLLIN, 0};
            poll(&descriptor, 1, 10);
        }
    }
}

void TerminalFrontEnd::State::resized() {
    if (!showScreen) return;
    fullRedraw = true;
    if (shown != nullptr) {
        shown->markAllDirty();
        clearok(curscr, TRUE);
        fullRedraw = false;
        drawRows(*shown);
        placeCursor(shown->displayCursor());
        wnoutrefresh(stdscr);
        doupdate();
        drewOnce = true;
        lastDraw = Clock::now();
    }
}

TerminalFrontEnd::TerminalFrontEnd(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::open(int inputFd, int outputFd,
                                                         bool showScreen) {
    if (openFrontEnd.load() != nullptr) return nullptr;
    auto state = std::make_unique<State>();
    state->inputFd = inputFd;
    state->outputFd = outputFd;
    state->showScreen = showScreen;
    state->modesFd = showScreen ? outputFd : inputFd;
    state->haveModes = tcgetattr(state->modesFd, &state->startModes) == 0;
    chooseCharacterLocale();
    if (!state->setUp(std::getenv("TERM"))) {
        state->shutDown();
        state->setModes(state->startModes);
        return nullptr;
    }
    std::unique_ptr<TerminalFrontEnd> frontEnd(new TerminalFrontEnd(std::move(state)));
    openFrontEnd.store(frontEnd.get());
    return frontEnd;
}

TerminalFrontEnd::~TerminalFrontEnd() {
    State& s = *state_;
    if (!s.finished && s.restoredBySignal == 0) {
        if (s.showScreen) {
            const int active = s.restoreBytes.active.load();
            if (s.restoreBytes.length[active] > 0) {
                [[maybe_unused]] const ssize_t written = write(
                    s.outputFd, s.restoreBytes.bytes[active].data(), s.restoreBytes.length[active]);
            }
        }
        s.setModes(s.startModes);
    }
    if (openFrontEnd.load() == this) openFrontEnd.store(nullptr);
    s.shutDown();
}

void TerminalFrontEnd::restoreFromSignal() noexcept {
    TerminalFrontEnd* frontEnd = openFrontEnd.load();
    if (frontEnd == nullptr || frontEnd->state_->finished) return;
    State* s = frontEnd->state_.get();
    const int active = s->restoreBytes.active.load();
    const char* bytes = s->restoreBytes.bytes[active].data();
    std::size_t left = s->restoreBytes.length[active];
    while (left > 0) {
        const ssize_t written = write(s->outputFd, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    if (s->haveModes) tcsetattr(s->modesFd, TCSANOW, &s->startModes);
    s->restoredBySignal = 1;
}

void TerminalFrontEnd::present(TextScreen& screen, bool urgent) {
    State& s = *state_;
    if (s.finished || s.restoredBySignal != 0) return;
    s.shown = &screen;
    if (!s.showScreen) {
        screen.clearDirtyRows();
        s.soundBells(screen);
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!urgent && s.drewOnce && now - s.lastDraw < kFrameTime) return;
    if (s.fullRedraw) {
        screen.markAllDirty();
        clearok(curscr, TRUE);
        s.fullRedraw = false;
    }
    s.drawRows(screen);
    s.placeCursor(screen.displayCursor());
    wnoutrefresh(stdscr);
    doupdate();
    s.soundBells(screen);
    s.prepareRestoreBytes(screen.displayCursor());
    s.drewOnce = true;
    s.lastDraw = now;
}

std::optional<Key> TerminalFrontEnd::readKey(bool wait) {
    State& s = *state_;
    if (s.finished) return std::nullopt;
    for (;;) {
        const std::optional<Input> input = s.nextInput(wait);
        if (!input) return std::nullopt;
        if (input->keyCode && input->value == KEY_RESIZE) {
            s.resized();
            continue;
        }
        if (input->keyCode) return decodeKeyName(keyName(input->value));
        if (input->value != 27) return decodeCharacter(static_cast<char32_t>(input->value));

        // Esc: Alt with the key behind it when one is already waiting.
        const std::optional<Input> next = s.nextInput(false);
        if (!next) return decodeCharacter(27);
        if (!next->keyCode && (next->value < 32 || next->value == 127)) {
            // A control key right behind Esc (Esc then Enter typed fast) is a
            // key of its own: Alt with it gave the PC nothing anyway.
            s.pending = next;
            return decodeCharacter(27);
        }
        if (next->keyCode && next->value == KEY_RESIZE) {
            s.resized();
            return decodeCharacter(27);
        }
        if (next->keyCode) return decodeKeyName(keyName(next->value), true);
        return decodeCharacter(static_cast<char32_t>(next->value), true);
    }
}

void TerminalFrontEnd::flushKeys() {
    State& s = *state_;
    if (s.finished) return;
    flushinp();
    // Without a screen ncurses no longer reaches the terminal: discard there.
    tcflush(s.inputFd, TCIFLUSH);
    s.pending.reset();
}

void TerminalFrontEnd::handOver() {
    State& s = *state_;
    if (s.finished) return;
    // Start-up modes, but no echo: the command's keys must not appear over
    // the screen. The output side stays as the drawing expects it, since
    // only the front end writes to the terminal meanwhile.
    termios modes = s.startModes;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    modes.c_oflag = s.programModes.c_oflag;
    s.setModes(modes);
}

void TerminalFrontEnd::takeBack() {
    State& s = *state_;
    if (s.finished) return;
    s.setModes(s.programModes);
    s.fullRedraw = true;
    if (s.shown != nullptr) present(*s.shown, true);
}

void TerminalFrontEnd::restore(TextScreen& screen) {
    State& s = *state_;
    if (s.finished) return;
    present(screen, true);
    if (s.showScreen && s.restoredBySignal == 0) {
        // Not endwin: with the PC's colours in pair 0 it blanks the bottom
        // line, and the last screen must stay as it is. The keypad and the
        // attributes are reset by hand and the cursor goes to the display
        // cursor, where the shell's prompt is to appear.
        const std::string tail =
            s.sgr0 + s.keypadLocal + s.cursorAddress(screen.displayCursor()) + s.cursorNormal;
        const char* bytes = tail.data();
        std::size_t left = tail.size();
        while (left > 0) {
            const ssize_t written = write(s.outputFd, bytes, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            bytes += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    s.setModes(s.startModes);
    if (openFrontEnd.load() == this) openFrontEnd.store(nullptr);
    s.shutDown();
}

}  // namespace karvelo
