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

    // Everything the program wrote from `from` up to now: a marker written
    // through the slave side arrives behind it.
    std::string settled(std::size_t from) const {
        static constexpr std::string_view kMarker = "<<settled>>";
        [[maybe_unused]] const ssize_t n = write(slave_, kMarker.data(), kMarker.size());
        EXPECT_TRUE(waitFor(kMarker, from));
        std::string text = output(from);
        return text.substr(0, text.find(kMarker));
    }

private:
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
    EXPECT_EQ(screen.dirtyRows(), 0u);

    const std::string drawn = terminal.settled(0);
    EXPECT_NE(drawn.find("\u2588\u2591\u2592\u2593\u0192"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("Hello"), std::string::npos);
    // PC yellow (14) is the terminal's bright yellow (11), PC blue (1) its
    // blue (4), PC red (4) its red (1), PC white (15) its bright white.
    EXPECT_NE(drawn.find("\x1b[93m"), std::string::npos);
    EXPECT_NE(drawn.find("\x1b[44m"), std::string::npos);
    EXPECT_NE(drawn.find("\x1b[41m"), std::string::npos);
    EXPECT_NE(drawn.find("\x1b[97m"), std::string::npos);
    EXPECT_TRUE(drawn.find("\x1b[5m") != std::string::npos ||
                drawn.find("\x1b[0;5m") != std::string::npos)
        << "bit 7 blinks";
    EXPECT_EQ(drawn.find("\x1b[?1049"), std::string::npos) << "no alternate screen";

    // Only changed rows are drawn again.
    const std::size_t before = terminal.size();
    screen.writeCells(7, 1, "Again", 0x07);
    frontEnd->present(screen);
    const std::string update = terminal.settled(before);
    EXPECT_NE(update.find("Again"), std::string::npos);
    EXPECT_EQ(update.find("Hello"), std::string::npos);

    frontEnd->restore(screen);
    EXPECT_EQ(terminal.output().find("\x1b[?1049"), std::string::npos);
}

TEST_F(TerminalFrontEndTest, NonUrgentDrawingIsNeverLost) {
    PseudoTerminal terminal;
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    TextScreen screen;
    frontEnd->present(screen);
    screen.writeCells(2, 1, "streamed", 0x07);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (screen.dirtyRows() != 0 && std::chrono::steady_clock::now() < deadline) {
        frontEnd->present(screen, false);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(screen.dirtyRows(), 0u);
    EXPECT_TRUE(terminal.waitFor("streamed"));
    frontEnd->restore(screen);
}

// A drawing held back within a frame of the last one is reported as due
// within a frame, and made by the next present; nothing held back, no delay.
TEST_F(TerminalFrontEndTest, AHeldBackDrawingTellsWhenItIsDue) {
    PseudoTerminal terminal;
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);
    TextScreen screen;
    frontEnd->present(screen);
    EXPECT_EQ(frontEnd->redrawDelay(), -1);
    screen.writeCells(3, 1, "held back", 0x07);
    frontEnd->present(screen, false);
    const int delay = frontEnd->redrawDelay();
    if (screen.dirtyRows() != 0) {
        EXPECT_GE(delay, 0);
        EXPECT_LE(delay, 16);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        EXPECT_EQ(frontEnd->redrawDelay(), 0);
        frontEnd->present(screen, false);
    }
    EXPECT_EQ(screen.dirtyRows(), 0u);
    EXPECT_EQ(frontEnd->redrawDelay(), -1);
    EXPECT_TRUE(terminal.waitFor("held back"));
    frontEnd->restore(screen);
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
    frontEnd->restore(screen);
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
    frontEnd->restore(screen);
}

TEST_F(TerminalFrontEndTest, ModesAroundACommandAndAtTheEnd) {
    PseudoTerminal terminal;
    const termios start = terminal.modes();
    auto frontEnd = TerminalFrontEnd::open(terminal.slave(), terminal.slave(), true);
    ASSERT_NE(frontEnd, nullptr);

    termios raw = terminal.modes();
    EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO), 0u) << "raw: Ctrl-C is a key";

    frontEnd->handOver();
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
    frontEnd->takeBack();
    EXPECT_EQ(terminal.modes().c_lflag & (ISIG | ICANON | ECHO), 0u);
    EXPECT_NE(terminal.settled(before).find("command output"), std::string::npos)
        << "taken back, the whole screen is drawn again";

    screen.writeCells(24, 1, "last line", 0x07);
    screen.displayCursor() = {25, 7, CursorShape::Hidden};
    before = terminal.size();
    frontEnd->restore(screen);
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
    frontEnd->handOver();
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

    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = restoreOnSignal;
    sigaction(SIGUSR1, &action, &previous);
    const std::size_t before = terminal.size();
    raise(SIGUSR1);
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_TRUE(sameModes(terminal.modes(), start));
    const std::string written = terminal.settled(before);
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
    EXPECT_EQ(screen.dirtyRows(), 0u);

    terminal.type("\x1b[D");
    EXPECT_EQ(nextKey(*frontEnd), std::optional<Key>({KeyAction::Left, 0}));
    terminal.type("\x03");
    EXPECT_EQ(nextKey(*frontEnd), std::optional<Key>({KeyAction::Break, 0}));

    frontEnd->handOver();
    EXPECT_NE(terminal.modes().c_lflag & ISIG, 0u);
    frontEnd->takeBack();
    frontEnd->restore(screen);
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
    frontEnd->restore(screen);
}

}  // namespace
}  // namespace karvelo
