#include "terminal/terminal_front_end.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
#include "os/descriptors.h"
#include "terminal/colour_mapping.h"
#include "terminal/key_decoding.h"
#include "terminal/screen_view.h"
#include "terminal/terminal_modes.h"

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

std::string_view keyName(wint_t code) {
    const char* name = keyname(static_cast<int>(code));
    return name != nullptr ? name : "";
}

// One read from ncurses: a character or a key code.
struct Input {
    bool keyCode = false;
    wint_t value = 0;
};

// How long one read from ncurses may wait.
enum class Wait { None, EscapeDelay, Forever };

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
    std::string cursorAddressing;
    RestoreBytes restoreBytes;
    int restoreRow = -1;
    int restoreColumn = -1;

    TextScreen* shown = nullptr;
    // A view is on the terminal rather than the screen.
    bool viewing = false;
    ScreenView view;
    bool fullRedraw = true;
    bool drewOnce = false;
    bool heldBack = false;
    Clock::time_point lastDraw{};
    unsigned bellsSounded = 0;
    int cursorVisibility = -1;
    KeyDecoder decoder;
    DecodedKeys decoded;
    int nextDecoded = 0;

    // Start-up: the steps in order. A terminal that cannot place its cursor
    // cannot show the screen; it is then opened again for keys alone.
    enum class SetUp { Done, Failed, CannotShowScreen };
    SetUp setUp(const char* terminalName);
    bool openCursesStreams();
    bool startCurses(const char* terminalName);
    bool loadCapabilities();
    void turnOutputToTerminal();
    void startColours();
    void setKeysOnlyModes();
    void loadGlyphs();
    void setProgramModes();
    void shutDown();

    void draw(TextScreen& screen);
    void drawRows(TextScreen& screen);
    void setCell(cchar_t& shownCell, const ScreenCell& cell, attr_t extra) const;
    void drawViewLine(int line, const ViewLine& shownLine);
    void placeCursor(const DisplayCursor& cursor);
    void soundBells(const TextScreen& screen);
    void prepareRestoreBytes(const DisplayCursor& cursor);
    std::string restoreText(const DisplayCursor& cursor) const;
    std::string restoreTextAt(int row, int column) const;
    std::optional<Input> nextInput(Wait wait);
    bool hungUp() const;
    void followTerminalSize();
    void resized();
    void setModes(const termios& modes) const {
        if (haveModes) tcsetattr(modesFd, TCSADRAIN, &modes);
    }
};

namespace {

// The run-wide terminal record, for restoreFromSignal.
std::atomic<TerminalFrontEnd*> openFrontEnd{nullptr};

}  // namespace

// ncurses sends the alternate screen switch as soon as it first writes.
// Its first writes therefore go to /dev/null (while the switch is emptied
// from the loaded description); only then is its output turned to the
// terminal. Without a screen, it is the other way round: the terminal modes
// are set while ncurses holds the terminal, then all its output goes to
// /dev/null for good.
bool TerminalFrontEnd::State::openCursesStreams() {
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
    return true;
}

bool TerminalFrontEnd::State::startCurses(const char* terminalName) {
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
    set_escdelay(kEscapeDelayMs);
    return true;
}

// The strings the front end writes itself; false when the terminal cannot
// place its cursor.
bool TerminalFrontEnd::State::loadCapabilities() {
    blankCapability("smcup");
    blankCapability("rmcup");
    cursorAddressing = capability("cup");
    sgr0 = capability("sgr0");
    cursorNormal = capability("cnorm");
    keypadLocal = capability("rmkx");
    return !cursorAddressing.empty();
}

TerminalFrontEnd::State::SetUp TerminalFrontEnd::State::setUp(const char* terminalName) {
    if (!openCursesStreams() || !startCurses(terminalName)) return SetUp::Failed;
    if (!loadCapabilities() && showScreen) return SetUp::CannotShowScreen;
    if (showScreen) {
        turnOutputToTerminal();
        startColours();
    } else {
        setKeysOnlyModes();
    }
    def_prog_mode();
    if (haveModes) tcgetattr(modesFd, &programModes);
    loadGlyphs();
    return SetUp::Done;
}

void TerminalFrontEnd::State::turnOutputToTerminal() {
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
        const termios modes = drawingModes(startModes);
        tcsetattr(modesFd, TCSADRAIN, &modes);
    }
    def_prog_mode();
    setProgramModes();
    idlok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    clearok(curscr, TRUE);
    curs_set(0);
    cursorVisibility = 0;
}

void TerminalFrontEnd::State::startColours() {
    if (!has_colors() || start_color() != OK) return;
    colours = colourDepthFor(COLORS, COLOR_PAIRS);
    if (colours == ColourDepth::None) return;
    // Pair 0 is the terminal's default; make it the PC's 7 on 0.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    const int foregrounds = colours == ColourDepth::Sixteen ? 16 : 8;
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < foregrounds; ++foreground) {
            const CellColours cell =
                cellColours(static_cast<std::uint8_t>(background << 4 | foreground), colours);
            if (cell.pair != 0) init_pair(cell.pair, cell.foreground, cell.background);
        }
    }
}

// ncurses flushes its output before it changes the modes: what it wrote so
// far goes to /dev/null, and with the keypad switch emptied it writes
// nothing more while it sets the modes on the terminal.
void TerminalFrontEnd::State::setKeysOnlyModes() {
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

void TerminalFrontEnd::State::loadGlyphs() {
    for (int code = 0; code < 256; ++code) {
        const auto glyph = static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(code)));
        glyphs[static_cast<std::size_t>(code)] = wcwidth(glyph) == 1 ? glyph : L'?';
    }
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

// The screen onto the terminal: the part that the terminal's size lets it
// show (all of it when it is large enough), the changed rows only unless the
// view moved, then the cursor.
void TerminalFrontEnd::State::draw(TextScreen& screen) {
    followTerminalSize();
    const DisplayCursor& cursor = screen.displayCursor();
    const ScreenView next = screenViewFor(LINES, COLS, cursor.row, cursor.column, view);
    if (next != view) {
        view = next;
        fullRedraw = true;
    }
    if (fullRedraw) {
        screen.markAllDirty();
        clearok(curscr, TRUE);
        fullRedraw = false;
    }
    drawRows(screen);
    placeCursor(cursor);
    wnoutrefresh(stdscr);
    doupdate();
    drewOnce = true;
    heldBack = false;
    lastDraw = Clock::now();
}

void TerminalFrontEnd::State::drawRows(TextScreen& screen) {
    const std::uint32_t dirty = screen.dirtyRows();
    std::array<cchar_t, kScreenColumns> line{};
    for (int shownRow = 0; shownRow < view.rows; ++shownRow) {
        const int row = view.top + shownRow;
        if ((dirty & (1u << (row - 1))) == 0) continue;
        for (int shownColumn = 0; shownColumn < view.columns; ++shownColumn) {
            setCell(line[static_cast<std::size_t>(shownColumn)],
                    screen.cell(row, view.left + shownColumn), A_NORMAL);
        }
        mvwadd_wchnstr(stdscr, shownRow, 0, line.data(), view.columns);
    }
    screen.clearDirtyRows();
}

// One cell as the terminal shows it, with `extra` attributes of its own.
void TerminalFrontEnd::State::setCell(cchar_t& shownCell, const ScreenCell& cell,
                                      attr_t extra) const {
    const CellColours colour = cellColours(cell.attribute, colours);
    attr_t attributes = extra | (colour.blink ? A_BLINK : A_NORMAL);
    if (colour.bold) attributes |= A_BOLD;
    if (colour.reverse) attributes |= A_REVERSE;
    const wchar_t text[2] = {glyphs[cell.character], L'\0'};
    setcchar(&shownCell, text, attributes, colour.pair, nullptr);
}

// A line of a view onto the terminal's line `line`, clipped to its width,
// the rest of the line blank.
void TerminalFrontEnd::State::drawViewLine(int line, const ViewLine& shownLine) {
    std::array<cchar_t, kScreenColumns> cells{};
    const int count = std::min({static_cast<int>(shownLine.cells.size()), COLS, kScreenColumns});
    for (int column = 0; column < count; ++column) {
        const auto at = static_cast<std::size_t>(column);
        setCell(cells[at], shownLine.cells[at], shownLine.dim[at] ? A_DIM : A_NORMAL);
    }
    if (count > 0) mvwadd_wchnstr(stdscr, line, 0, cells.data(), count);
    if (count < COLS) {
        wmove(stdscr, line, count);
        wclrtoeol(stdscr);
    }
}

void TerminalFrontEnd::State::placeCursor(const DisplayCursor& cursor) {
    const int row = cursor.row - view.top;
    const int column = cursor.column - view.left;
    const bool inside = row >= 0 && row < view.rows && column >= 0 && column < view.columns;
    int visibility = 0;
    if (cursor.shape != CursorShape::Hidden && inside) {
        wmove(stdscr, row, column);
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

// The attributes reset, the keypad in local mode, the cursor at the display
// cursor (as the terminal shows it) in its normal shape.
std::string TerminalFrontEnd::State::restoreText(const DisplayCursor& cursor) const {
    return restoreTextAt(std::clamp(cursor.row - view.top, 0, view.rows - 1),
                         std::clamp(cursor.column - view.left, 0, view.columns - 1));
}

// As restoreText, with the cursor at the terminal's `row` and `column`,
// from 0.
std::string TerminalFrontEnd::State::restoreTextAt(int row, int column) const {
    std::string text = sgr0 + keypadLocal;
    if (!cursorAddressing.empty()) {
        const char* bytes = tiparm(cursorAddressing.c_str(), row, column);
        if (bytes != nullptr) text += withoutPadding(bytes);
    }
    return text + cursorNormal;
}

void TerminalFrontEnd::State::prepareRestoreBytes(const DisplayCursor& cursor) {
    if (!showScreen || (cursor.row == restoreRow && cursor.column == restoreColumn)) return;
    restoreRow = cursor.row;
    restoreColumn = cursor.column;
    restoreBytes.set(restoreText(cursor));
}

bool TerminalFrontEnd::State::hungUp() const {
    pollfd descriptor{inputFd, POLLIN, 0};
    if (poll(&descriptor, 1, 0) < 0) return false;
    return (descriptor.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::optional<Input> TerminalFrontEnd::State::nextInput(Wait wait) {
    wtimeout(stdscr, wait == Wait::Forever ? -1 : (wait == Wait::EscapeDelay ? kEscapeDelayMs : 0));
    for (;;) {
        wint_t value = 0;
        const int result = wget_wch(stdscr, &value);
        if (result == OK) return Input{false, value};
        if (result == KEY_CODE_YES) return Input{true, value};
        if (wait != Wait::Forever) return std::nullopt;
        // A terminal that hung up sends no key ever again: the Break key.
        if (hungUp()) return Input{false, 3};
        if (errno != EINTR) {
            pollfd descriptor{inputFd, POLLIN, 0};
            poll(&descriptor, 1, 10);
        }
    }
}

// A terminal resized while no key was read (ncurses notices only there) is
// brought to its new size before drawing.
void TerminalFrontEnd::State::followTerminalSize() {
    winsize size{};
    if (ioctl(outputFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    if (size.ws_row == LINES && size.ws_col == COLS) return;
    resizeterm(size.ws_row, size.ws_col);
    fullRedraw = true;
}

void TerminalFrontEnd::State::resized() {
    if (!showScreen) return;
    fullRedraw = true;
    if (shown != nullptr) draw(*shown);
}

TerminalFrontEnd::TerminalFrontEnd(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::open(int inputFd, int outputFd,
                                                         bool showScreen) {
    if (openFrontEnd.load() != nullptr) return nullptr;
    chooseCharacterLocale();
    const char* terminalName = std::getenv("TERM");
    std::unique_ptr<State> state;
    for (const bool withScreen : {showScreen, false}) {
        state = std::make_unique<State>();
        state->inputFd = inputFd;
        state->outputFd = outputFd;
        state->showScreen = withScreen;
        state->modesFd = withScreen ? outputFd : inputFd;
        state->haveModes = tcgetattr(state->modesFd, &state->startModes) == 0;
        const State::SetUp result = state->setUp(terminalName);
        if (result == State::SetUp::Done) break;
        state->shutDown();
        state->setModes(state->startModes);
        if (result == State::SetUp::Failed || !withScreen) return nullptr;
    }
    std::unique_ptr<TerminalFrontEnd> frontEnd(new TerminalFrontEnd(std::move(state)));
    openFrontEnd.store(frontEnd.get());
    return frontEnd;
}

bool TerminalFrontEnd::canShowScreen(int outputFd) {
    if (::isatty(outputFd) == 0 || openFrontEnd.load() != nullptr) return false;
    // The description is loaded for a screen on /dev/null, as open() loads
    // it: nothing reaches the terminal.
    FILE* sink = std::fopen("/dev/null", "we");
    FILE* source = std::fopen("/dev/null", "re");
    bool placesCursor = false;
    if (sink != nullptr && source != nullptr) {
        SCREEN* probe = nullptr;
        {
            SignalsKeptFromCurses keptSignals;
            const char* name = std::getenv("TERM");
            if (name != nullptr && *name != '\0') probe = newterm(name, sink, source);
            if (probe == nullptr) probe = newterm(kFallbackTerminal, sink, source);
        }
        if (probe != nullptr) {
            set_term(probe);
            placesCursor = !capability("cup").empty();
            delscreen(probe);
        }
    }
    if (sink != nullptr) std::fclose(sink);
    if (source != nullptr) std::fclose(source);
    return placesCursor;
}

bool TerminalFrontEnd::showsScreen() const {
    return state_->showScreen;
}

TerminalFrontEnd::~TerminalFrontEnd() {
    State& s = *state_;
    if (!s.finished && s.restoredBySignal == 0) {
        if (s.showScreen) writeAll(s.outputFd, s.restoreBytes.get());
        s.setModes(s.startModes);
    }
    if (openFrontEnd.load() == this) openFrontEnd.store(nullptr);
    s.shutDown();
}

void TerminalFrontEnd::restoreFromSignal() noexcept {
    TerminalFrontEnd* frontEnd = openFrontEnd.load();
    if (frontEnd == nullptr || frontEnd->state_->finished) return;
    const int savedErrno = errno;
    State* s = frontEnd->state_.get();
    writeAll(s->outputFd, s->restoreBytes.get());
    if (s->haveModes) tcsetattr(s->modesFd, TCSANOW, &s->startModes);
    s->restoredBySignal = 1;
    errno = savedErrno;
}

void TerminalFrontEnd::present(TextScreen& screen, bool urgent) {
    State& s = *state_;
    if (s.finished || s.restoredBySignal != 0) return;
    s.shown = &screen;
    s.viewing = false;
    if (!s.showScreen) {
        screen.clearDirtyRows();
        s.soundBells(screen);
        return;
    }
    if (!urgent && s.drewOnce && Clock::now() - s.lastDraw < kFrameTime) {
        s.heldBack = true;
        return;
    }
    s.draw(screen);
    s.soundBells(screen);
    s.prepareRestoreBytes(screen.displayCursor());
}

int TerminalFrontEnd::redrawDelay() const {
    const State& s = *state_;
    if (!s.heldBack || s.finished || s.restoredBySignal != 0) return -1;
    const auto left = s.lastDraw + kFrameTime - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so that the wait never ends before the frame interval.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

std::optional<Key> TerminalFrontEnd::readKey(bool wait) {
    State& s = *state_;
    if (s.finished) return std::nullopt;
    for (;;) {
        if (s.nextDecoded < s.decoded.count) {
            return s.decoded.keys[static_cast<std::size_t>(s.nextDecoded++)];
        }
        s.decoded = {};
        s.nextDecoded = 0;
        // Inside an escape sequence its rest is waited for a moment only.
        const Wait waiting =
            !s.decoder.idle() ? Wait::EscapeDelay : (wait ? Wait::Forever : Wait::None);
        const std::optional<Input> input = s.nextInput(waiting);
        if (!input) {
            if (s.decoder.idle()) return std::nullopt;
            s.decoded = s.decoder.timeOut();
            continue;
        }
        if (input->keyCode && input->value == KEY_RESIZE) {
            // A view is drawn again by its caller, at the new size.
            if (s.viewing) return Key{KeyAction::Silent, 0};
            s.resized();
            continue;
        }
        if (input->keyCode) {
            s.decoded = s.decoder.feed({0, keyName(input->value)});
        } else {
            s.decoded = s.decoder.feed({static_cast<char32_t>(input->value), {}});
        }
    }
}

void TerminalFrontEnd::flushKeys() {
    State& s = *state_;
    if (s.finished) return;
    flushinp();
    // Without a screen ncurses no longer reaches the terminal: discard there.
    tcflush(s.inputFd, TCIFLUSH);
    s.decoder = KeyDecoder();
    s.decoded = {};
    s.nextDecoded = 0;
}

void TerminalFrontEnd::handOver() {
    State& s = *state_;
    if (s.finished) return;
    s.setModes(commandModes(s.startModes, s.programModes));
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
        writeAll(s.outputFd, s.restoreText(screen.displayCursor()));
    }
    s.setModes(s.startModes);
    if (openFrontEnd.load() == this) openFrontEnd.store(nullptr);
    s.shutDown();
}

TerminalSize TerminalFrontEnd::size() {
    State& s = *state_;
    if (s.finished || !s.showScreen) return {};
    s.followTerminalSize();
    return {LINES, COLS};
}

void TerminalFrontEnd::presentView(std::span<const ViewLine> lines, std::string_view status) {
    State& s = *state_;
    if (s.finished || s.restoredBySignal != 0 || !s.showScreen) return;
    s.followTerminalSize();
    s.viewing = true;
    s.shown = nullptr;
    const int statusLine = LINES - 1;
    const int lineCount = LINES > 1 ? statusLine : LINES;
    for (int line = 0; line < lineCount; ++line) {
        const auto at = static_cast<std::size_t>(line);
        s.drawViewLine(line, at < lines.size() ? lines[at] : ViewLine{});
    }
    if (LINES > 1) {
        std::string text(status.substr(0, static_cast<std::size_t>(COLS)));
        text.resize(static_cast<std::size_t>(COLS), ' ');
        wattr_set(stdscr, A_REVERSE, 0, nullptr);
        // The last cell of the last line is left out: writing it would
        // scroll a terminal that wraps at once.
        mvwaddnstr(stdscr, statusLine, 0, text.c_str(), COLS - 1);
        wattr_set(stdscr, A_NORMAL, 0, nullptr);
    }
    if (s.cursorVisibility != 0) {
        curs_set(0);
        s.cursorVisibility = 0;
    }
    wnoutrefresh(stdscr);
    doupdate();
    // The screen's next drawing draws the whole terminal.
    s.fullRedraw = true;
    s.drewOnce = true;
    s.lastDraw = Clock::now();
    s.restoreRow = -1;
    s.restoreBytes.set(s.restoreTextAt(std::max(statusLine, 0), 0));
}

void TerminalFrontEnd::restoreView() {
    State& s = *state_;
    if (s.finished) return;
    if (s.showScreen && s.restoredBySignal == 0) {
        wmove(stdscr, std::max(LINES - 1, 0), 0);
        wclrtoeol(stdscr);
        wnoutrefresh(stdscr);
        doupdate();
        writeAll(s.outputFd, s.restoreTextAt(std::max(LINES - 1, 0), 0));
    }
    s.setModes(s.startModes);
    if (openFrontEnd.load() == this) openFrontEnd.store(nullptr);
    s.shutDown();
}

}  // namespace karvelo
