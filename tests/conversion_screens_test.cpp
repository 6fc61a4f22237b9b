/*
 * Checks the fixed texts of a conversion: the start-up and closing screens, the error line, and
 * the commands built for the interpreter. The screens and the error line are printed through
 * ConsoleOutput onto a TextScreen and read back by row, attribute and cursor, so the expected
 * positions depend on its fit rule. The command texts are plain string results and need no screen.
 */
#include <gtest/gtest.h>

#include "convert/conversion.h"
#include "convert/error_trap.h"
#include "support/screen_text.h"

namespace karvelo {
namespace {

using testing::rowAttributes;
using testing::rowText;
using testing::rowTrimmed;

// The mark in the bottom corner has its own colours, 0F, 0C and 0F in columns 77 to 79. The cursor
// must then return to row 21 for the banner, and the attribute to 7, or later text would take on
// the mark's colour.
TEST(ConversionScreens, StartUpScreen) {
    TextScreen screen;
    ConsoleOutput output(screen);
    showStartUpScreen(output);
    for (int row = 1; row <= 20; ++row) EXPECT_EQ(rowTrimmed(screen, row), "") << row;
    EXPECT_EQ(rowTrimmed(screen, 21), "KARVELO v1.0");
    EXPECT_EQ(rowTrimmed(screen, 22),
              "You must have ANSI.SYS installed for this to run properly with .ANS files.");
    EXPECT_EQ(rowTrimmed(screen, 23), "");
    EXPECT_EQ(rowTrimmed(screen, 24), "");
    EXPECT_EQ(rowText(screen, 25).substr(0, 76), std::string(76, ' '));
    EXPECT_EQ(screen.cell(25, 77).character, '(');
    EXPECT_EQ(screen.cell(25, 78).character, 159);
    EXPECT_EQ(screen.cell(25, 79).character, ')');
    EXPECT_EQ(screen.cell(25, 80).character, ' ');
    EXPECT_EQ(rowAttributes(screen, 25, 76, 80), "070F0C0F07");
    EXPECT_EQ(rowAttributes(screen, 21, 1, 1), "07");
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.attribute(), 7);
}

TEST(ConversionScreens, RedirectedStartUpScreenBytes) {
    TextScreen screen;
    std::string bytes;
    ConsoleOutput output(screen, [&](std::string_view b) { bytes += b; });
    // No flush is needed before the comparison, since the last thing printed is a line end and
    // that hands over the pending bytes.
    showStartUpScreen(output);
    // Placing the cursor means nothing to a byte stream: the banner fits behind
    // the corner mark on the same line.
    EXPECT_EQ(bytes,
              "( )\x9f"
              "KARVELO v1.0\r\n"
              "You must have ANSI.SYS installed for this to run properly with .ANS files.\r\n"
              "\r\n");
}

// The colour and the leftover text are set first so that a screen that failed to clear, or cleared
// in the old colour 1E, would show up.
TEST(ConversionScreens, ClosingScreen) {
    TextScreen screen;
    ConsoleOutput output(screen);
    output.setColor(14, 1);
    screen.writeCells(10, 1, "picture", 0x1E);
    showClosingScreen(output);
    EXPECT_EQ(rowTrimmed(screen, 1), "Conversion successful.");
    EXPECT_EQ(rowTrimmed(screen, 2), "");
    // Rows 3 to 5 must hold some text, but its wording is left open.
    for (int row = 3; row <= 5; ++row) EXPECT_NE(rowTrimmed(screen, row), "") << row;
    EXPECT_EQ(rowTrimmed(screen, 6), std::string(43, '-'));
    for (int row = 7; row <= 25; ++row) EXPECT_EQ(rowTrimmed(screen, row), "") << row;
    EXPECT_EQ(rowAttributes(screen, 1, 1, 2), "0707");
    EXPECT_EQ(rowAttributes(screen, 25, 80, 80), "07");
    EXPECT_EQ(screen.cursorRow(), 8);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ErrorTrap, ErrorLineForms) {
    struct Case {
        std::uint16_t code;
        const char* line;
    };
    const Case cases[] = {
        {53, "Error, aborting. [ 53 ]"},
        {5, "Error, aborting. [ 5 ]"},
        {255, "Error, aborting. [ 255 ]"},
    };
    for (const Case& c : cases) {
        TextScreen screen;
        ConsoleOutput output(screen);
        screen.setCursor(5, 1);
        printErrorLine(output, c.code);
        EXPECT_EQ(rowTrimmed(screen, 5), c.line);
        EXPECT_EQ(screen.cursorRow(), 6);
        EXPECT_EQ(screen.cursorColumn(), 1);
    }
}

TEST(ErrorTrap, ErrorLineFollowsTheFitRule) {
    struct Case {
        int column;
        int startRow, startColumn;
    };
    // Row 5; fewer than 18 columns left moves the line to the next row.
    const Case cases[] = {{1, 5, 1}, {63, 5, 63}, {64, 6, 1}, {70, 6, 1}, {81, 6, 1}};
    for (const Case& c : cases) {
        TextScreen screen;
        ConsoleOutput output(screen);
        screen.setCursor(5, c.column);
        printErrorLine(output, 61);
        EXPECT_EQ(
            rowText(screen, c.startRow).substr(static_cast<std::size_t>(c.startColumn - 1), 18),
            "Error, aborting. [")
            << "from column " << c.column;
    }
}

// The opening text and the number are fitted separately. After column 77 three columns remain, one
// too few for " 53 ", so the number moves down whole and the bracket follows it.
TEST(ErrorTrap, NumberMovesToTheNextRowWhenItDoesNotFit) {
    TextScreen screen;
    ConsoleOutput output(screen);
    screen.setCursor(5, 60);  // "Error, aborting. [" ends in column 77
    printErrorLine(output, 53);
    EXPECT_EQ(rowText(screen, 5).substr(59), "Error, aborting. [   ");
    EXPECT_EQ(rowTrimmed(screen, 6), " 53 ]");
}

TEST(Conversion, CommandTexts) {
    EXPECT_EQ(displayCommand("pic.ans"), "TYPE \"pic.ans\"");
    EXPECT_EQ(copyCommand("board.brd"), "COPY out.brd \"board.brd\" >NUL");
    // Four for COPY, seven for out.brd, three for the quoted name, four for >NUL and three blanks
    // make 21.
    EXPECT_EQ(copyCommand("x").size(), 21u);
    // A quote inside a name is doubled, so it does not end the quoted argument.
    EXPECT_EQ(displayCommand("a\"b"), "TYPE \"a\"\"b\"");
    // The command-line form's texts name the files the interpreter is
    // handed, the first as descriptor 3.
    EXPECT_EQ(handedFileName(0), "/dev/fd/3");
    // The target comes first in the call but last in the command. The source is inserted as given,
    // so the caller has to quote it.
    EXPECT_EQ(copyCommand(handedFileName(1), quoteArgument(handedFileName(0))),
              "COPY \"/dev/fd/3\" \"/dev/fd/4\" >NUL");
}

}  // namespace
}  // namespace karvelo
