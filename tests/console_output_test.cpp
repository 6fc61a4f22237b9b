/*
 * Checks how ConsoleOutput turns text, integers, control codes and colours into cells of a
 * TextScreen, or into bytes for a sink. The screen tests wrap an output around a fresh screen,
 * make their calls and read back cells, attributes and cursor. Rows and columns count from 1, and
 * cursor column 81 stands for a full line whose wrap is still pending. With a sink, an unfinished
 * line is held back until a flush or the end of the output, so those tests must reach one of the
 * two before comparing it.
 */
#include "console/console_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run_error.h"
#include "support/raised_code.h"
#include "support/screen_text.h"

namespace karvelo {
namespace {

using testing::rowAttributes;
using testing::rowText;
using testing::rowTrimmed;

using testing::raisedCode;

// Zero and positive values get a blank where the minus would stand, and one blank follows the
// digits. So 53 takes four columns and -1 takes three, which matters to the fit rule.
TEST(ConsoleOutput, IntegerText) {
    EXPECT_EQ(integerText(53), " 53 ");
    EXPECT_EQ(integerText(-1), "-1 ");
    EXPECT_EQ(integerText(0), " 0 ");
    EXPECT_EQ(integerText(-32768), "-32768 ");
    EXPECT_EQ(integerText(255), " 255 ");
}

// A foreground of 20 is stored as 4 plus 128, giving 132, and a background of 9 keeps its low
// three bits, so 7 on 9 gives 7 + 1 * 16 = 23. Either colour may be omitted, but not both. A
// refused call leaves the attribute at 7.
TEST(ConsoleOutput, SetColorAttributesAndRefusals) {
    struct Case {
        std::optional<int> foreground, background;
        // Zero stands for a call that raises nothing.
        int error;
        int attribute;  // after the call, from 7 on 0
    };
    const Case cases[] = {
        {15, std::nullopt, 0, 15},
        {12, 0, 0, 12},
        {7, 0, 0, 7},
        {20, 0, 0, 132},
        {7, 9, 0, 23},
        {std::nullopt, 1, 0, 0x17},
        {32, std::nullopt, 5, 7},
        {std::nullopt, 16, 5, 7},
        {-1, 0, 5, 7},
        {std::nullopt, std::nullopt, 5, 7},
    };
    for (const Case& c : cases) {
        TextScreen screen;
        ConsoleOutput output(screen);
        EXPECT_EQ(raisedCode([&] { output.setColor(c.foreground, c.background); }), c.error)
            << c.foreground.value_or(-99) << "/" << c.background.value_or(-99);
        EXPECT_EQ(screen.attribute(), c.attribute)
            << c.foreground.value_or(-99) << "/" << c.background.value_or(-99);
    }
}

TEST(ConsoleOutput, SetColorWithForegroundAloneKeepsTheBackground) {
    TextScreen screen;
    ConsoleOutput output(screen);
    output.setColor(7, 4);
    output.setColor(15);
    EXPECT_EQ(screen.attribute(), 0x4F);
}

TEST(ConsoleOutput, LocateCursorBounds) {
    struct Case {
        std::optional<int> row, column;
        int error;
    };
    const Case cases[] = {{25, 1, 0}, {24, 80, 0}, {26, 1, 5},  {0, 1, 5},
                          {1, 0, 5},  {1, 81, 5},  {256, 1, 5}, {std::nullopt, 7, 0}};
    for (const Case& c : cases) {
        TextScreen screen;
        ConsoleOutput output(screen);
        // A fresh screen has its cursor at the top left, so starting elsewhere makes a reset or a
        // half-done move visible after a refused call.
        screen.setCursor(3, 3);
        EXPECT_EQ(raisedCode([&] { output.locateCursor(c.row, c.column); }), c.error)
            << c.row.value_or(-1) << "," << c.column.value_or(-1);
        if (c.error != 0) {
            EXPECT_EQ(screen.cursorRow(), 3);
            EXPECT_EQ(screen.cursorColumn(), 3);
        }
    }
}

// Text longer than the columns left starts a new line, unless the cursor is already in column 1:
// 43 characters at column 79 have two columns, so they move to row 6, while 81 characters at
// column 1 stay on row 5 and wrap one. Filling column 80 leaves the cursor at 81 on the same row,
// so an end of line from there goes down one row, not two.
TEST(ConsoleOutput, FitRuleAndLineFullState) {
    struct Case {
        const char* name;
        int startColumn;
        int length;
        bool endLine;
        int expectRow, expectColumn;  // cursor afterwards, starting on row 5
        int firstRow, firstColumn;    // where the text's first character lands
    };
    const Case cases[] = {
        {"80 at column 1 with end of line", 1, 80, true, 6, 1, 5, 1},
        {"81 at column 1 wraps its last character", 1, 81, false, 6, 2, 5, 1},
        {"3 at column 78 fits and leaves line full", 78, 3, false, 5, 81, 5, 78},
        {"43 at column 79 starts a new line", 79, 43, false, 6, 44, 6, 1},
        {"2 at column 79 fits", 79, 2, false, 5, 81, 5, 79},
        {"text longer than the room in line full state", 81, 1, false, 6, 2, 6, 1},
    };
    for (const Case& c : cases) {
        TextScreen screen;
        ConsoleOutput output(screen);
        screen.setCursor(5, c.startColumn);
        output.printText(std::string(static_cast<std::size_t>(c.length), 'x'), c.endLine);
        EXPECT_EQ(screen.cursorRow(), c.expectRow) << c.name;
        EXPECT_EQ(screen.cursorColumn(), c.expectColumn) << c.name;
        EXPECT_EQ(screen.cell(c.firstRow, c.firstColumn).character, 'x') << c.name;
    }
}

TEST(ConsoleOutput, NextPrintableAfterLineFullStartsANewLine) {
    TextScreen screen;
    ConsoleOutput output(screen);
    screen.setCursor(5, 78);
    output.printText("abc", false);
    output.putChar('d');
    EXPECT_EQ(rowText(screen, 5).substr(77), "abc");
    EXPECT_EQ(rowTrimmed(screen, 6), "d");
}

TEST(ConsoleOutput, EmptyTextPrintsNothingAndWithEndOfLineOnlyStartsALine) {
    TextScreen screen;
    ConsoleOutput output(screen);
    screen.setCursor(5, 10);
    output.printText("", false);
    EXPECT_EQ(screen.cursorColumn(), 10);
    output.printText("", true);
    EXPECT_EQ(screen.cursorRow(), 6);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ConsoleOutput, IntegerKeepsItsBlanksOnOneLine) {
    TextScreen screen;
    ConsoleOutput output(screen);
    screen.setCursor(5, 78);
    output.printInteger(53);  // four characters do not fit in three columns
    // Trimming drops the trailing blank, so it is the cursor in column 5 that proves all four
    // characters were written.
    EXPECT_EQ(rowTrimmed(screen, 6), " 53");
    EXPECT_EQ(screen.cursorColumn(), 5);
}

// Tab stops lie eight columns apart, and from column 80 a tab ends in the line full state at 81.
// Left and right wrap to the neighbouring row within rows 1 to 24; a move that would cross the
// edge of that area leaves the cursor in place, and so do the wraps and the up move tried on row
// 25.
TEST(ConsoleOutput, ControlCodes) {
    struct Case {
        const char* name;
        int row, column;
        std::uint8_t code;
        int expectRow, expectColumn;
    };
    const Case cases[] = {
        {"bell does not move", 5, 5, 7, 5, 5},
        {"tab at column 9 to 17", 5, 9, 9, 5, 17},
        {"tab at column 80 to line full", 5, 80, 9, 5, 81},
        {"tab at column 1 to 9", 5, 1, 9, 5, 9},
        {"line feed", 5, 5, 10, 6, 1},
        {"carriage return", 5, 5, 13, 6, 1},
        {"home", 5, 5, 11, 1, 1},
        {"right", 5, 5, 28, 5, 6},
        {"right from column 80", 5, 80, 28, 6, 1},
        {"right from column 80 on row 24 stays", 24, 80, 28, 24, 80},
        {"right from column 80 on row 25 stays", 25, 80, 28, 25, 80},
        {"left", 5, 5, 29, 5, 4},
        {"left from column 1", 5, 1, 29, 4, 80},
        {"left from column 1 on row 1 stays", 1, 1, 29, 1, 1},
        {"left from column 1 on row 25 stays", 25, 1, 29, 25, 1},
        {"up", 5, 5, 30, 4, 5},
        {"up on row 1 stays", 1, 5, 30, 1, 5},
        {"up on row 25 stays", 25, 5, 30, 25, 5},
        {"down", 5, 5, 31, 6, 5},
        {"down on row 24 stays", 24, 5, 31, 24, 5},
        {"shown control code 1", 5, 5, 1, 5, 6},
        {"shown control code 27", 5, 5, 27, 5, 6},
    };
    for (const Case& c : cases) {
        TextScreen screen;
        ConsoleOutput output(screen);
        screen.setCursor(c.row, c.column);
        output.putChar(c.code);
        EXPECT_EQ(screen.cursorRow(), c.expectRow) << c.name;
        EXPECT_EQ(screen.cursorColumn(), c.expectColumn) << c.name;
    }
}

TEST(ConsoleOutput, ShownControlCodesAreStoredAndBellRings) {
    TextScreen screen;
    ConsoleOutput output(screen);
    output.printText(std::string("\x01\x1b\x07", 3), false);
    EXPECT_EQ(screen.cell(1, 1).character, 1);
    EXPECT_EQ(screen.cell(1, 2).character, 27);
    EXPECT_EQ(screen.bellCount(), 1u);
    EXPECT_EQ(screen.cursorColumn(), 3);
}

// Row 25 lies outside the area a form feed clears. The blanks take the current attribute, 14 + 1 *
// 16 = 0x1E, checked here in the last cell of row 24.
TEST(ConsoleOutput, FormFeedBlanksRowsOneToTwentyFourOnly) {
    TextScreen screen;
    ConsoleOutput output(screen);
    screen.writeCells(1, 1, "top", 7);
    screen.writeCells(25, 1, "bottom", 7);
    output.setColor(14, 1);
    screen.setCursor(9, 9);
    output.putChar(12);
    EXPECT_EQ(rowTrimmed(screen, 1), "");
    EXPECT_EQ(rowAttributes(screen, 24, 80, 80), "1E");
    EXPECT_EQ(rowTrimmed(screen, 25), "bottom");
    EXPECT_EQ(screen.cursorRow(), 1);
}

TEST(ConsoleOutput, PrintedTextTakesTheCurrentAttribute) {
    TextScreen screen;
    ConsoleOutput output(screen);
    output.setColor(15, 1);
    output.printText("ab", false);
    EXPECT_EQ(rowAttributes(screen, 1, 1, 3), "1F1F07");
}

TEST(ConsoleOutput, RedirectedOutputWritesBytesAndLeavesTheScreenAlone) {
    TextScreen screen;
    std::string bytes;
    ConsoleOutput output(screen, [&](std::string_view b) { bytes += b; });
    screen.setCursor(4, 4);
    output.printText("one", true);
    output.putChar(13);
    output.putChar(10);
    output.printText(std::string(78, 'y'), false);
    output.printText("zzz", false);  // 78 columns used: does not fit, so a line end first
    output.printInteger(-7);
    // The last line has no line end, so without this flush "zzz-7 " would still be pending.
    output.flush();
    EXPECT_EQ(bytes, "one\r\n\r\n\r\n" + std::string(78, 'y') + "\r\nzzz-7 ");
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(rowTrimmed(screen, 1), "");
}

// The tab goes out as a single byte but counts as the two columns from 71 to 73. Counted as one,
// it would leave column 80 free for the c and no line end would appear.
TEST(ConsoleOutput, RedirectedFitRuleCountsTabsToTheNextStop) {
    TextScreen screen;
    std::string bytes;
    ConsoleOutput output(screen, [&](std::string_view b) { bytes += b; });
    output.printText(std::string(70, 'a') + "\t", false);  // now at column 73
    output.printText(std::string(8, 'b'), false);          // 8 fit in 8 columns
    output.printText("c", false);                          // line full: new line
    output.flush();
    EXPECT_EQ(bytes, std::string(70, 'a') + "\t" + std::string(8, 'b') + "\r\nc");
}

// Redirected output reaches the sink one write per line, or whatever is
// pending at a flush or when the output goes; nothing is lost or reordered.
TEST(ConsoleOutput, RedirectedOutputGoesOutALineAtATime) {
    TextScreen screen;
    // Must outlive the output, which still writes to it when the block ends.
    std::vector<std::string> writes;
    {
        ConsoleOutput output(screen, [&](std::string_view b) { writes.emplace_back(b); });
        output.printText("KARVELO v1.0", true);
        output.printText("File to load? ", false);
        EXPECT_EQ(writes, (std::vector<std::string>{"KARVELO v1.0\r\n"}));
        output.flush();
        // With nothing pending, a second flush must not add an empty write.
        output.flush();
        output.putChar(7);
        output.printUnfitted("name");
        output.newLine();
        output.printText("Error, aborting.", false);
        output.printInteger(61);
        // The error text and number have no line end yet, so they are absent here and arrive as
        // one joined write after the block.
        EXPECT_EQ(writes,
                  (std::vector<std::string>{"KARVELO v1.0\r\n", "File to load? ", "\aname\r\n"}));
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"KARVELO v1.0\r\n", "File to load? ", "\aname\r\n",
                                                "Error, aborting. 61 "}));
}

}  // namespace
}  // namespace karvelo
