#include "terminal/terminal_front_end.h"

#include <fcntl.h>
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
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>

#include "console/cp437.h"
#include "os/descriptors.h"
#include "terminal/colour_mapping.h"
#include "terminal/frame_painter.h"
#include "terminal/key_decoding.h"
#include "terminal/screen_view.h"
#include "terminal/terminal_frame.h"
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
// Keys typed ahead beyond this are left to be read as they come.
constexpr std::size_t kMostTypedAhead = 65536;
constexpr const char* kFallbackTerminal = "xterm-256color";

bool isString(const char* value) {
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    return isString(value) ? withoutPadding(value) : std::string();
}

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

// Empties a terminfo string of the loaded terminal in place, so that ncurses
// never sends it.
void blankCapability(const char* name) {
    char* value = tigetstr(name);
    if (isString(value)) value[0] = '\0';
}

// A parameterised string filled in; empty when the terminal lacks it.
std::string filledIn(const std::string& pattern, int first, int second = 0) {
    if (pattern.empty()) return {};
    const char* bytes = tiparm(pattern.c_str(), first, second);
    return bytes != nullptr ? withoutPadding(bytes) : std::string();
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

// A glyph in the character set of the locale.
void appendInLocale(std::string& bytes, char32_t glyph) {
    if (glyph < 0x80) {
        bytes += static_cast<char>(glyph);
        return;
    }
    char encoded[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t length = std::wcrtomb(encoded, static_cast<wchar_t>(glyph), &state);
    if (length == static_cast<std::size_t>(-1)) {
        bytes += '?';
    } else {
        bytes.append(encoded, length);
    }
}

CursorVisibility visibilityOf(CursorShape shape) {
    switch (shape) {
        case CursorShape::Hidden: break;
        case CursorShape::Normal: return CursorVisibility::Normal;
        case CursorShape::Insert: return CursorVisibility::VeryVisible;
    }
    return CursorVisibility::Hidden;
}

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
    int nullFd = -1;
    bool finished = false;
    volatile sig_atomic_t restoredBySignal = 0;

    // The terminal's strings and what it can show.
    ColourDepth colours = ColourDepth::None;
    std::array<char32_t, 256> glyphs{};
    std::array<CellStyle, 256> styles{};
    std::string sgr0;
    std::string cursorNormal;
    std::string keypadTransmit;
    std::string keypadLocal;
    std::string cursorAddressing;
    std::string bell;
    RestoreBytes restoreBytes;
    // The terminal position (from 0) that restoreBytes leave the cursor at;
    // -1 when they were made for something else than the screen.
    int restoreRow = -1;
    int restoreColumn = -1;

    // What is drawn, and what was.
    std::unique_ptr<FramePainter> painter;
    int terminalRows = kScreenRows;
    int terminalColumns = kScreenColumns;
    const TextScreen* shown = nullptr;
    // A view is on the terminal rather than the screen.
    bool viewing = false;
    ScreenView view;
    std::array<ScreenCell, kScreenRows * kScreenColumns> presented{};
    bool heldBack = false;
    Clock::time_point heldSince{};
    unsigned bellsSounded = 0;
    std::uint64_t bytesWritten = 0;

    // Keys.
    KeyDecoder decoder;
    DecodedKeys decoded;
    int nextDecoded = 0;
    std::string typedAhead;
    std::size_t typedAheadUsed = 0;
    std::mbstate_t typedAheadState{};

    // Start-up: the steps in order. A terminal that cannot place its cursor
    // cannot show the screen; it is then opened again for keys alone.
    enum class SetUp { Done, Failed, CannotShowScreen };
    SetUp setUp(const char* terminalName);
    bool openCursesStreams();
    bool startCurses(const char* terminalName);
    bool loadCapabilities();
    TerminalStrings terminalStrings() const;
    void setProgramModes();
    void loadGlyphs();
    void readTypedAhead();
    void shutDown();

    void draw(const TextScreen& screen);
    void show(const Frame& frame, std::string_view after);
    Frame frameOf(const TextScreen& screen) const;
    Frame viewFrame(std::span<const ViewLine> lines, std::string_view status) const;
    int firstChangedRow(const TextScreen& screen);
    void write(std::string_view bytes);
    std::string bells(const TextScreen& screen);
    void prepareRestoreBytes(const DisplayCursor& cursor);
    std::pair<int, int> onTerminal(const DisplayCursor& cursor) const;
    std::string restoreText(const DisplayCursor& cursor) const;
    std::string restoreTextAt(int row, int column) const;
    std::optional<char32_t> nextTypedAhead();
    std::optional<Input> nextInput(Wait wait);
    bool hungUp() const;
    bool followTerminalSize();
    bool followResize();
    void setModes(const termios& modes) const {
        if (haveModes) tcsetattr(modesFd, TCSADRAIN, &modes);
    }
};

namespace {

// The run-wide terminal record, for restoreFromSignal.
std::atomic<TerminalFrontEnd*> openFrontEnd{nullptr};

}  // namespace

// ncurses reads the terminal's modes when it starts, so it starts on the
// terminal; but whatever it writes (the alternate screen switch among it)
// must never reach the terminal: it only buffers at first, and from its first
// flush on its output goes to /dev/null, except while it sets the modes.
bool TerminalFrontEnd::State::openCursesStreams() {
    nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nullFd < 0) return false;
    const int curseOutFd = fcntl(modesFd, F_DUPFD_CLOEXEC, 0);
    const int curseInFd = fcntl(inputFd, F_DUPFD_CLOEXEC, 0);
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
    curses = newScreen(terminalName, out, in);
    if (curses == nullptr) return false;
    set_term(curses);
    set_escdelay(kEscapeDelayMs);
    return true;
}

// The strings the front end writes itself; false when the terminal cannot
// place its cursor. ncurses's own copies of the strings it would send on
// its own are emptied.
bool TerminalFrontEnd::State::loadCapabilities() {
    cursorAddressing = capability("cup");
    sgr0 = capability("sgr0");
    cursorNormal = capability("cnorm");
    bell = capability("bel");
    if (showScreen) {
        keypadTransmit = capability("smkx");
        keypadLocal = capability("rmkx");
    }
    for (const char* name : {"smcup", "rmcup", "smkx", "rmkx"}) blankCapability(name);
    colours = colourDepthFor(tigetnum("colors"));
    if (sgr0.empty()) colours = ColourDepth::None;
    return !cursorAddressing.empty();
}

TerminalStrings TerminalFrontEnd::State::terminalStrings() const {
    TerminalStrings strings;
    strings.moveTo = [pattern = cursorAddressing](int row, int column) {
        return filledIn(pattern, row, column);
    };
    if (std::string pattern = capability("cuf"); !pattern.empty()) {
        strings.moveRight = [pattern](int count) { return filledIn(pattern, count); };
    }
    if (std::string pattern = capability("hpa"); !pattern.empty()) {
        strings.moveToColumn = [pattern](int column) { return filledIn(pattern, column); };
    }
    if (std::string pattern = capability("csr"); !pattern.empty()) {
        strings.scrollRegion = [pattern](int top, int bottom) {
            return filledIn(pattern, top, bottom);
        };
    }
    const auto counted = [](const char* name) -> std::function<std::string(int)> {
        std::string pattern = capability(name);
        if (pattern.empty()) return nullptr;
        return [pattern](int count) { return filledIn(pattern, count); };
    };
    strings.home = capability("home");
    strings.moveToRow = counted("vpa");
    strings.scrollUpBy = counted("indn");
    strings.scrollDownBy = counted("rin");
    strings.deleteLines = counted("dl");
    strings.insertLines = counted("il");
    strings.insertCharacters = counted("ich");
    strings.deleteCharacters = counted("dch");
    strings.carriageReturn = capability("cr");
    strings.lineDown = capability("cud1");
    strings.lineUp = capability("cuu1");
    if (colours != ColourDepth::None) {
        const std::string foreground = capability("setaf");
        const std::string background = capability("setab");
        const int count = colours == ColourDepth::Sixteen ? 16 : 8;
        for (int colour = 0; colour < count; ++colour) {
            const auto at = static_cast<std::size_t>(colour);
            strings.foreground[at] = filledIn(foreground, colour);
            strings.background[at] = filledIn(background, colour);
        }
    }
    strings.resetAttributes = sgr0;
    if (!sgr0.empty()) {
        strings.bold = capability("bold");
        strings.dim = capability("dim");
        strings.blink = capability("blink");
        strings.reverse = capability("rev");
    }
    strings.clearScreen = capability("clear");
    strings.eraseToEndOfLine = capability("el");
    strings.scrollUp = capability("ind");
    strings.scrollDown = capability("ri");
    strings.deleteLine = capability("dl1");
    strings.insertLine = capability("il1");
    strings.cursorHidden = capability("civis");
    strings.cursorNormal = cursorNormal;
    strings.cursorVeryVisible = capability("cvvis");
    strings.backColourErase = flag("bce");
    strings.autoMargins = flag("am");
    strings.newlineGlitch = flag("xenl");
    strings.appendGlyph = appendInLocale;
    return strings;
}

TerminalFrontEnd::State::SetUp TerminalFrontEnd::State::setUp(const char* terminalName) {
    if (!openCursesStreams() || !startCurses(terminalName)) return SetUp::Failed;
    if (!loadCapabilities() && showScreen) return SetUp::CannotShowScreen;
    setProgramModes();
    if (haveModes) tcgetattr(modesFd, &programModes);
    loadGlyphs();
    if (showScreen) {
        painter = std::make_unique<FramePainter>(terminalStrings());
        for (int attribute = 0; attribute < 256; ++attribute) {
            styles[static_cast<std::size_t>(attribute)] =
                cellStyle(static_cast<std::uint8_t>(attribute), colours);
        }
        followTerminalSize();
        const TextScreen blank;
        for (int row = 1; row <= kScreenRows; ++row) {
            std::copy_n(blank.rowCells(row), kScreenColumns,
                        presented.begin() + (row - 1) * kScreenColumns);
        }
        write(keypadTransmit);
    }
    readTypedAhead();
    return SetUp::Done;
}

// ncurses flushes its output before it changes the modes: what it buffered
// so far goes to /dev/null, then it sets the modes on the terminal (the
// drawing's modes first, on which it makes its raw mode), and from then on
// all its output goes to /dev/null.
void TerminalFrontEnd::State::setProgramModes() {
    dup2(nullFd, fileno(out));
    doupdate();
    dup2(modesFd, fileno(out));
    if (showScreen && haveModes) {
        const termios modes = drawingModes(startModes);
        tcsetattr(modesFd, TCSADRAIN, &modes);
        def_prog_mode();
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    def_prog_mode();
    dup2(nullFd, fileno(out));
}

void TerminalFrontEnd::State::loadGlyphs() {
    for (int code = 0; code < 256; ++code) {
        const auto glyph = static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(code)));
        glyphs[static_cast<std::size_t>(code)] = wcwidth(glyph) == 1 ? glyph : U'?';
    }
}

// The bytes waiting on the terminal when the program took it over (raw mode
// makes every one of them readable), as the keys that typed them.
void TerminalFrontEnd::State::readTypedAhead() {
    std::string queued;
    char buffer[4096];
    while (queued.size() < kMostTypedAhead) {
        pollfd waiting{inputFd, POLLIN, 0};
        if (poll(&waiting, 1, 0) <= 0 || (waiting.revents & POLLIN) == 0) break;
        const ssize_t got = ::read(inputFd, buffer, sizeof buffer);
        if (got <= 0) break;
        queued.append(buffer, static_cast<std::size_t>(got));
    }
    typedAhead = keysTypedAhead(queued, startModes);
}

void TerminalFrontEnd::State::shutDown() {
    if (curses != nullptr) {
        delscreen(curses);
        curses = nullptr;
    }
    if (out != nullptr) std::fclose(out);
    if (in != nullptr) std::fclose(in);
    out = nullptr;
    in = nullptr;
    if (nullFd >= 0) ::close(nullFd);
    nullFd = -1;
    finished = true;
}

void TerminalFrontEnd::State::write(std::string_view bytes) {
    if (bytes.empty()) return;
    writeAll(outputFd, bytes);
    bytesWritten += bytes.size();
}

// The top row that changed since the screen was last presented (0 when
// none did); the screen as it is now is kept for the next time.
int TerminalFrontEnd::State::firstChangedRow(const TextScreen& screen) {
    int first = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
        ScreenCell* kept = &presented[static_cast<std::size_t>((row - 1) * kScreenColumns)];
        const ScreenCell* now = screen.rowCells(row);
        if (std::equal(now, now + kScreenColumns, kept)) continue;
        if (first == 0) first = row;
        std::copy_n(now, kScreenColumns, kept);
    }
    return first;
}

// The view of the screen at the terminal's size; outside the 80 x 25 cells
// the terminal is blank, in the screen's grey on black.
Frame TerminalFrontEnd::State::frameOf(const TextScreen& screen) const {
    Frame frame(terminalRows, terminalColumns, FrameCell{U' ', styles[kStartAttribute]});
    for (int row = 0; row < view.rows; ++row) {
        const ScreenCell* cells = screen.rowCells(view.top + row) + (view.left - 1);
        const std::span<FrameCell> line = frame.row(row);
        for (int column = 0; column < view.columns; ++column) {
            const ScreenCell& cell = cells[column];
            line[static_cast<std::size_t>(column)] = {glyphs[cell.character],
                                                      styles[cell.attribute]};
        }
    }
    const DisplayCursor& cursor = screen.displayCursor();
    frame.cursor = {cursor.row - view.top, cursor.column - view.left, visibilityOf(cursor.shape)};
    return frame;
}

// A view at the terminal's size: its lines from the top, each cell in its
// colours and dim where marked, the status line in reverse video on the
// last line (its last cell left out, which a terminal that wraps at once
// would scroll), blank elsewhere; the cursor hidden.
Frame TerminalFrontEnd::State::viewFrame(std::span<const ViewLine> lines,
                                         std::string_view status) const {
    Frame frame(terminalRows, terminalColumns, FrameCell{U' ', styles[kStartAttribute]});
    const int statusLine = terminalRows - 1;
    const int lineCount =
        std::min(terminalRows > 1 ? statusLine : terminalRows, static_cast<int>(lines.size()));
    for (int row = 0; row < lineCount; ++row) {
        const ViewLine& line = lines[static_cast<std::size_t>(row)];
        const int count = std::min(static_cast<int>(line.cells.size()), terminalColumns);
        for (int column = 0; column < count; ++column) {
            const auto at = static_cast<std::size_t>(column);
            const ScreenCell& cell = line.cells[at];
            CellStyle style = styles[cell.attribute];
            style.dim = line.dim[at];
            frame.at(row, column) = {glyphs[cell.character], style};
        }
    }
    if (terminalRows > 1) {
        CellStyle reversed = styles[kStartAttribute];
        reversed.reverse = true;
        for (int column = 0; column + 1 < terminalColumns; ++column) {
            const auto at = static_cast<std::size_t>(column);
            const char32_t glyph =
                at < status.size() ? static_cast<unsigned char>(status[at]) : U' ';
            frame.at(statusLine, column) = {glyph, reversed};
        }
    }
    frame.cursor = {0, 0, CursorVisibility::Hidden};
    return frame;
}

void TerminalFrontEnd::State::draw(const TextScreen& screen) {
    followTerminalSize();
    const DisplayCursor& cursor = screen.displayCursor();
    view = screenViewFor(terminalRows, terminalColumns, cursor.row, cursor.column,
                         firstChangedRow(screen), view);
    show(frameOf(screen), bells(screen));
    prepareRestoreBytes(cursor);
}

// A frame onto the terminal, the bytes after it (bells) in the same write.
void TerminalFrontEnd::State::show(const Frame& frame, std::string_view after) {
    std::string bytes = painter->paint(frame);
    bytes += after;
    write(bytes);
    heldBack = false;
}

std::string TerminalFrontEnd::State::bells(const TextScreen& screen) {
    const unsigned rung = screen.bellCount() - bellsSounded;
    bellsSounded = screen.bellCount();
    std::string bytes;
    for (unsigned i = 0; i < rung && i < kMaxBellsPerPresent; ++i) bytes += bell;
    return bytes;
}

// Where the display cursor stands on the terminal: row and column from 0,
// within the view.
std::pair<int, int> TerminalFrontEnd::State::onTerminal(const DisplayCursor& cursor) const {
    return {std::clamp(cursor.row - view.top, 0, view.rows - 1),
            std::clamp(cursor.column - view.left, 0, view.columns - 1)};
}

// The attributes reset, the keypad in local mode, the cursor at the display
// cursor (as the terminal shows it) in its normal shape.
std::string TerminalFrontEnd::State::restoreText(const DisplayCursor& cursor) const {
    const auto [row, column] = onTerminal(cursor);
    return restoreTextAt(row, column);
}

// As restoreText, with the cursor at the terminal's `row` and `column`,
// from 0.
std::string TerminalFrontEnd::State::restoreTextAt(int row, int column) const {
    return sgr0 + keypadLocal + filledIn(cursorAddressing, row, column) + cursorNormal;
}

// The bytes a fatal signal writes, for the display cursor as the terminal
// shows it now: where it stands there depends on the view as well as on the
// cursor, so they are made again after every drawing that moves either.
void TerminalFrontEnd::State::prepareRestoreBytes(const DisplayCursor& cursor) {
    const auto [row, column] = onTerminal(cursor);
    if (!showScreen || (row == restoreRow && column == restoreColumn)) return;
    restoreRow = row;
    restoreColumn = column;
    restoreBytes.set(restoreTextAt(row, column));
}

bool TerminalFrontEnd::State::hungUp() const {
    pollfd descriptor{inputFd, POLLIN, 0};
    if (poll(&descriptor, 1, 0) < 0) return false;
    return (descriptor.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// The next character typed ahead, decoded in the locale's character set;
// nothing once they are used up.
std::optional<char32_t> TerminalFrontEnd::State::nextTypedAhead() {
    while (typedAheadUsed < typedAhead.size()) {
        wchar_t character = 0;
        const std::size_t left = typedAhead.size() - typedAheadUsed;
        const std::size_t length =
            std::mbrtowc(&character, typedAhead.data() + typedAheadUsed, left, &typedAheadState);
        if (length == static_cast<std::size_t>(-2)) break;
        if (length == static_cast<std::size_t>(-1)) {
            typedAheadState = {};
            ++typedAheadUsed;
            continue;
        }
        typedAheadUsed += std::max<std::size_t>(length, 1);
        return static_cast<char32_t>(character);
    }
    typedAhead.clear();
    typedAheadUsed = 0;
    return std::nullopt;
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
        if (errno == EINTR) {
            // A resize interrupts the wait: the screen is drawn at the new
            // size while the program waits on.
            if (followResize()) return Input{true, KEY_RESIZE};
        } else {
            pollfd descriptor{inputFd, POLLIN, 0};
            poll(&descriptor, 1, 10);
        }
    }
}

// True when the terminal's size changed since it was last looked at: what it
// shows is then unknown, and the next drawing is whole.
bool TerminalFrontEnd::State::followTerminalSize() {
    winsize size{};
    if (ioctl(outputFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return false;
    }
    if (size.ws_row == terminalRows && size.ws_col == terminalColumns) return false;
    terminalRows = size.ws_row;
    terminalColumns = size.ws_col;
    painter->forget();
    return true;
}

// After a resize the screen is drawn at the new size at once; a view is
// drawn again by its caller, told so by true.
bool TerminalFrontEnd::State::followResize() {
    if (!showScreen || !followTerminalSize()) return false;
    if (viewing) return true;
    if (shown != nullptr) draw(*shown);
    return false;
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
        if (SCREEN* probe = newScreen(std::getenv("TERM"), sink, source)) {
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

std::uint64_t TerminalFrontEnd::bytesWritten() const {
    return state_->bytesWritten;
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

void TerminalFrontEnd::present(const TextScreen& screen, bool urgent) {
    State& s = *state_;
    if (s.finished || s.restoredBySignal != 0) return;
    s.shown = &screen;
    s.viewing = false;
    if (!s.showScreen) {
        s.bellsSounded = screen.bellCount();
        return;
    }
    if (!urgent) {
        const Clock::time_point now = Clock::now();
        if (!s.heldBack) {
            s.heldBack = true;
            s.heldSince = now;
        }
        if (now - s.heldSince < kFrameTime) return;
    }
    s.draw(screen);
}

int TerminalFrontEnd::redrawDelay() const {
    const State& s = *state_;
    if (!s.heldBack || s.finished || s.restoredBySignal != 0) return -1;
    const auto left = s.heldSince + kFrameTime - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so that the wait never ends before the frame interval.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

std::optional<Key> TerminalFrontEnd::readKey(bool wait) {
    State& s = *state_;
    if (s.finished) return std::nullopt;
    if (s.followResize()) return Key{KeyAction::Silent, 0};
    for (;;) {
        if (s.nextDecoded < s.decoded.count) {
            return s.decoded.keys[static_cast<std::size_t>(s.nextDecoded++)];
        }
        s.decoded = {};
        s.nextDecoded = 0;
        if (const std::optional<char32_t> typed = s.nextTypedAhead()) {
            s.decoded = s.decoder.feed({*typed, {}});
            continue;
        }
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
            if (s.followResize() || s.viewing) return Key{KeyAction::Silent, 0};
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
    // ncurses no longer reaches the terminal: discard there.
    tcflush(s.inputFd, TCIFLUSH);
    s.typedAhead.clear();
    s.typedAheadUsed = 0;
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
}

void TerminalFrontEnd::giveBack() {
    state_->setModes(state_->startModes);
    if (openFrontEnd.load() == this) openFrontEnd.store(nullptr);
    state_->shutDown();
}

void TerminalFrontEnd::restore(const TextScreen& screen) {
    State& s = *state_;
    if (s.finished) return;
    present(screen, true);
    if (s.showScreen && s.restoredBySignal == 0) {
        // The last screen stays as it is: the keypad and the attributes are
        // reset and the cursor goes to the display cursor, where the shell's
        // prompt is to appear (unless the last drawing left it there, shown
        // in its normal shape).
        const FrameCursor& drawn = s.painter->shown().cursor;
        const bool inPlace = drawn.visibility == CursorVisibility::Normal && drawn.row >= 0 &&
                             drawn.row < s.view.rows && drawn.column >= 0 &&
                             drawn.column < s.view.columns;
        s.write(inPlace ? s.sgr0 + s.keypadLocal : s.restoreText(screen.displayCursor()));
    }
    giveBack();
}

TerminalSize TerminalFrontEnd::size() {
    State& s = *state_;
    if (s.finished || !s.showScreen) return {};
    s.followTerminalSize();
    return {s.terminalRows, s.terminalColumns};
}

void TerminalFrontEnd::presentView(std::span<const ViewLine> lines, std::string_view status) {
    State& s = *state_;
    if (s.finished || s.restoredBySignal != 0 || !s.showScreen) return;
    s.followTerminalSize();
    s.viewing = true;
    s.shown = nullptr;
    s.show(s.viewFrame(lines, status), {});
    // A fatal signal leaves the cursor at the start of the status line.
    s.restoreRow = -1;
    s.restoreBytes.set(s.restoreTextAt(std::max(s.terminalRows - 1, 0), 0));
}

void TerminalFrontEnd::restoreView() {
    State& s = *state_;
    if (s.finished) return;
    if (s.showScreen && s.restoredBySignal == 0) {
        Frame frame = s.painter->shown();
        if (frame.rows() > 0) {
            for (FrameCell& cell : frame.row(frame.rows() - 1)) {
                cell = FrameCell{U' ', s.styles[kStartAttribute]};
            }
            s.show(frame, {});
        }
        s.write(s.restoreTextAt(std::max(s.terminalRows - 1, 0), 0));
    }
    giveBack();
}

}  // namespace karvelo
