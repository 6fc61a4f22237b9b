#include "terminal/terminal_modes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace karvelo {
namespace {

// Bytes that waited on the terminal were handled by its line discipline
// under the start-up modes: the keys that typed them come back.
TEST(TerminalModes, KeysTypedAheadAreTheKeysThatTypedThem) {
    struct Row {
        const char* what;
        tcflag_t inputFlags;
        std::string queued;
        std::string keys;
    };
    const Row rows[] = {
        {"Enter turned into a line feed is Enter", ICRNL, "pic.ans\nb.brd\n", "pic.ans\rb.brd\r"},
        {"without the mapping a line feed stays", 0, "a\nb\r", "a\nb\r"},
        {"a line feed turned into a carriage return is a line feed", INLCR, "a\r", "a\n"},
        {"both ways at once", ICRNL | INLCR, "\n\r", "\r\n"},
        {"other bytes as they came", ICRNL, "\x1b[D\x03\xc3\xa9", "\x1b[D\x03\xc3\xa9"},
        {"nothing waiting", ICRNL, "", ""},
    };
    for (const Row& row : rows) {
        termios modes{};
        modes.c_iflag = row.inputFlags;
        EXPECT_EQ(keysTypedAhead(row.queued, modes), row.keys) << row.what;
    }
}

TEST(TerminalModes, PaddingIsLeftOutOfTheBytesWritten) {
    EXPECT_EQ(withoutPadding("\x1b[H\x1b[J$<50>"), "\x1b[H\x1b[J");
    EXPECT_EQ(withoutPadding("\x1b[1m$<2/>x$<1*>"), "\x1b[1mx");
    EXPECT_EQ(withoutPadding("$5 and $<unclosed"), "$5 and $<unclosed");
}

// The modes while a command runs: Ctrl-C a signal again, no echo, and the
// program's output side; while drawing, no echo and no CR or NL mapping.
TEST(TerminalModes, ModesForDrawingAndForACommand) {
    termios start{};
    start.c_lflag = ISIG | ICANON | ECHO | ECHONL;
    start.c_iflag = ICRNL;
    start.c_oflag = OPOST | ONLCR;
    termios program{};
    program.c_oflag = OPOST;
    const termios drawing = drawingModes(start);
    EXPECT_EQ(drawing.c_lflag, tcflag_t{ISIG | ICANON});
    EXPECT_EQ(drawing.c_iflag, tcflag_t{0});
    EXPECT_EQ(drawing.c_oflag, tcflag_t{OPOST});
    const termios command = commandModes(start, program);
    EXPECT_EQ(command.c_lflag, tcflag_t{ISIG | ICANON});
    EXPECT_EQ(command.c_iflag, tcflag_t{ICRNL});
    EXPECT_EQ(command.c_oflag, tcflag_t{OPOST});

    start.c_cc[VINTR] = 3;
    start.c_cc[VQUIT] = 28;
    start.c_cc[VSUSP] = 26;
    const termios withoutKeys = modesWithoutKeys(start, program);
    EXPECT_EQ(withoutKeys.c_lflag, tcflag_t{ISIG});
    EXPECT_EQ(withoutKeys.c_oflag, tcflag_t{OPOST});
    EXPECT_EQ(withoutKeys.c_cc[VINTR], 3);
    EXPECT_EQ(withoutKeys.c_cc[VQUIT], 28);
    EXPECT_EQ(withoutKeys.c_cc[VSUSP], _POSIX_VDISABLE) << "no stop with the terminal taken";
    start.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    EXPECT_EQ(modesWithoutKeys(start, program).c_lflag, tcflag_t{0}) << "no signals at the start";
}

// The bytes a fatal signal writes leave the cursor where it is to be left,
// made again when it moves along its row (an answer being typed) as well as
// to another row, and kept when it stays.
TEST(TerminalModes, TheRestoringFollowsTheCursorAlongItsRow) {
    int made = 0;
    TerminalRestore restoring(
        "<reset>",
        [&made](int row, int column) {
            ++made;
            return "<" + std::to_string(row) + ";" + std::to_string(column) + ">";
        },
        "<cursor>");
    EXPECT_EQ(restoring.forSignal(), "") << "nothing before a place is known";
    EXPECT_EQ(restoring.bytesAt(4, 9), "<reset><4;9><cursor>");
    EXPECT_EQ(restoring.resetBytes(), "<reset>");
    made = 0;
    const struct {
        int row, column;
        const char* bytes;
    } moves[] = {
        {23, 42, "<reset><23;42><cursor>"}, {23, 43, "<reset><23;43><cursor>"},
        {23, 50, "<reset><23;50><cursor>"}, {24, 50, "<reset><24;50><cursor>"},
        {24, 50, "<reset><24;50><cursor>"}, {0, 0, "<reset><0;0><cursor>"},
    };
    for (const auto& move : moves) {
        restoring.leaveCursorAt(move.row, move.column);
        EXPECT_EQ(restoring.forSignal(), move.bytes) << move.row << ", " << move.column;
    }
    EXPECT_EQ(made, 5) << "made again only when the place changed";
}

}  // namespace
}  // namespace karvelo
