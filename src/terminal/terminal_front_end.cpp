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
#include "terminal/curses_session.h"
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
// A stream of bell codes would otherwise hold the terminal up.
constexpr unsigned kMaxBellsPerPresent = 16;
// Keys typed ahead beyond this are left to be read as they come.
constexpr std::size_t kMostTypedAhead = 65536;

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

// Empties a terminfo string of the loaded terminal in place, so that ncurses
// never sends it.
void blankCapability(const char* name) {
    char* value = tigetstr(name);
    if (isTerminfoString(value)) value[0] = '\0';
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
    State(int inputFd, int outputFd, bool withScreen)
        : session(inputFd, outputFd, withScreen), showScreen(withScreen) {}

    CursesSession session;
    bool showScreen;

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

    // What is drawn: the painter keeps what the terminal shows, the
    // follower the view of the screen and the screen's cells it leaves out.
    std::unique_ptr<FramePainter> painter;
    ScreenFollower follower;
    int terminalRows = kScreenRows;
    int terminalColumns = kScreenColumns;
    const TextScreen* shown = nullptr;
    // A view is on the terminal rather than the screen.
    bool viewing = false;
    // The painter's frame is the screen's, in the follower's view.
    bool screenPainted = false;
    bool heldBack = false;
    Clock::time_point heldSince{};
    unsigned bellsSounded = 0;
    std::uint64_t bytesWritten = 0;

    KeyQueue keys;

    // Start-up: the steps in order. A terminal that cannot place its cursor
    // cannot show the screen; it is then opened again for keys alone.
    enum class SetUp { Done, Failed, CannotShowScreen };
    SetUp setUp(const char* terminalName);
    bool loadCapabilities();
    TerminalStrings terminalStrings() const;
    void loadGlyphs();
    void readTypedAhead();

    void draw(const TextScreen& screen);
    void show(const Frame& frame, std::string_view after);
    Frame frameOf(const TextScreen& screen, const ScreenView& view) const;
    Frame viewFrame(std::span<const ViewLine> lines, std::string_view status) const;
    void write(std::string_view bytes);
    std::string bells(const TextScreen& screen);
    std::pair<int, int> onTerminal(const DisplayCursor& cursor) const;
    std::pair<int, int> statusLineStart() const { return {std::max(terminalRows - 1, 0), 0}; }
    std::optional<Input> nextInput(Wait wait);
    bool hungUp() const;
    TerminalSize sizeNow() const;
    bool followTerminalSize(TerminalSize size);
    bool followTerminalSize() { return followTerminalSize(sizeNow()); }
    bool followResize();
    // Nothing is drawn any more: the terminal was given back.
    bool ended() const { return session.closed() || session.givenBackBySignal(); }
};

namespace {

// The run-wide terminal record, for restoreFromSignal.
std::atomic<TerminalFrontEnd*> openFrontEnd{nullptr};

}  // namespace

// The strings the front end writes itself; false when the terminal cannot
// place its cursor. ncurses's own copies of the strings it would send on
// its own are emptied.
bool TerminalFrontEnd::State::loadCapabilities() {
    cursorAddressing = terminfoString("cup");
    sgr0 = terminfoString("sgr0");
    cursorNormal = terminfoString("cnorm");
    bell = terminfoString("bel");
    if (showScreen) {
        keypadTransmit = terminfoString("smkx");
        keypadLocal = terminfoString("rmkx");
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
    if (std::string pattern = terminfoString("cuf"); !pattern.empty()) {
        strings.moveRight = [pattern](int count) { return filledIn(pattern, count); };
    }
    if (std::string pattern = terminfoString("hpa"); !pattern.empty()) {
        strings.moveToColumn = [pattern](int column) { return filledIn(pattern, column); };
    }
    if (std::string pattern = terminfoString("csr"); !pattern.empty()) {
        strings.scrollRegion = [pattern](int top, int bottom) {
            return filledIn(pattern, top, bottom);
        };
    }
    const auto counted = [](const char* name) -> std::function<std::string(int)> {
        std::string pattern = terminfoString(name);
        if (pattern.empty()) return nullptr;
        return [pattern](int count) { return filledIn(pattern, count); };
    };
    strings.home = terminfoString("home");
    strings.moveToRow = counted("vpa");
    strings.scrollUpBy = counted("indn");
    strings.scrollDownBy = counted("rin");
    strings.deleteLines = counted("dl");
    strings.insertLines = counted("il");
    strings.insertCharacters = counted("ich");
    strings.deleteCharacters = counted("dch");
    strings.carriageReturn = terminfoString("cr");
    strings.lineDown = terminfoString("cud1");
    strings.lineUp = terminfoString("cuu1");
    if (colours != ColourDepth::None) {
        const std::string foreground = terminfoString("setaf");
        const std::string background = terminfoString("setab");
        const int count = colours == ColourDepth::Sixteen ? 16 : 8;
        for (int colour = 0; colour < count; ++colour) {
            const auto at = static_cast<std::size_t>(colour);
            strings.foreground[at] = filledIn(foreground, colour);
            strings.background[at] = filledIn(background, colour);
        }
    }
    strings.resetAttributes = sgr0;
    if (!sgr0.empty()) {
        strings.bold = terminfoString("bold");
        strings.dim = terminfoString("dim");
        strings.blink = terminfoString("blink");
        strings.reverse = terminfoString("rev");
    }
    strings.clearScreen = terminfoString("clear");
    strings.eraseToEndOfLine = terminfoString("el");
    strings.scrollUp = terminfoString("ind");
    strings.scrollDown = terminfoString("ri");
    strings.deleteLine = terminfoString("dl1");
    strings.insertLine = terminfoString("il1");
    strings.cursorHidden = terminfoString("civis");
    strings.cursorNormal = cursorNormal;
    strings.cursorVeryVisible = terminfoString("cvvis");
    strings.backColourErase = flag("bce");
    strings.autoMargins = flag("am");
    strings.newlineGlitch = flag("xenl");
    strings.appendGlyph = appendInLocale;
    return strings;
}

TerminalFrontEnd::State::SetUp TerminalFrontEnd::State::setUp(const char* terminalName) {
    if (!session.start(terminalName)) return SetUp::Failed;
    if (!loadCapabilities() && showScreen) return SetUp::CannotShowScreen;
    session.takeProgramModes();
    loadGlyphs();
    if (showScreen) {
        painter = std::make_unique<FramePainter>(terminalStrings());
        for (int attribute = 0; attribute < 256; ++attribute) {
            styles[static_cast<std::size_t>(attribute)] =
                cellStyle(static_cast<std::uint8_t>(attribute), colours);
        }
        session.restoring.emplace(
            sgr0 + keypadLocal,
            [pattern = cursorAddressing](int row, int column) {
                return filledIn(pattern, row, column);
            },
            cursorNormal);
        followTerminalSize();
        write(keypadTransmit);
    }
    if (session.readsKeys()) readTypedAhead();
    return SetUp::Done;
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
        pollfd waiting{session.inputFd(), POLLIN, 0};
        if (poll(&waiting, 1, 0) <= 0 || (waiting.revents & POLLIN) == 0) break;
        const ssize_t got = ::read(session.inputFd(), buffer, sizeof buffer);
        if (got <= 0) break;
        queued.append(buffer, static_cast<std::size_t>(got));
    }
    keys.setTypedAhead(keysTypedAhead(queued, session.startModes()));
}

void TerminalFrontEnd::State::write(std::string_view bytes) {
    if (bytes.empty()) return;
    writeAll(session.outputFd(), bytes);
    bytesWritten += bytes.size();
}

// The view of the screen at the terminal's size; outside the 80 x 25 cells
// the terminal is blank, in the screen's grey on black.
Frame TerminalFrontEnd::State::frameOf(const TextScreen& screen, const ScreenView& view) const {
    Frame frame(terminalRows, terminalColumns, FrameCell{U' ', styles[kStartAttribute]});
    const int rows = std::min(view.rows, terminalRows);
    const int columns = std::min(view.columns, terminalColumns);
    for (int line = 0; line < rows; ++line) {
        const ScreenCell* cells = screen.rowCells(view.rowOnLine(line)) + cellIndexOf(view.left);
        const std::span<FrameCell> cellsOnLine = frame.row(line);
        for (int column = 0; column < columns; ++column) {
            const ScreenCell& cell = cells[column];
            cellsOnLine[static_cast<std::size_t>(column)] = {glyphs[cell.character],
                                                             styles[cell.attribute]};
        }
    }
    const DisplayCursor& cursor = screen.displayCursor();
    frame.cursor = {view.lineOf(cursor.row), view.terminalColumnOf(cursor.column),
                    visibilityOf(cursor.shape)};
    return frame;
}

// A view at the terminal's size: its lines from the top, each cell in its
// colours and dim where marked, the status line in reverse video on the
// last line (its last cell left out, which a terminal that wraps at once
// would scroll), blank elsewhere; the cursor hidden.
Frame TerminalFrontEnd::State::viewFrame(std::span<const ViewLine> lines,
                                         std::string_view status) const {
    Frame frame(terminalRows, terminalColumns, FrameCell{U' ', styles[kStartAttribute]});
    const bool statusShown = terminalRows > 1 && !status.empty();
    const int statusLine = terminalRows - 1;
    const int lineCount =
        std::min(statusShown ? statusLine : terminalRows, static_cast<int>(lines.size()));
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
    if (statusShown) {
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

// The view follows what changed on the screen since it was last drawn:
// the rows the terminal shows are compared with what it shows, before a
// resize makes that unknown. A terminal that shows the whole screen needs
// no comparison.
void TerminalFrontEnd::State::draw(const TextScreen& screen) {
    const TerminalSize size = sizeNow();
    const ScreenView lastView = follower.view();
    const Frame inLastView = screenPainted ? frameOf(screen, lastView) : Frame();
    const bool whole = size.lines >= kScreenRows && size.columns >= kScreenColumns;
    const int changedTop = whole ? 0 : follower.firstChangedRow(screen, [&](int row) {
        return painter->rowChanged(inLastView, lastView.lineOf(row));
    });
    followTerminalSize(size);
    const ScreenView& view = follower.follow(screen, terminalRows, terminalColumns, changedTop);
    const bool sameFrame = screenPainted && view == lastView && inLastView.rows() == terminalRows &&
                           inLastView.columns() == terminalColumns;
    show(sameFrame ? inLastView : frameOf(screen, view), bells(screen));
    screenPainted = true;
    follower.drawn(screen);
    const auto [row, column] = onTerminal(screen.displayCursor());
    session.restoring->leaveCursorAt(row, column);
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
    const ScreenView& view = follower.view();
    return {std::clamp(view.lineOf(cursor.row), 0, view.rows - 1),
            std::clamp(view.terminalColumnOf(cursor.column), 0, view.columns - 1)};
}

bool TerminalFrontEnd::State::hungUp() const {
    pollfd descriptor{session.inputFd(), POLLIN, 0};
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
        if (errno == EINTR) {
            // A resize interrupts the wait: the screen is drawn at the new
            // size while the program waits on.
            if (followResize()) return Input{true, KEY_RESIZE};
        } else {
            pollfd descriptor{session.inputFd(), POLLIN, 0};
            poll(&descriptor, 1, 10);
        }
    }
}

// The terminal's size as it is now; the size last known when the terminal
// does not tell.
TerminalSize TerminalFrontEnd::State::sizeNow() const {
    winsize size{};
    if (ioctl(session.outputFd(), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return {terminalRows, terminalColumns};
    }
    return {size.ws_row, size.ws_col};
}

// True when `size` differs from the size the terminal was last known at:
// what it shows is then unknown, and the next drawing is whole.
bool TerminalFrontEnd::State::followTerminalSize(TerminalSize size) {
    if (size.lines == terminalRows && size.columns == terminalColumns) return false;
    terminalRows = size.lines;
    terminalColumns = size.columns;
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
        state = std::make_unique<State>(inputFd, outputFd, withScreen);
        const State::SetUp result = state->setUp(terminalName);
        if (result == State::SetUp::Done) break;
        state->session.giveBack();
        if (result == State::SetUp::Failed || !withScreen) return nullptr;
    }
    std::unique_ptr<TerminalFrontEnd> frontEnd(new TerminalFrontEnd(std::move(state)));
    openFrontEnd.store(frontEnd.get());
    return frontEnd;
}

bool TerminalFrontEnd::canShowScreen(int outputFd) {
    if (::isatty(outputFd) == 0 || openFrontEnd.load() != nullptr) return false;
    return CursesSession::placesCursor(std::getenv("TERM"));
}

bool TerminalFrontEnd::showsScreen() const {
    return state_->showScreen;
}

std::uint64_t TerminalFrontEnd::bytesWritten() const {
    return state_->bytesWritten;
}

TerminalFrontEnd::~TerminalFrontEnd() {
    if (openFrontEnd.load() == this) openFrontEnd.store(nullptr);
    state_->session.giveBackIfKept();
}

void TerminalFrontEnd::restoreFromSignal() noexcept {
    TerminalFrontEnd* frontEnd = openFrontEnd.load();
    if (frontEnd == nullptr) return;
    const int savedErrno = errno;
    frontEnd->state_->session.giveBackFromSignal();
    errno = savedErrno;
}

void TerminalFrontEnd::present(const TextScreen& screen, bool urgent) {
    State& terminal = *state_;
    if (terminal.ended()) return;
    terminal.shown = &screen;
    terminal.viewing = false;
    if (!terminal.showScreen) {
        terminal.bellsSounded = screen.bellCount();
        return;
    }
    if (!urgent) {
        const Clock::time_point now = Clock::now();
        if (!terminal.heldBack) {
            terminal.heldBack = true;
            terminal.heldSince = now;
        }
        if (now - terminal.heldSince < kFrameTime) return;
    }
    terminal.draw(screen);
}

int TerminalFrontEnd::redrawDelay() const {
    const State& terminal = *state_;
    if (!terminal.heldBack || terminal.ended()) return -1;
    const auto left = terminal.heldSince + kFrameTime - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so that the wait never ends before the frame interval.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

std::optional<Key> TerminalFrontEnd::readKey(bool wait) {
    State& terminal = *state_;
    if (terminal.session.closed() || !terminal.session.readsKeys()) return std::nullopt;
    if (terminal.followResize()) return Key{KeyAction::Silent, 0};
    for (;;) {
        if (std::optional<Key> key = terminal.keys.next()) return key;
        const Wait waiting =
            terminal.keys.inSequence() ? Wait::EscapeDelay : (wait ? Wait::Forever : Wait::None);
        const std::optional<Input> input = terminal.nextInput(waiting);
        if (!input) {
            if (!terminal.keys.timeOut()) return std::nullopt;
            continue;
        }
        if (input->keyCode && input->value == KEY_RESIZE) {
            if (terminal.followResize() || terminal.viewing) return Key{KeyAction::Silent, 0};
            continue;
        }
        if (input->keyCode) {
            terminal.keys.feed({0, keyName(input->value)});
        } else {
            terminal.keys.feed({static_cast<char32_t>(input->value), {}});
        }
    }
}

void TerminalFrontEnd::flushKeys() {
    State& terminal = *state_;
    if (terminal.session.closed() || !terminal.session.readsKeys()) return;
    flushinp();
    // ncurses no longer reaches the terminal: discard there.
    tcflush(terminal.session.inputFd(), TCIFLUSH);
    terminal.keys.clear();
}

void TerminalFrontEnd::lendToCommand() {
    State& terminal = *state_;
    if (terminal.session.closed()) return;
    terminal.session.lendToCommand();
}

void TerminalFrontEnd::reclaimFromCommand() {
    State& terminal = *state_;
    if (terminal.session.closed()) return;
    terminal.session.reclaimFromCommand();
}

void TerminalFrontEnd::closeSession() {
    if (openFrontEnd.load() == this) openFrontEnd.store(nullptr);
    state_->session.giveBack();
}

void TerminalFrontEnd::endWithScreen(const TextScreen& screen) {
    State& terminal = *state_;
    if (terminal.session.closed()) return;
    present(screen, true);
    if (terminal.showScreen && !terminal.session.givenBackBySignal()) {
        // The last screen stays as it is: the keypad and the attributes are
        // reset and the cursor goes to the display cursor, where the shell's
        // prompt is to appear (unless the last drawing left it there, shown
        // in its normal shape).
        const FrameCursor& drawn = terminal.painter->shown().cursor;
        const ScreenView& view = terminal.follower.view();
        const bool inPlace = drawn.visibility == CursorVisibility::Normal && drawn.row >= 0 &&
                             drawn.row < view.rows && drawn.column >= 0 &&
                             drawn.column < view.columns;
        const auto [row, column] = terminal.onTerminal(screen.displayCursor());
        terminal.write(inPlace ? terminal.session.restoring->resetBytes()
                               : terminal.session.restoring->bytesAt(row, column));
    }
    closeSession();
}

TerminalSize TerminalFrontEnd::size() {
    State& terminal = *state_;
    if (terminal.session.closed() || !terminal.showScreen) return {};
    terminal.followTerminalSize();
    return {terminal.terminalRows, terminal.terminalColumns};
}

void TerminalFrontEnd::presentView(std::span<const ViewLine> lines, std::string_view status) {
    State& terminal = *state_;
    if (terminal.ended() || !terminal.showScreen) return;
    terminal.followTerminalSize();
    terminal.viewing = true;
    terminal.shown = nullptr;
    terminal.show(terminal.viewFrame(lines, status), {});
    terminal.screenPainted = false;
    // A fatal signal leaves the cursor at the start of the status line.
    const auto [row, column] = terminal.statusLineStart();
    terminal.session.restoring->leaveCursorAt(row, column);
}

void TerminalFrontEnd::endWithView() {
    State& terminal = *state_;
    if (terminal.session.closed()) return;
    if (terminal.showScreen && !terminal.session.givenBackBySignal()) {
        Frame frame = terminal.painter->shown();
        if (frame.rows() > 0) {
            for (FrameCell& cell : frame.row(frame.rows() - 1)) {
                cell = FrameCell{U' ', terminal.styles[kStartAttribute]};
            }
            terminal.show(frame, {});
        }
        const auto [row, column] = terminal.statusLineStart();
        terminal.write(terminal.session.restoring->bytesAt(row, column));
    }
    closeSession();
}

}  // namespace karvelo
