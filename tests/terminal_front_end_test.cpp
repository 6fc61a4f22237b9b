#include "terminal/terminal_front_end.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "console/console_driver.h"
#include "console/cp437.h"
#include "support/terminal_model.h"
#include "terminal/colour_mapping.h"

namespace karvelo {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;

// A pseudo-terminal whose master side is read all along by a thread, as a
// terminal emulator would, so that the front end never blocks on a write.
class PseudoTerminal {
public:
    explicit PseudoTerminal(unsigned short rows = 25, unsigned short columns = 80) {
        winsize size{rows, columns, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        reader_ = std::thread([this] { readAll(); });
    }
    ~PseudoTerminal() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int slave() const { return slave_; }
    int master() const { return master_; }

    termios modes() const {
        termios modes{};
        tcgetattr(slave_, &modes);
        return modes;
    }

    // Types bytes on the terminal's keyboard.
    void type(std::string_view bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the program wrote since `from` (a size of output() taken before).
    std::string output(std::size_t from = 0) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return from < written_.size() ? written_.substr(from) : std::string();
    }
    std::size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_.size();
    }

    // Waits until `needle` has been written after `from`.
    bool waitFor(std::string_view needle, std::size_t from = 0) const {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (output(from).find(needle) != std::string::npos) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Everything the program wrote since the last call, up to now.
    std::string takeSettled() {
        std::string text = settled(taken_);
        taken_ += text.size() + kMarker.size();
        return text;
    }

    // Everything the program wrote from `from` up to now: a marker written
    // through the slave side arrives behind it.
    std::string settled(std::size_t from) const {
        [[maybe_unused]] const ssize_t n = write(slave_, kMarker.data(), kMarker.size());
        EXPECT_TRUE(waitFor(kMarker, from));
        std::string text = output(from);
        return text.substr(0, text.find(kMarker));
    }

private:
    static constexpr std::string_view kMarker = "<<settled>>";

    void readAll() {
        char buffer[4096];
        while (!stop_) {
            pollfd descriptor{master_, POLLIN, 0};
            if (poll(&descriptor, 1, 20) <= 0) continue;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            written_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string written_;
    std::size_t taken_ = 0;
};

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// The next key, polling without blocking so that a fault fails the test
// rather than hanging it.
std::optional<Key> nextKey(TerminalFrontEnd& frontEnd) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::optional<Key> key = frontEnd.readKey(false)) return key;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

class TerminalFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TERM", "xterm-256color", 1); }
};

TEST_F(TerminalFrontEndTest, DrawsGlyphsAndColoursWithoutTheAlternateScreen) {
    PseudoTerminal terminal;
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);

    TextScreen screen;
    const std::uint8_t shades[] = {219, 176, 177, 178, 159};
    screen.writeCells(1, 1, shades, 0x1E);    // yellow on blue
    screen.writeCells(3, 10, "Hello", 0x4F);  // white on red
    screen.writeCells(5, 1, "Blinking", 0x87);
    frontEnd->present(screen);

    const std::string drawn = terminal.settled(0);
    EXPECT_NE(drawn.find("\u2588\u2591\u2592\u2593\u0192"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("Hello"), std::string::npos);
    // PC yellow (14) is the terminal's bright yellow (11), PC blue (1) its
    // blue (4), PC red (4) its red (1), PC white (15) its bright white.
    testing::TerminalModel terminalShows(25, 80);
    terminalShows.feed(drawn);
    const Frame shown = terminalShows.screen();
    const auto colours = [&shown](int row, int column) {
        const CellStyle& style = shown.at(row, column).style;
        return std::pair(style.foreground, style.background);
    };
    EXPECT_EQ(colours(0, 0), (std::pair<short, short>(11, 4)));
    EXPECT_EQ(colours(2, 9), (std::pair<short, short>(15, 1)));
    EXPECT_TRUE(shown.at(4, 0).style.blink) << "bit 7 blinks";
    EXPECT_EQ(drawn.find("\x1b[?1049"), std::string::npos) << "no alternate screen";

    // Only what changed is drawn again.
    const std::size_t before = terminal.size();
    screen.writeCells(7, 1, "Again", 0x07);
    frontEnd->present(screen);
    const std::string update = terminal.settled(before);
    EXPECT_NE(update.find("Again"), std::string::npos);
    EXPECT_EQ(update.find("Hello"), std::string::npos);

    frontEnd->endWithScreen(screen);
    EXPECT_EQ(terminal.settled(0).find("\x1b[?1049"), std::string::npos);
}

// Output that keeps coming is drawn at least once a frame: a stream of
// non-urgent presents never freezes the drawing.
TEST_F(TerminalFrontEndTest, NonUrgentDrawingIsNeverLost) {
    PseudoTerminal terminal;
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    TextScreen screen;
    frontEnd->present(screen);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (int line = 0; std::chrono::steady_clock::now() < deadline; ++line) {
        screen.writeCells(2, 1, "streamed " + std::to_string(line % 10), 0x07);
        frontEnd->present(screen, false);
        if (terminal.output().find("streamed") != std::string::npos) break;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(terminal.waitFor("streamed"));
    frontEnd->endWithScreen(screen);
}

// A non-urgent drawing waits a frame from the first call that held it back,
// so that a burst is drawn once: the delay tells when it is due, and the next
// present then makes it; nothing held back, no delay.
TEST_F(TerminalFrontEndTest, AHeldBackDrawingTellsWhenItIsDue) {
    PseudoTerminal terminal;
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    TextScreen screen;
    frontEnd->present(screen);
    EXPECT_EQ(frontEnd->redrawDelay(), -1);
    std::uint64_t before = frontEnd->bytesWritten();
    screen.writeCells(3, 1, "held back", 0x07);
    frontEnd->present(screen, false);
    screen.writeCells(4, 1, "and more", 0x07);
    frontEnd->present(screen, false);
    const int delay = frontEnd->redrawDelay();
    EXPECT_GE(delay, 0);
    EXPECT_LE(delay, 16);
    if (delay > 0) {
        EXPECT_EQ(frontEnd->bytesWritten(), before) << "nothing drawn within the frame";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    EXPECT_EQ(frontEnd->redrawDelay(), 0);
    frontEnd->present(screen, false);
    EXPECT_EQ(frontEnd->redrawDelay(), -1);
    const std::string drawn = terminal.settled(0);
    EXPECT_NE(drawn.find("held back"), std::string::npos);
    EXPECT_NE(drawn.find("and more"), std::string::npos);
    before = frontEnd->bytesWritten();
    frontEnd->present(screen);
    EXPECT_EQ(frontEnd->bytesWritten(), before) << "an unchanged screen costs nothing";
    frontEnd->endWithScreen(screen);
}

// The screen as the terminal is to show it: the glyphs, the colours of a
// terminal with 256 of them, the display cursor.
Frame expectedFrame(const TextScreen& screen) {
    Frame frame(kScreenRows, kScreenColumns);
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const ScreenCell& cell = screen.cell(row, column);
            frame.at(row - 1, column - 1) = {cp437ToUnicode(cell.character),
                                             cellStyle(cell.attribute, ColourDepth::Sixteen)};
        }
    }
    const DisplayCursor& cursor = screen.displayCursor();
    frame.cursor = {
        cursor.row - 1, cursor.column - 1,
        cursor.shape == CursorShape::Hidden ? CursorVisibility::Hidden : CursorVisibility::Normal};
    return frame;
}

// A picture of 45 rows that takes the console driver's fast path: rows of
// colour runs and blocks longer than 80 bytes, rows that wrap, cursor moves,
// erasing, and scrolling as it goes past the bottom; then a row of blocks
// drawn over again in other colours alone.
std::string pictureInManyColours() {
    std::string bytes;
    for (int row = 0; row < 45; ++row) {
        const int width = row % 7 == 3 ? 80 : 30 + (row * 13) % 50;
        for (int column = 0; column < width; column += 6) {
            bytes += "\x1b[" + std::to_string(30 + (row + column) % 8) + ";" +
                     std::to_string(40 + (row * 3 + column) % 8) + (column % 4 == 0 ? ";1m" : "m");
            bytes += std::string(static_cast<std::size_t>(std::min(6, width - column)),
                                 static_cast<char>(row % 2 == 0 ? '\xdb' : 'a' + row % 26));
        }
        if (row % 5 == 1) bytes += "\x1b[2A\x1b[9Cup\x1b[2B";
        if (row % 6 == 2) bytes += "\x1b[0m\x1b[K";
        if (row % 7 != 3) bytes += "\r\n";
    }
    for (int colour = 1; colour <= 3; ++colour) {
        bytes += "\x1b[3;5H\x1b[3" + std::to_string(colour) + "m" + std::string(90, '\xdb');
    }
    return bytes + "\x1b[0;44m\x1b[12;30HThe end\x1b[1;1H";
}

// After each presentation the terminal shows every cell that changed,
// whatever wrote it: here the console driver, in writes longer than a row.
TEST_F(TerminalFrontEndTest, AfterEachPresentationTheTerminalShowsTheScreen) {
    PseudoTerminal terminal;
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    TextScreen screen;
    ConsoleDriver driver(screen);
    testing::TerminalModel model(kScreenRows, kScreenColumns);
    model.feed("what the terminal held before");
    const std::string picture = pictureInManyColours();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.data());
    const std::size_t pieces[] = {81, 150, 97, 300, 129};
    std::size_t at = 0;
    for (int write = 0; at < picture.size(); ++write) {
        const std::size_t length = std::min(pieces[write % 5], picture.size() - at);
        driver.writeCooked(std::span(bytes + at, length));
        at += length;
        frontEnd->present(screen);
        model.feed(terminal.takeSettled());
        ASSERT_EQ(model.differenceFrom(expectedFrame(screen)), "")
            << "after " << at << " bytes of the picture";
    }
    screen.displayCursor() = {7, 9, CursorShape::Normal};
    frontEnd->present(screen);
    model.feed(terminal.takeSettled());
    EXPECT_EQ(model.differenceFrom(expectedFrame(screen)), "");
    frontEnd->endWithScreen(screen);
}

TEST_F(TerminalFrontEndTest, CursorShapesAndBells) {
    PseudoTerminal terminal;
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    TextScreen screen;
    frontEnd->present(screen);

    struct Row {
        CursorShape shape;
        const char* expected;  // xterm's cnorm, cvvis, civis
    };
    const Row rows[] = {
        {CursorShape::Normal, "\x1b[?25h"},
        {CursorShape::Insert, "\x1b[?12;25h"},
        {CursorShape::Hidden, "\x1b[?25l"},
    };
    for (const Row& row : rows) {
        const std::size_t before = terminal.size();
        screen.displayCursor() = {4, 12, row.shape};
        frontEnd->present(screen);
        EXPECT_NE(terminal.settled(before).find(row.expected), std::string::npos)
            << static_cast<int>(row.shape);
    }

    const std::size_t before = terminal.size();
    screen.ringBell();
    screen.ringBell();
    frontEnd->present(screen);
    const std::string rung = terminal.settled(before);
    EXPECT_EQ(std::count(rung.begin(), rung.end(), '\a'), 2) << rung;
    frontEnd->endWithScreen(screen);
}

TEST_F(TerminalFrontEndTest, DecodesTheTerminalsKeySequences) {
    PseudoTerminal terminal;
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    EXPECT_EQ(frontEnd->readKey(false), std::nullopt);

    struct Row {
        const char* bytes;
        Key expected;
    };
    const Row rows[] = {
        {"\x1bOD", {KeyAction::Left, 0}},  // application cursor mode
        {"\x1b[D", {KeyAction::Left, 0}},  // normal cursor mode
        {"\x1b[C", {KeyAction::Right, 0}},
        {"\x1b[A", {KeyAction::Up, 0}},
        {"\x03", {KeyAction::Break, 0}},
        {"\x1b[1;5D", {KeyAction::WordLeft, 0}},  // Ctrl-Left
        {"\x1b[1;5C", {KeyAction::WordRight, 0}},
        {"\x1b[1;5F", {KeyAction::EraseToEnd, 0}},
        {"\x1b[3~", {KeyAction::Delete, 0}},
        {"\x1b[2~", {KeyAction::Insert, 0}},
        {"\x1bOH", {KeyAction::Home, 0}},
        {"\x1b[Z", {KeyAction::Bell, 0}},     // Shift-Tab
        {"\x1bOP", {KeyAction::Silent, 0}},   // F1
        {"\x1b[1;2P", {KeyAction::Bell, 0}},  // Shift-F1
        {"\x1b[1~", {KeyAction::Home, 0}},    // Home as tmux and the VT220 send it
        {"\x1b[4~", {KeyAction::End, 0}},
        {"\x1b[4;5~", {KeyAction::EraseToEnd, 0}},
        {"\x1bOu", {KeyAction::Silent, 0}},  // keypad 5, swallowed whole
        {"\x1b[E", {KeyAction::Silent, 0}},
        {"\x1b[?99;1x", {KeyAction::Silent, 0}},
        {"\r", {KeyAction::Enter, 0}},
        {"\n", {KeyAction::Nothing, 0}},
        {"\x7f", {KeyAction::Backspace, 0}},
        {"\x1b", {KeyAction::EraseLine, 0}},  // Esc alone
        {"\x1bx", {KeyAction::Bell, 0}},      // Alt-x
        {"\x1b"
         "5",
         {KeyAction::Bell, 0}},        // Alt-5
        {"\xc3\xa9", typed(130)},      // é
        {"\xe2\x96\x88", typed(219)},  // █
        {"a", typed('a')},
        {"\x1a", typed(26)},
    };
    for (const Row& row : rows) {
        terminal.type(row.bytes);
        EXPECT_EQ(nextKey(*frontEnd), std::optional<Key>(row.expected))
            << "bytes " << ::testing::PrintToString(std::string(row.bytes));
        EXPECT_EQ(frontEnd->readKey(false), std::nullopt)
            << "nothing left behind " << ::testing::PrintToString(std::string(row.bytes));
    }

    // Esc followed at once by a control key is two keys; waiting returns the
    // one waiting.
    terminal.type("\x1b\x1b");
    EXPECT_EQ(nextKey(*frontEnd), std::optional<Key>({KeyAction::EraseLine, 0}));
    EXPECT_EQ(nextKey(*frontEnd), std::optional<Key>({KeyAction::EraseLine, 0}));
    terminal.type("\x1b\r");
    EXPECT_EQ(nextKey(*frontEnd), std::optional<Key>({KeyAction::EraseLine, 0}));
    EXPECT_EQ(nextKey(*frontEnd), std::optional<Key>({KeyAction::Enter, 0}));
    terminal.type("q");
    EXPECT_EQ(frontEnd->readKey(true), std::optional<Key>(typed('q')));

    terminal.type("xyz");
    pollfd typedAhead{terminal.slave(), POLLIN, 0};
    ASSERT_EQ(poll(&typedAhead, 1, 10000), 1);
    frontEnd->flushKeys();
    EXPECT_EQ(frontEnd->readKey(false), std::nullopt);

    TextScreen screen;
    frontEnd->endWithScreen(screen);
}

// Keys typed before the front end took the terminal over come first, each
// Enter as Enter although the terminal's cooked mode turned it into a line
// feed; a key sequence among them is its key.
TEST_F(TerminalFrontEndTest, KeysTypedBeforeTheStartComeFirstEnterIncluded) {
    PseudoTerminal terminal;
    termios cooked = terminal.modes();
    cooked.c_iflag |= ICRNL;
    cooked.c_lflag |= ICANON;
    ASSERT_EQ(tcsetattr(terminal.slave(), TCSANOW, &cooked), 0);
    terminal.type("ab\r\x1b[Dc\r");
    pollfd typedAhead{terminal.slave(), POLLIN, 0};
    ASSERT_EQ(poll(&typedAhead, 1, 10000), 1);
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    EXPECT_EQ(frontEnd->readKey(false), std::optional<Key>(typed('a')));
    EXPECT_EQ(frontEnd->readKey(false), std::optional<Key>(typed('b')));
    EXPECT_EQ(frontEnd->readKey(false), std::optional<Key>({KeyAction::Enter, 0}));
    EXPECT_EQ(frontEnd->readKey(false), std::optional<Key>({KeyAction::Left, 0}));
    EXPECT_EQ(frontEnd->readKey(false), std::optional<Key>(typed('c')));
    EXPECT_EQ(frontEnd->readKey(false), std::optional<Key>({KeyAction::Enter, 0}));
    // Typed once the program has the terminal, a line feed is Ctrl-J.
    terminal.type("\n");
    EXPECT_EQ(nextKey(*frontEnd), std::optional<Key>({KeyAction::Nothing, 0}));
    TextScreen screen;
    frontEnd->endWithScreen(screen);
}

// Answers piped in while the screen is on a terminal are the caller's:
// the front end reads nothing from a standard input that is no terminal,
// not even what waits there when it starts, and gives no keys from it.
TEST_F(TerminalFrontEndTest, APipeAsInputIsNeverRead) {
    PseudoTerminal terminal;
    int answers[2];
    ASSERT_EQ(pipe(answers), 0);
    const std::string piped = "sample.ans\nsample.brd\n";
    ASSERT_EQ(write(answers[1], piped.data(), piped.size()), static_cast<ssize_t>(piped.size()));
    {
        auto frontEnd = TerminalFrontEnd::open(answers[0], terminal.slave(), true);
        ASSERT_NE(frontEnd, nullptr);
        ASSERT_TRUE(frontEnd->showsScreen());
        EXPECT_NE(terminal.modes().c_lflag & ISIG, 0u) << "the terminal's Ctrl-C stays a signal";
        EXPECT_EQ(terminal.modes().c_cc[VSUSP], _POSIX_VDISABLE);
        EXPECT_EQ(terminal.modes().c_lflag & ECHO, 0u);
        EXPECT_EQ(frontEnd->readKey(false), std::nullopt);
        EXPECT_EQ(frontEnd->readKey(true), std::nullopt) << "no key can come";
        frontEnd->flushKeys();
        TextScreen screen;
        screen.writeCells(1, 1, "drawn", 0x07);
        frontEnd->present(screen);
        EXPECT_NE(terminal.settled(0).find("drawn"), std::string::npos);
        frontEnd->endWithScreen(screen);
    }
    close(answers[1]);
    std::string left;
    char buffer[64];
    for (ssize_t got; (got = read(answers[0], buffer, sizeof buffer)) > 0;) {
        left.append(buffer, static_cast<std::size_t>(got));
    }
    close(answers[0]);
    EXPECT_EQ(left, piped);
}

TEST_F(TerminalFrontEndTest, ModesAroundACommandAndAtTheEnd) {
    PseudoTerminal terminal;
    const termios start = terminal.modes();
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);

    termios raw = terminal.modes();
    EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO), 0u) << "raw: Ctrl-C is a key";

    frontEnd->lendToCommand();
    const termios handedOver = terminal.modes();
    EXPECT_NE(handedOver.c_lflag & ISIG, 0u) << "Ctrl-C reaches the command";
    EXPECT_EQ(handedOver.c_lflag & ICANON, start.c_lflag & ICANON);
    EXPECT_EQ(handedOver.c_lflag & ECHO, 0u) << "no echo while the command runs";

    TextScreen screen;
    screen.writeCells(1, 1, "command output", 0x07);
    std::size_t before = terminal.size();
    frontEnd->present(screen);
    EXPECT_NE(terminal.settled(before).find("command output"), std::string::npos);

    before = terminal.size();
    frontEnd->reclaimFromCommand();
    frontEnd->present(screen);
    EXPECT_EQ(terminal.modes().c_lflag & (ISIG | ICANON | ECHO), 0u);
    EXPECT_EQ(terminal.settled(before), "") << "taken back, nothing is drawn again";

    screen.writeCells(24, 1, "last line", 0x07);
    screen.displayCursor() = {25, 7, CursorShape::Hidden};
    before = terminal.size();
    frontEnd->endWithScreen(screen);
    const std::string ending = terminal.settled(before);
    EXPECT_TRUE(sameModes(terminal.modes(), start));
    EXPECT_NE(ending.find("last line"), std::string::npos);
    EXPECT_EQ(ending.find("\x1b[2J"), std::string::npos) << "the last screen stays";
    const std::string_view tail = "\x1b[25;7H\x1b[?12l\x1b[?25h";
    ASSERT_GE(ending.size(), tail.size());
    EXPECT_EQ(ending.substr(ending.size() - tail.size()), tail)
        << "the cursor ends at the display cursor, shown";

    // Everything after restore does nothing.
    before = terminal.size();
    frontEnd->present(screen);
    frontEnd->lendToCommand();
    EXPECT_EQ(terminal.settled(before), "");
    EXPECT_TRUE(sameModes(terminal.modes(), start));
    frontEnd.reset();
    EXPECT_TRUE(sameModes(terminal.modes(), start));
}

TEST_F(TerminalFrontEndTest, DestroyedWithoutRestoreGivesTheModesBack) {
    PseudoTerminal terminal;
    const termios start = terminal.modes();
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    EXPECT_EQ(TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true), nullptr)
        << "one front end at a time";
    frontEnd.reset();
    EXPECT_TRUE(sameModes(terminal.modes(), start));
    frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    EXPECT_NE(frontEnd, nullptr) << "open again once closed";
}

void restoreOnSignal(int) {
    TerminalFrontEnd::restoreFromSignal();
}

TEST_F(TerminalFrontEndTest, RestoresFromASignalHandler) {
    PseudoTerminal terminal;
    const termios start = terminal.modes();
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    TextScreen screen;
    screen.displayCursor() = {12, 34, CursorShape::Normal};
    frontEnd->present(screen);
    // The drawing taken whole, so that what follows is the restoring alone:
    // the drawing places the cursor there too.
    terminal.takeSettled();

    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = restoreOnSignal;
    sigaction(SIGUSR1, &action, &previous);
    raise(SIGUSR1);
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_TRUE(sameModes(terminal.modes(), start));
    const std::string written = terminal.takeSettled();
    EXPECT_NE(written.find("\x1b[12;34H"), std::string::npos) << written;
    EXPECT_NE(written.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(written.find("\x1b[?1l"), std::string::npos) << "keypad back to normal";

    const std::size_t after = terminal.size();
    frontEnd.reset();
    EXPECT_EQ(terminal.settled(after), "") << "nothing more once restored";
    EXPECT_TRUE(sameModes(terminal.modes(), start));
    TerminalFrontEnd::restoreFromSignal();  // no front end open: nothing
}

TEST_F(TerminalFrontEndTest, WithoutAScreenOnlyKeysAreRead) {
    PseudoTerminal terminal;
    const termios start = terminal.modes();
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), false);
    ASSERT_NE(frontEnd, nullptr);
    EXPECT_EQ(terminal.modes().c_lflag & (ISIG | ICANON | ECHO), 0u);

    TextScreen screen;
    screen.writeCells(1, 1, "invisible", 0x1F);
    screen.displayCursor() = {1, 1, CursorShape::Normal};
    screen.ringBell();
    frontEnd->present(screen);

    terminal.type("\x1b[D");
    EXPECT_EQ(nextKey(*frontEnd), std::optional<Key>({KeyAction::Left, 0}));
    terminal.type("\x03");
    EXPECT_EQ(nextKey(*frontEnd), std::optional<Key>({KeyAction::Break, 0}));

    frontEnd->lendToCommand();
    EXPECT_NE(terminal.modes().c_lflag & ISIG, 0u);
    frontEnd->reclaimFromCommand();
    frontEnd->endWithScreen(screen);
    EXPECT_TRUE(sameModes(terminal.modes(), start));
    EXPECT_EQ(terminal.settled(0), "") << "nothing was written to the terminal";
}

TEST_F(TerminalFrontEndTest, ASmallTerminalShowsWhatFitsAndAResizeRedraws) {
    PseudoTerminal terminal(10, 40);
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    TextScreen screen;
    screen.writeCells(1, 1, "top left", 0x07);
    screen.writeCells(1, 60, "far right", 0x07);
    screen.writeCells(20, 1, "low row", 0x07);
    screen.displayCursor() = {20, 5, CursorShape::Normal};
    frontEnd->present(screen);
    // Rows 11-20, columns 1-40: the part that holds the cursor.
    std::string drawn = terminal.settled(0);
    EXPECT_NE(drawn.find("low row"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("top left"), std::string::npos);
    EXPECT_EQ(drawn.find("far right"), std::string::npos);

    winsize bigger{30, 100, 0, 0};
    ASSERT_EQ(ioctl(terminal.master(), TIOCSWINSZ, &bigger), 0);
    const std::size_t before = terminal.size();
    raise(SIGWINCH);  // the test is not the terminal's session leader
    EXPECT_EQ(frontEnd->readKey(false), std::nullopt);
    drawn = terminal.settled(before);
    EXPECT_NE(drawn.find("far right"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("top left"), std::string::npos);
    EXPECT_NE(drawn.find("low row"), std::string::npos);

    // A fatal signal now leaves the cursor where the larger terminal shows
    // it: row 20, not row 10 of the smaller view.
    const std::size_t redrawn = terminal.size();
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = restoreOnSignal;
    sigaction(SIGUSR1, &action, &previous);
    raise(SIGUSR1);
    sigaction(SIGUSR1, &previous, nullptr);
    const std::string restoring = terminal.settled(redrawn);
    EXPECT_NE(restoring.find("\x1b[20;5H"), std::string::npos) << restoring;
}

}  // namespace
}  // namespace karvelo
