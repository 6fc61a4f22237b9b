/*
 * Drives an in-memory text screen through clearing, scrolling, line feeds and the hand-over of the
 * cursor to a command, then reads cells back to check the result. Each test builds its own screen,
 * so no state carries over between them. Rows and columns count from 1, and row 25 stands apart:
 * line feeds scroll rows 1 to 24 beneath it, while clearing or a full-screen scroll reaches it
 * too. Text placed with writeCells carries its own attribute, whereas blanks made by clearing or a
 * line feed take the screen's current one.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_text.h"

namespace karvelo {
namespace {

using testing::rowAttributes;
using testing::rowText;
using testing::rowTrimmed;

TEST(TextScreen, ClearScreenBlanksAllCellsInTheCurrentAttribute) {
    TextScreen screen;
    screen.writeCells(3, 10, "hello", 0x1F);
    screen.writeCells(25, 77, "( )", 15);
    screen.setCursor(12, 40);
    screen.setAttribute(0x4E);
    screen.clearScreen();
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            // ASSERT ends the test at the first wrong cell, so one fault doesn't print a failure
            // for every cell.
            ASSERT_EQ(screen.cell(row, column), (ScreenCell{32, 0x4E})) << row << "," << column;
        }
    }
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.attribute(), 0x4E);
}

TEST(TextScreen, FunctionKeyLineShowsTenLabelsAndSurvivesClearing) {
    TextScreen screen;
    screen.setCursor(5, 6);
    screen.setFunctionKeyLine(true);
    EXPECT_EQ(screen.cursorRow(), 5);
    EXPECT_EQ(screen.cursorColumn(), 6);
    screen.clearScreen();
    const std::string labels = rowText(screen, 25);
    // Each label fills eight columns, so label n starts at column 8 * (n - 1) + 1: label 2 at 9
    // and label 10 at 73, its digits in 73 and 74.
    EXPECT_EQ(labels,
              "1       2       3       4       5       6       7       8       9       10      ");
    EXPECT_EQ(screen.cell(25, 1).character, 49);
    EXPECT_EQ(screen.cell(25, 9).character, 50);
    EXPECT_EQ(screen.cell(25, 73).character, 49);
    EXPECT_EQ(screen.cell(25, 74).character, 48);

    // Switching the line off blanks row 25 in the attribute set just before, giving 17 for both
    // cells read.
    screen.setAttribute(0x17);
    screen.setFunctionKeyLine(false);
    EXPECT_EQ(rowTrimmed(screen, 25), "");
    EXPECT_EQ(rowAttributes(screen, 25, 1, 2), "1717");
}

TEST(TextScreen, NewLineScrollsOnlyRowsOneToTwentyFour) {
    TextScreen screen;
    screen.writeCells(1, 1, "first", 7);
    screen.writeCells(2, 1, "second", 7);
    screen.writeCells(25, 77, "( )", 15);

    screen.setCursor(10, 33);
    screen.newLine();
    EXPECT_EQ(screen.cursorRow(), 11);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(rowTrimmed(screen, 1), "first");

    screen.setAttribute(15);
    // Row 24 is the last row a line feed can reach, so the cursor stays there and the text moves
    // up, pushing "first" out.
    screen.setCursor(24, 5);
    screen.newLine();
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(rowTrimmed(screen, 1), "second");
    EXPECT_EQ(rowAttributes(screen, 24, 1, 1), "0F");  // the blank row takes the colour in force

    // From row 25 the cursor goes back to row 24 and the region scrolls once more, which drops
    // "second" but leaves row 25 alone.
    screen.setCursor(25, 80);
    screen.newLine();
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(rowTrimmed(screen, 1), "");
    // substr counts from 0, so 76 is column 77.
    EXPECT_EQ(rowText(screen, 25).substr(76), "( ) ");
}

TEST(TextScreen, NewLineInLineFullStateLeavesNoEmptyRow) {
    TextScreen screen;
    // A line feed in this state must advance one row, from 3 to 4; a pending wrap counted as well
    // would give 5.
    screen.setCursor(3, kLineFullColumn);
    screen.newLine();
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(TextScreen, ReclaimAfterCommandLeftCursorAboveRowTwentyFiveOnlyMovesTheCursor) {
    TextScreen screen;
    screen.writeCells(1, 1, "top", 7);
    screen.releaseScreen();
    EXPECT_EQ(screen.displayCursor().shape, CursorShape::Normal);
    // Writing to the display cursor stands in for a command that moved it while the screen was
    // released.
    screen.displayCursor().row = 24;
    screen.displayCursor().column = 17;
    screen.reclaimScreen();
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 17);
    EXPECT_EQ(screen.displayCursor().shape, CursorShape::Hidden);
    EXPECT_EQ(rowTrimmed(screen, 1), "top");
}

TEST(TextScreen, ReclaimAfterCommandLeftCursorOnRowTwentyFiveScrollsOnce) {
    TextScreen screen;
    for (int row = 1; row <= kScreenRows; ++row) {
        screen.writeCells(row, 1, "row " + std::to_string(row), 0x1E);
    }
    screen.releaseScreen();
    screen.displayCursor().row = 25;
    screen.displayCursor().column = 40;
    screen.reclaimScreen();
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(rowTrimmed(screen, 1), "row 2");
    EXPECT_EQ(rowTrimmed(screen, 23), "row 24");
    EXPECT_EQ(rowTrimmed(screen, 24), "");
    // The new row is blank in 07, not in the 1E its neighbours were written with.
    EXPECT_EQ(rowAttributes(screen, 24, 1, 1), "07");
    EXPECT_EQ(rowTrimmed(screen, 25), "row 25");
}

// The whole screen scrolls as a ring of rows: after any number of scrolls
// every row reads back in order, the new bottom row is blank in the given
// attribute, and a writer's row pointer is the row that cell() reads.
TEST(TextScreen, WholeScreenScrollsKeepRowsInOrder) {
    TextScreen screen;
    for (int row = 1; row <= kScreenRows; ++row)
        screen.writeCells(row, 1, "r" + std::to_string(row), 7);
    // Sixty scrolls take a 25-row ring round twice and ten rows further, so wrapped positions are
    // covered.
    for (int scroll = 1; scroll <= 60; ++scroll) {
        screen.scrollUp(1, kScreenRows, static_cast<std::uint8_t>(scroll));
        EXPECT_EQ(rowTrimmed(screen, kScreenRows), "");
        EXPECT_EQ(screen.cell(kScreenRows, 80).attribute, scroll);
        // Refilling the bottom row keeps row n holding n + scroll: after the last pass row 1 is
        // r61 and row 25 is r85.
        screen.writeCells(kScreenRows, 1, "r" + std::to_string(kScreenRows + scroll), 7);
        for (int row = 1; row <= kScreenRows; ++row) {
            ASSERT_EQ(rowTrimmed(screen, row), "r" + std::to_string(row + scroll))
                << "after " << scroll;
            // Comparing addresses, not contents, proves that both calls map the row to the same
            // storage.
            ASSERT_EQ(screen.rowCells(row), &screen.cell(row, 1));
        }
    }
    // A region scroll after ring scrolls moves only rows 1-24.
    screen.scrollTextRegion();
    EXPECT_EQ(rowTrimmed(screen, 1), "r62");
    EXPECT_EQ(rowTrimmed(screen, 23), "r84");
    EXPECT_EQ(rowTrimmed(screen, 24), "");
    EXPECT_EQ(rowTrimmed(screen, 25), "r85");
}

}  // namespace
}  // namespace karvelo
