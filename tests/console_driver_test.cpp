/*
 * Feeds byte streams to ConsoleDriver, which draws on a TextScreen, and compares the characters,
 * attributes, cursor, bell count and colour in force with worked expectations. One table of cases
 * serves two tests: the first holds each case against its listed outcome, the second uses the same
 * inputs to show that the way writes are cut does not matter. The tests after them build their own
 * streams for what a single write on a fresh screen cannot show: state kept between writes, a
 * cursor or rows moved by someone else, a change of thread, rows handed over as they scroll off,
 * and line feeds that return the carriage. Cursor and screen checks come before the driver's
 * attribute is asked for, because that reading goes through the screen.
 */
#include "console/console_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/screen_text.h"

namespace karvelo {
namespace {

using namespace std::string_literals;
using testing::driverAttribute;
using testing::dump;
using testing::rowAttributes;
using testing::rowTrimmed;

// Where a row's expectation came from.
constexpr const char* kDos = "MS-DOS ANSI.SYS with the DOS kernel's cooked write";
// Marks the cases whose expected result is a choice of this program, such as cursor down stopping
// on row 25. The label reaches the failure trace and nothing else; a case is run and checked the
// same way whatever its origin.
constexpr const char* kDeparture = "our deliberate departure from MS-DOS";

// The body carries its own final byte: csi("2;1H") gives ESC [ 2 ; 1 H. Without a final, as in
// csi("1;"), the parser is left inside the sequence and the next bytes written belong to it, which
// the malformed cases rely on.
std::string csi(const std::string& body) {
    return "\x1b[" + body;
}

// A count of 0 gives an empty string.
std::string repeat(std::size_t count, char c) {
    return std::string(count, c);
}

// Repeats a whole string, not one character. With a two-digit attribute each repetition stands for
// one cell, so hexRun(80, "07") is the 160 digits of a full row; one parameter case also uses it
// to write "1;" 256 times.
std::string hexRun(std::size_t count, const char* hex) {
    std::string run;
    for (std::size_t i = 0; i < count; ++i) run += hex;
    return run;
}

// Two upper-case digits, high half first: 0x1E becomes "1E". The digits must have the form that
// rowAttributes returns, since the two are compared as text. Bits above the low eight are dropped.
std::string hexByte(int value) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// An expected stretch of attributes in one row. Columns count from 1 and both ends are included,
// with two digits of hex for each column: {1, 1, 3, "170707"} means 17h in column 1 and 07h in
// columns 2 and 3.
struct Attributes {
    int row, from, to;
    std::string hex;
};

// The exact code and attribute of one cell. Needed where the row text cannot tell codes apart: a
// drawn NUL reads as a blank there and a drawn Ctrl-Z as '?', so only the cell shows 00h or 1Ah.
struct Cell {
    int row, column, code, attribute;
};

// One reference case: the input written to a fresh driver on a blank screen
// (spaces in 07h, cursor at row 1 column 1) and what the screen holds then.
// `rows` gives every row that is not blank, trimmed; all other rows must be
// blank.
struct DriverCase {
    // The fields are filled by designated initializers, which must follow the order of
    // declaration; a field moved here means reordering the cases that name it.
    const char* name;
    const char* origin;
    // A std::string rather than a C string, because an input may hold a NUL; such a literal needs
    // the s suffix, as in "A\0B"s, or it would end at the NUL.
    std::string input;
    // Row numbers count from 1. Leading blanks are part of the text, trailing ones are not: "  C"
    // means that C stands in column 3.
    std::vector<std::pair<int, std::string>> rows;
    // The cursor is compared in every case, so leaving these two out does not skip the check: it
    // states that the cursor ends at home.
    int cursorRow = 1;
    int cursorColumn = 1;
    // Left empty, no stretch of attributes is compared, so a wrong colour in such a case goes
    // unnoticed unless one of the fields below asks for it.
    std::vector<Attributes> attributes{};
    std::vector<Cell> cells{};
    // Minus one stands for "not given" because 0 is a real expectation: SGR 0;8 ends with
    // attribute 00h.
    int attribute = -1;        // the driver's attribute afterwards, when given
    int screenAttribute = -1;  // every cell's attribute, when given
    bool direct = false;       // written with writeDirect instead of writeCooked
    // Compared in every case, so the default states that the input rings no bell.
    unsigned bells = 0;
};

// Each line ends in CR LF, so the cursor finishes one row below the last text. From row 1,
// lines(1, 24) brings it to row 25 without a scroll; lines(1, 30) has six line feeds more, which
// scroll L1 to L6 off and leave L7 to L30 on rows 1 to 24.
std::string lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "L" + std::to_string(i) + "\r\n";
    return text;
}

// Parameters are kept as bytes, so the expected values follow from the remainder by 256: SGR 300
// acts as 44, row 281 as 25, and 999999 columns as 63, which takes the cursor from column 1 to 64.
// The TAB cases follow the kernel's count of bytes from 20h up, not the screen column: after
// ESC[31m and A the count is 5 ("[31mA"), so the TAB gives 3 spaces to reach 8.
const std::vector<DriverCase>& driverCases() {
    static const std::vector<DriverCase> cases = {
        // Wrapping.
        {.name = "80 characters then CR LF leave an empty row",
         .origin = kDos,
         .input = repeat(80, 'X') + "\r\nY",
         .rows = {{1, repeat(80, 'X')}, {3, "Y"}},
         .cursorRow = 3,
         .cursorColumn = 2},
        {.name = "wrap off: the 81st character overwrites column 80",
         .origin = kDos,
         .input = csi("=7l") + repeat(81, 'X'),
         .rows = {{1, repeat(80, 'X')}},
         .cursorRow = 1,
         .cursorColumn = 80},
        {.name = "wrap off: only the last of the overflowing bytes stays",
         .origin = kDos,
         .input = csi("?7l") + repeat(79, 'X') + "YZ",
         .rows = {{1, repeat(79, 'X') + "Z"}},
         .cursorRow = 1,
         .cursorColumn = 80},
        {.name = "wrap switched back on",
         .origin = kDos,
         .input = csi("=7l") + csi("=7h") + repeat(81, 'X'),
         .rows = {{1, repeat(80, 'X')}, {2, "X"}},
         .cursorRow = 2,
         .cursorColumn = 2},
        {.name = "a wrap off row 25 scrolls the whole screen",
         .origin = kDos,
         .input = csi("2;1H") + "TOP" + csi("25;80H") + "X",
         .rows = {{1, "TOP"}, {24, repeat(79, ' ') + "X"}},
         .cursorRow = 25,
         .cursorColumn = 1,
         .attributes = {{25, 1, 80, hexRun(80, "07")}}},
        {.name = "a full row 25 then CR LF scrolls twice",
         .origin = kDos,
         .input = csi("25;1H") + repeat(80, 'X') + "\r\n",
         .rows = {{23, repeat(80, 'X')}},
         .cursorRow = 25,
         .cursorColumn = 1},
        // Control codes.
        {.name = "LF keeps the column",
         .origin = kDos,
         .input = "AB\nC",
         .rows = {{1, "AB"}, {2, "  C"}},
         .cursorRow = 2,
         .cursorColumn = 4},
        {.name = "LF-only lines step diagonally",
         .origin = kDos,
         .input = "A\nB\nC",
         .rows = {{1, "A"}, {2, " B"}, {3, "  C"}},
         .cursorRow = 3,
         .cursorColumn = 4},
        {.name = "BS at column 1 does nothing",
         .origin = kDos,
         .input = "\bA",
         .rows = {{1, "A"}},
         .cursorRow = 1,
         .cursorColumn = 2},
        {.name = "BS is not destructive",
         .origin = kDos,
         .input = "ABC\b\bX",
         .rows = {{1, "AXC"}},
         .cursorRow = 1,
         .cursorColumn = 3},
        {.name = "BS does not go back to the previous row",
         .origin = kDos,
         .input = repeat(80, 'X') + "\bY",
         .rows = {{1, repeat(80, 'X')}, {2, "Y"}},
         .cursorRow = 2,
         .cursorColumn = 2},
        {.name = "NUL is drawn as code 0",
         .origin = kDos,
         .input = "A\0B"s,
         .rows = {{1, "A B"}},
         .cursorRow = 1,
         .cursorColumn = 4,
         .cells = {{1, 2, 0x00, 0x07}}},
        {.name = "BEL rings and draws nothing",
         .origin = kDos,
         .input = "A\aB",
         .rows = {{1, "AB"}},
         .cursorRow = 1,
         .cursorColumn = 3,
         .bells = 1},
        {.name = "Ctrl-Z ends the cooked write",
         .origin = kDos,
         .input = "A\x1a"
                  "B",
         .rows = {{1, "A"}},
         .cursorRow = 1,
         .cursorColumn = 2},
        {.name = "Ctrl-Z written directly is a glyph",
         .origin = kDos,
         .input = "A\x1a"
                  "B",
         .rows = {{1, "A?B"}},
         .cursorRow = 1,
         .cursorColumn = 4,
         .cells = {{1, 2, 0x1A, 0x07}},
         .direct = true},
        // The kernel's TAB expansion with its carriage-position counter.
        {.name = "TAB after a colour change counts the sequence's bytes",
         .origin = kDos,
         .input = csi("31m") + "A\tB",
         .rows = {{1, "A   B"}},
         .cursorRow = 1,
         .cursorColumn = 6,
         .attributes = {{1, 1, 5, "0404040404"}}},
        {.name = "TAB after cursor forward ignores the screen column",
         .origin = kDos,
         .input = csi("5C") + "\tX",
         .rows = {{1, repeat(10, ' ') + "X"}},
         .cursorRow = 1,
         .cursorColumn = 12},
        {.name = "CR zeroes the counter, BS steps it back",
         .origin = kDos,
         .input = "ABCDEFGHIJ\r\tX\rAB\b\tY",
         .rows = {{1, "A       YJ"}},
         .cursorRow = 1,
         .cursorColumn = 10},
        {.name = "blanks and high bytes count, DEL does not",
         .origin = kDos,
         .input = "A \xdb\x7f\tC",
         .rows = {{1, "A ??     C"}},
         .cursorRow = 1,
         .cursorColumn = 11},
        {.name = "TAB written directly is a glyph",
         .origin = kDos,
         .input = "A\tB",
         .rows = {{1, "A?B"}},
         .cursorRow = 1,
         .cursorColumn = 4,
         .cells = {{1, 2, 0x09, 0x07}},
         .direct = true},
        // Scrolling.
        {.name = "LF on row 25 scrolls and fills with ATTR",
         .origin = kDos,
         .input = csi("2;1H") + "TOP" + csi("25;1H") + csi("41m") + "\n",
         .rows = {{1, "TOP"}},
         .cursorRow = 25,
         .cursorColumn = 1,
         .attributes = {{25, 1, 80, hexRun(80, "47")}, {24, 1, 80, hexRun(80, "07")}}},
        {.name = "a long stream shows its last 25 rows",
         .origin = kDos,
         .input = lines(1, 30),
         .rows = {{1, "L7"},   {2, "L8"},   {3, "L9"},   {4, "L10"},  {5, "L11"},  {6, "L12"},
                  {7, "L13"},  {8, "L14"},  {9, "L15"},  {10, "L16"}, {11, "L17"}, {12, "L18"},
                  {13, "L19"}, {14, "L20"}, {15, "L21"}, {16, "L22"}, {17, "L23"}, {18, "L24"},
                  {19, "L25"}, {20, "L26"}, {21, "L27"}, {22, "L28"}, {23, "L29"}, {24, "L30"}},
         .cursorRow = 25,
         .cursorColumn = 1},
        // Erasing.
        {.name = "ESC[2J clears to ATTR and homes",
         .origin = kDos,
         .input = "TEXT" + csi("44m") + csi("2J"),
         .rows = {},
         .screenAttribute = 0x17},
        {.name = "ESC[0J clears the whole screen too",
         .origin = kDos,
         .input = "TEXT" + csi("13;41H") + "MORE" + csi("13;41H") + csi("0J"),
         .rows = {},
         .screenAttribute = 0x07},
        {.name = "ESC[1J clears the whole screen too",
         .origin = kDos,
         .input = "TEXT" + csi("13;41H") + "MORE" + csi("13;41H") + csi("1J"),
         .rows = {}},
        {.name = "ESC[1K clears from the cursor to the end of the line",
         .origin = kDos,
         .input = csi("6;1H") + "0123456789ABCDEFGHIJ" + csi("1;37;44m") + csi("6;11H") + csi("1K"),
         .rows = {{6, "0123456789"}},
         .cursorRow = 6,
         .cursorColumn = 11,
         .attributes = {{6, 1, 10, hexRun(10, "07")}, {6, 11, 80, hexRun(70, "1F")}},
         .attribute = 0x1F},
        {.name = "ESC[K at the last column clears one cell",
         .origin = kDos,
         .input = repeat(79, 'X') + "Y" + csi("A") + csi("80C") + csi("K"),
         .rows = {{1, repeat(79, 'X')}},
         .cursorRow = 1,
         .cursorColumn = 80},
        // Select graphic rendition: the worked values.
        {.name = "SGR 1;33;44",
         .origin = kDos,
         .input = csi("1;33;44m"),
         .rows = {},
         .attribute = 0x1E},
        {.name = "SGR 7 after 1;33;44 keeps bold",
         .origin = kDos,
         .input = csi("1;33;44m") + csi("7m"),
         .rows = {},
         .attribute = 0x78},
        {.name = "SGR 0;8", .origin = kDos, .input = csi("0;8m"), .rows = {}, .attribute = 0x00},
        {.name = "SGR 1;8", .origin = kDos, .input = csi("1;8m"), .rows = {}, .attribute = 0x08},
        {.name = "SGR 4 is blue",
         .origin = kDos,
         .input = csi("4m"),
         .rows = {},
         .attribute = 0x01},
        {.name = "SGR 5;40", .origin = kDos, .input = csi("5;40m"), .rows = {}, .attribute = 0x87},
        {.name = "SGR empty resets",
         .origin = kDos,
         .input = csi("1;31m") + csi("m"),
         .rows = {},
         .attribute = 0x07},
        {.name = "SGR trailing empty parameter is 0",
         .origin = kDos,
         .input = csi("1;m"),
         .rows = {},
         .attribute = 0x07},
        {.name = "SGR 31;1", .origin = kDos, .input = csi("31;1m"), .rows = {}, .attribute = 0x0C},
        {.name = "SGR 1;31", .origin = kDos, .input = csi("1;31m"), .rows = {}, .attribute = 0x0C},
        {.name = "SGR 90 ignored",
         .origin = kDos,
         .input = csi("1;90m"),
         .rows = {},
         .attribute = 0x0F},
        {.name = "SGR 31;7", .origin = kDos, .input = csi("31;7m"), .rows = {}, .attribute = 0x70},
        {.name = "SGR 7;31", .origin = kDos, .input = csi("7;31m"), .rows = {}, .attribute = 0x74},
        {.name = "SGR 38;5;31 is three codes",
         .origin = kDos,
         .input = csi("38;5;31m"),
         .rows = {},
         .attribute = 0x84},
        {.name = "bold is sticky across colours",
         .origin = kDos,
         .input = csi("1;32m") + csi("34m"),
         .rows = {},
         .attribute = 0x09},
        {.name = "SGR 22, 25, 27 do nothing",
         .origin = kDos,
         .input = csi("1;5m") + csi("22;25;27m"),
         .rows = {},
         .attribute = 0x8F},
        {.name = "SGR 300 is 44 (blue background)",
         .origin = kDos,
         .input = csi("300m"),
         .rows = {},
         .attribute = 0x17},
        {.name = "characters take ATTR",
         .origin = kDos,
         .input = csi("1;33;44m") + "A",
         .rows = {{1, "A"}},
         .cursorRow = 1,
         .cursorColumn = 2,
         .cells = {{1, 1, 'A', 0x1E}, {1, 2, ' ', 0x07}}},
        // Cursor position.
        {.name = "ESC[10;20H",
         .origin = kDos,
         .input = csi("10;20H"),
         .rows = {},
         .cursorRow = 10,
         .cursorColumn = 20},
        {.name = "ESC[H homes", .origin = kDos, .input = csi("10;20H") + csi("H"), .rows = {}},
        {.name = "ESC[;5H",
         .origin = kDos,
         .input = csi(";5H"),
         .rows = {},
         .cursorRow = 1,
         .cursorColumn = 5},
        {.name = "ESC[5H",
         .origin = kDos,
         .input = csi("5H"),
         .rows = {},
         .cursorRow = 5,
         .cursorColumn = 1},
        {.name = "ESC[0;0H homes", .origin = kDos, .input = csi("3;3H") + csi("0;0H"), .rows = {}},
        {.name = "ESC[7;9f",
         .origin = kDos,
         .input = csi("7;9f"),
         .rows = {},
         .cursorRow = 7,
         .cursorColumn = 9},
        {.name = "column past 80 is 80",
         .origin = kDos,
         .input = csi("1;81H"),
         .rows = {},
         .cursorRow = 1,
         .cursorColumn = 80},
        {.name = "row past 25 ignores the sequence",
         .origin = kDos,
         .input = csi("3;3H") + csi("26;1H"),
         .rows = {},
         .cursorRow = 3,
         .cursorColumn = 3},
        {.name = "ESC[1;300H is column 44",
         .origin = kDos,
         .input = csi("1;300H"),
         .rows = {},
         .cursorRow = 1,
         .cursorColumn = 44},
        {.name = "ESC[281;1H is row 25",
         .origin = kDos,
         .input = csi("281;1H"),
         .rows = {},
         .cursorRow = 25,
         .cursorColumn = 1},
        {.name = "ESC[999999C is 63 columns",
         .origin = kDos,
         .input = csi("999999C"),
         .rows = {},
         .cursorRow = 1,
         .cursorColumn = 64},
        {.name = "ESC[256C is 1 column",
         .origin = kDos,
         .input = csi("256C"),
         .rows = {},
         .cursorRow = 1,
         .cursorColumn = 2},
        // Cursor movement.
        {.name = "ESC[100C stops at column 80",
         .origin = kDos,
         .input = csi("100C"),
         .rows = {},
         .cursorRow = 1,
         .cursorColumn = 80},
        {.name = "ESC[10D stops at column 1",
         .origin = kDos,
         .input = csi("1;6H") + csi("10D"),
         .rows = {}},
        {.name = "ESC[9A stops at row 1",
         .origin = kDos,
         .input = csi("4;1H") + csi("9A"),
         .rows = {}},
        {.name = "moves add up",
         .origin = kDos,
         .input = csi("10;10H") + csi("3A") + csi("2B") + csi("4C") + csi("5D"),
         .rows = {},
         .cursorRow = 9,
         .cursorColumn = 9},
        {.name = "ESC[B on the bottom row stays there",
         .origin = kDeparture,
         .input = csi("25;1H") + csi("B"),
         .rows = {},
         .cursorRow = 25,
         .cursorColumn = 1},
        {.name = "ESC[10B stops on row 25",
         .origin = kDeparture,
         .input = csi("20;4H") + csi("10B"),
         .rows = {},
         .cursorRow = 25,
         .cursorColumn = 4},
        {.name = "cursor forward leaves the cells it passes",
         .origin = kDos,
         .input = "ABCDEFGH\r" + csi("3C") + "x",
         .rows = {{1, "ABCxEFGH"}},
         .cursorRow = 1,
         .cursorColumn = 5},
        // Save and restore.
        {.name = "ESC[s and ESC[u",
         .origin = kDos,
         .input = csi("s") + csi("5;5H") + "X" + csi("u") + "Y",
         .rows = {{1, "Y"}, {5, "    X"}},
         .cursorRow = 1,
         .cursorColumn = 2},
        {.name = "ESC[u with nothing saved goes home",
         .origin = kDos,
         .input = csi("3;3H") + csi("u"),
         .rows = {}},
        {.name = "one save slot, the last save wins",
         .origin = kDos,
         .input = csi("2;2H") + csi("s") + csi("4;4H") + csi("s") + csi("H") + csi("u"),
         .rows = {},
         .cursorRow = 4,
         .cursorColumn = 4},
        {.name = "save keeps no attribute",
         .origin = kDos,
         .input = csi("31m") + csi("s") + csi("32m") + csi("u"),
         .rows = {},
         .attribute = 0x02},
        // Malformed sequences.
        {.name = "unknown final is drawn",
         .origin = kDos,
         .input = csi("5X"),
         .rows = {{1, "X"}},
         .cursorRow = 1,
         .cursorColumn = 2},
        {.name = "ESC x draws x",
         .origin = kDos,
         .input = "\x1bx",
         .rows = {{1, "x"}},
         .cursorRow = 1,
         .cursorColumn = 2},
        {.name = "ESC (B draws (B",
         .origin = kDos,
         .input = "\x1b(B",
         .rows = {{1, "(B"}},
         .cursorRow = 1,
         .cursorColumn = 3},
        {.name = "ESC D, ESC M, ESC 7, ESC 8 draw their letters",
         .origin = kDos,
         .input = "\x1b"
                  "D\x1b"
                  "M\x1b"
                  "7\x1b"
                  "8",
         .rows = {{1, "DM78"}},
         .cursorRow = 1,
         .cursorColumn = 5},
        {.name = "ESC inside a sequence is drawn as glyph 1Bh",
         .origin = kDos,
         .input = csi("2;1H") + "KEEP" + csi("H") + csi("1;") + csi("2J"),
         .rows = {{1, "?[2J"}, {2, "KEEP"}},
         .cursorRow = 1,
         .cursorColumn = 5,
         .cells = {{1, 1, 0x1B, 0x07}}},
        {.name = "unknown final CR acts as CR",
         .origin = kDos,
         .input = "ABC" + csi("5\r") + "x",
         .rows = {{1, "xBC"}},
         .cursorRow = 1,
         .cursorColumn = 2},
        {.name = "unknown final BEL rings",
         .origin = kDos,
         .input = csi("1\a"),
         .rows = {},
         .bells = 1},
        {.name = "24-bit colour draws t",
         .origin = kDos,
         .input = csi("1;255;0;0t") + "A",
         .rows = {{1, "tA"}},
         .cursorRow = 1,
         .cursorColumn = 3},
        // Modes.
        {.name = "ESC[?7h draws nothing", .origin = kDos, .input = csi("?7h"), .rows = {}},
        {.name = "ESC[?25l draws nothing", .origin = kDos, .input = csi("?25l"), .rows = {}},
        {.name = "other mode numbers are ignored",
         .origin = kDos,
         .input = "A" + csi("8h") + csi("12l") + csi("20h") + csi("33h"),
         .rows = {{1, "A"}},
         .cursorRow = 1,
         .cursorColumn = 2},
        {.name = "ESC[h clears to 07h and homes, keeping ATTR (no 40-column mode)",
         .origin = kDeparture,
         .input = "AB" + csi("44m") + csi("h") + "C",
         .rows = {{1, "C"}},
         .cursorRow = 1,
         .cursorColumn = 2,
         .attributes = {{1, 1, 3, "170707"}},
         .attribute = 0x17},
        {.name = "ESC[=3h clears the screen to 07h",
         .origin = kDos,
         .input = "TEXT" + csi("41m") + csi("5;5H") + csi("=3h"),
         .rows = {},
         .attribute = 0x47,
         .screenAttribute = 0x07},
        {.name = "ESC[=19l clears the screen too",
         .origin = kDeparture,
         .input = "TEXT" + csi("=19l"),
         .rows = {}},
        // Reports and key reassignment.
        {.name = "ESC[6n is consumed and not answered",
         .origin = kDeparture,
         .input = csi("6n"),
         .rows = {}},
        {.name = "key reassignment is consumed and ignored",
         .origin = kDeparture,
         .input = csi("0;59;\"dir\";13p") + csi("\"a\x1b[2J\r\nb\"p") + "A",
         .rows = {{1, "A"}},
         .cursorRow = 1,
         .cursorColumn = 2},
        // Quoted bytes are parameters, and the slot after the last one.
        {.name = "a quoted byte is an SGR code: ESC[\"!\"m is yellow",
         .origin = kDos,
         .input = csi("\"!\"m") + "Y",
         .rows = {{1, "Y"}},
         .cursorRow = 1,
         .cursorColumn = 2,
         .cells = {{1, 1, 'Y', 0x06}},
         .attribute = 0x06},
        {.name = "ESC[\"\"7l is mode 0: the screen cleared to 07h, not wrap off",
         .origin = kDos,
         .input = csi("44m") + "AB" + csi("\"\"7l") + repeat(81, 'X'),
         .rows = {{1, repeat(80, 'X')}, {2, "X"}},
         .cursorRow = 2,
         .cursorColumn = 2,
         .attributes = {{1, 1, 3, "171717"}, {2, 2, 3, "0707"}},
         .attribute = 0x17},
        {.name = "digits after a quoted string build on its last byte: ESC[\"x\"2C",
         .origin = kDos,
         .input = csi("\"x\"2C") + "X",
         .rows = {{1, repeat(79, ' ') + "X"}},
         .cursorRow = 2,
         .cursorColumn = 1},
        {.name = "opening the last slot leaves slot 0: X ESC[7 255x; h sets wrap on",
         .origin = kDos,
         .input = csi("7l") + "X" + csi("7" + repeat(255, ';') + "h") + repeat(80, 'Y'),
         .rows = {{1, "X" + repeat(79, 'Y')}, {2, "Y"}},
         .cursorRow = 2,
         .cursorColumn = 2},
        {.name = "ESC[R and ESC[q are ignored",
         .origin = kDos,
         .input = csi("1;1R") + csi("1q"),
         .rows = {}},
        // Parameter storage.
        {.name = "thousands of ';' then a final",
         .origin = kDos,
         .input = csi("1m") + csi(repeat(5000, ';') + "31m") + "A",
         .rows = {{1, "A"}},
         .cursorRow = 1,
         .cursorColumn = 2,
         .attribute = 0x04},
        {.name = "the parameter index wraps after 256 slots",
         .origin = kDos,
         .input = csi(hexRun(256, "1;") + "32m"),
         .rows = {},
         .attribute = 0x02},
        {.name = "the ';' that wraps the index zeroes the slot after it",
         .origin = kDos,
         .input = csi("1;9" + repeat(255, ';') + "3H") + "X",
         .rows = {{3, "X"}},
         .cursorRow = 3,
         .cursorColumn = 2},
    };
    // The table is built at the first call and lives to the end of the program, so the reference
    // stays valid for each test that walks it. It is const, and each case is run on a screen and
    // driver of its own, so the order of the cases has no effect.
    return cases;
}

// Everything the driver can change, as text, for comparing two runs. The
// driver's attribute is read last, through the screen (driverAttribute).
std::string snapshot(TextScreen& screen, ConsoleDriver& driver) {
    // Characters and attributes alternate, cell by cell from the top left, so two snapshots of
    // equal length differ at the first cell that was drawn differently.
    std::string text;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            // The raw code goes in, not its printable form, so that a cell holding 00h and one
            // holding a blank do not compare equal. The price is a string unfit for printing; the
            // callers show dump() instead.
            text += static_cast<char>(screen.cell(row, column).character);
            text += static_cast<char>(screen.cell(row, column).attribute);
        }
    }
    // The separators and decimal numbers keep neighbouring values apart: row 1, column 12 and row
    // 11, column 2 give different text.
    text += " cursor " + std::to_string(screen.displayCursor().row) + "," +
            std::to_string(screen.displayCursor().column);
    text += " bells " + std::to_string(screen.bellCount());
    text += " attr " + std::to_string(driverAttribute(driver, screen));
    return text;
}

// Sends the bytes by the path the case asks for, so that both table tests treat TAB and Ctrl-Z
// alike: cooked output expands the one and stops at the other, direct output draws both as glyphs.
// The view carries its length, so NULs pass through and an empty piece is allowed.
void write(ConsoleDriver& driver, const DriverCase& row, std::string_view bytes) {
    if (row.direct) {
        driver.writeDirect(bytes);
    } else {
        driver.writeCooked(bytes);
    }
}

// Each case gets a new screen and driver and a single write, then is compared from the visible to
// the hidden: row text, cursor, attributes, bells and last the driver's own attribute.
TEST(ConsoleDriver, ReferenceCases) {
    for (const DriverCase& row : driverCases()) {
        // Names the case and the source of its expectation in a failure, since the checks below
        // share the same lines for the whole table.
        SCOPED_TRACE(std::string(row.name) + " [" + row.origin + "]");
        TextScreen screen;
        ConsoleDriver driver(screen);
        write(driver, row, row.input);

        // Walks all the rows, not just the listed ones, so that a stray character anywhere on the
        // screen fails the case.
        for (int r = 1; r <= kScreenRows; ++r) {
            // Stays empty when the case does not list the row, which is what a blank row trims to.
            std::string expected;
            for (const auto& [number, text] : row.rows) {
                // There is no break, so if a case listed the same row twice, the later text would
                // count.
                if (number == r) expected = text;
            }
            EXPECT_EQ(rowTrimmed(screen, r), expected) << "row " << r << "\n" << dump(screen);
        }
        EXPECT_EQ(screen.displayCursor().row, row.cursorRow);
        EXPECT_EQ(screen.displayCursor().column, row.cursorColumn);
        // Checks just the stretches given. The scroll case gives two, row 25 in 47h and row 24 in
        // 07h, to show that the fill colour reaches the new row and not the one above.
        for (const Attributes& want : row.attributes) {
            EXPECT_EQ(rowAttributes(screen, want.row, want.from, want.to), want.hex)
                << "attributes of row " << want.row << " columns " << want.from << "-" << want.to;
        }
        for (const Cell& want : row.cells) {
            // Looks at the stored code itself, which the trimmed text above may have shown as a
            // blank or '?'.
            const ScreenCell& cell = screen.cell(want.row, want.column);
            EXPECT_EQ(cell.character, want.code) << "cell " << want.row << "," << want.column;
            EXPECT_EQ(cell.attribute, want.attribute) << "cell " << want.row << "," << want.column;
        }
        // Zero would be a valid colour for the whole screen, so just a negative value skips this.
        // The value is widened to the 80 columns of a row and compared on each row, which proves
        // that an erase reached the corners too.
        if (row.screenAttribute >= 0) {
            const std::string hex = hexByte(row.screenAttribute);
            for (int r = 1; r <= kScreenRows; ++r) {
                EXPECT_EQ(rowAttributes(screen, r), hexRun(80, hex.c_str()))
                    << "attributes of row " << r;
            }
        }
        EXPECT_EQ(screen.bellCount(), row.bells);
        // Comes after the other checks because the attribute is found through the screen; asked
        // earlier, it could disturb what they compare.
        if (row.attribute >= 0) {
            EXPECT_EQ(driverAttribute(driver, screen), row.attribute);
        }
    }
}

// The same bytes give the same screen however the writes cut them: one byte
// at a time, or split anywhere into two writes. (A cooked write stops at its
// own Ctrl-Z only, so cutting after one changes what is drawn: those rows
// are left out.)
TEST(ConsoleDriver, SplitWritesDrawTheSame) {
    // Each case is run whole once for its reference, then byte by byte, then cut in two at every
    // position. The expected side is the driver's own whole write, so this test proves
    // consistency; whether the result is right is settled by the reference cases.
    for (const DriverCase& row : driverCases()) {
        // For example, "A", Ctrl-Z, "B" written whole draws A alone, but byte by byte the Ctrl-Z
        // ends just its own write and B is drawn by the next. The direct case with the same bytes
        // stays in, since there Ctrl-Z is a glyph.
        if (!row.direct && row.input.find('\x1a') != std::string::npos) continue;
        SCOPED_TRACE(row.name);
        TextScreen wholeScreen;
        ConsoleDriver whole(wholeScreen);
        write(whole, row, row.input);
        // Taken once and reused for all cuts. The driver behind it is not written to again, so it
        // does not matter what reading the attribute leaves on its screen.
        const std::string expected = snapshot(wholeScreen, whole);

        TextScreen bytewiseScreen;
        ConsoleDriver bytewise(bytewiseScreen);
        // The hardest cut: the parser state, the parameter being built and the TAB counter must
        // all be carried from one write to the next. The view points at the loop variable, which
        // is enough because it is used only during the call.
        for (const char c : row.input) write(bytewise, row, std::string_view(&c, 1));
        // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print thousands of raw
        // bytes for each side; the dump shows the screen in readable form.
        EXPECT_TRUE(snapshot(bytewiseScreen, bytewise) == expected) << "one byte at a time:\n"
                                                                    << dump(bytewiseScreen);

        // Both ends are included, so an empty first write and an empty second write are tried as
        // well. The work grows with the square of the input: the case with 5000 semicolons is 5010
        // bytes long and is written 5011 times, so a much longer case would slow this test
        // noticeably.
        for (std::size_t cut = 0; cut <= row.input.size(); ++cut) {
            TextScreen splitScreen;
            ConsoleDriver split(splitScreen);
            write(split, row, std::string_view(row.input).substr(0, cut));
            write(split, row, std::string_view(row.input).substr(cut));
            // ASSERT ends the test at the first bad cut; otherwise one fault could report
            // thousands of cuts of the same case.
            ASSERT_TRUE(snapshot(splitScreen, split) == expected) << "cut at " << cut << ":\n"
                                                                  << dump(splitScreen);
        }
    }
}

// Carries colour, wrap mode, saved cursor, an unfinished sequence and the TAB counter over three
// writes, the middle one direct.
TEST(ConsoleDriver, StatePersistsAcrossWrites) {
    TextScreen screen;
    ConsoleDriver driver(screen);
    // Sets bright red (0Ch), turns wrap off, saves row 2 column 2 and draws AB in columns 2 and 3.
    // The write then stops right after ESC [, with the cursor in column 4.
    driver.writeCooked(csi("1;31m") + csi("=7l") + csi("2;2H") + csi("s") + "AB\x1b[");
    EXPECT_EQ(rowAttributes(screen, 2, 2, 3), "0C0C");
    // The parser is still inside the sequence; the next write ends it, the
    // way a prompt would continue a picture that stopped mid-sequence.
    driver.writeDirect("44m" + repeat(85, 'Z'));
    // The "44m" was taken as the rest of the open sequence: it adds a blue background to 0Ch,
    // giving 1Ch, and none of its characters is drawn.
    EXPECT_EQ(rowAttributes(screen, 2, 4, 80), hexRun(77, "1C"));
    // From column 4 there is room for 77 of the 85 Zs; the other 8 overwrite column 80, as wrap
    // was switched off in the first write.
    EXPECT_EQ(rowTrimmed(screen, 2), " AB" + repeat(77, 'Z')) << dump(screen);
    EXPECT_EQ(screen.displayCursor().column, 80) << "wrap stayed off";
    // The restore goes back to row 2, column 2, saved two writes earlier. The spaces of the TAB
    // then cover A and B, and the "!" replaces the Z in column 4, leaving 76 of them.
    driver.writeCooked(csi("u") + "\t!");
    // The kernel's counter saw the 20 bytes from 20h up of the first cooked
    // write and the 2 of the restore; the direct write bypassed it. 22, so
    // the TAB gives 2 spaces.
    EXPECT_EQ(rowTrimmed(screen, 2), "   !" + repeat(76, 'Z')) << dump(screen);
}

// The driver takes its position from the screen at each write and puts the new one back there. A
// position remembered inside the driver would pass the first half of this test and fail the
// second.
TEST(ConsoleDriver, DrawsAtTheDisplayCursorAndLeavesItsShape) {
    TextScreen screen;
    // Set before the driver is made, so that the first character also shows that making a driver
    // does not send the cursor home.
    screen.displayCursor() = {10, 5, CursorShape::Normal};
    ConsoleDriver driver(screen);
    driver.writeCooked("X");
    EXPECT_EQ(screen.cell(10, 5).character, 'X');
    // Someone else moves the display cursor between writes.
    screen.displayCursor().row = 20;
    screen.displayCursor().column = 80;
    // Y fills column 80 of row 20 and wraps, so Z lands in column 1 of row 21 and the cursor ends
    // in column 2.
    driver.writeCooked("YZ");
    EXPECT_EQ(screen.cell(20, 80).character, 'Y');
    EXPECT_EQ(screen.cell(21, 1).character, 'Z');
    EXPECT_EQ(screen.displayCursor().row, 21);
    EXPECT_EQ(screen.displayCursor().column, 2);
    EXPECT_EQ(screen.displayCursor().shape, CursorShape::Normal);
}

// Someone else scrolls the screen between two long writes (long enough for
// the block path): the second write's rows are the screen's rows as they
// stand then, not where they stood in the first.
TEST(ConsoleDriver, DrawsOnTheRowsAsTheyStandAfterAnotherScrolledThem) {
    // The first write scrolls the screen itself, then the test scrolls it behind the driver's
    // back, and the second write must still address rows by where they are now.
    TextScreen screen;
    ConsoleDriver driver(screen);
    std::string lines;
    // Thirty line feeds from the top row scroll six times; the 100 letters that follow wrap on row
    // 25 and scroll a seventh time.
    for (int line = 0; line < 30; ++line) lines += "line\r\n";
    driver.writeCooked(csi("2J") + lines + repeat(100, 'a'));
    // Goes straight to the screen, so the driver is not told. The text of the first write moves up
    // seven rows more.
    for (int scrolls = 0; scrolls < 7; ++scrolls) screen.scrollUp(1, kScreenRows, 0x07);
    // Aims at the top, the bottom and the middle in one write. The 100 bs fill row 1 and run 20
    // columns into row 2, covering the text that stood there.
    driver.writeCooked(csi("1;1H") + repeat(100, 'b') + csi("25;1H") + repeat(40, 'c') +
                       csi("12;1H") + repeat(80, 'd'));
    // A row found by its place before the outside scrolls would put these runs on other rows, so
    // each check names the row that was addressed.
    EXPECT_EQ(rowTrimmed(screen, 1), repeat(80, 'b')) << dump(screen);
    EXPECT_EQ(rowTrimmed(screen, 2), repeat(20, 'b')) << dump(screen);
    EXPECT_EQ(rowTrimmed(screen, 12), repeat(80, 'd')) << dump(screen);
    EXPECT_EQ(rowTrimmed(screen, 25), repeat(40, 'c')) << dump(screen);
}

// A driver made on a thread that has ended, written to on another: what the
// fast path keeps of the sequences it met belongs to the writing thread, not
// to the one that made the driver and is gone.
TEST(ConsoleDriver, WritesFromAThreadOtherThanTheOneThatMadeTheDriver) {
    // Screen and driver pointer are declared outside the thread, so that both outlive it.
    TextScreen screen;
    std::unique_ptr<ConsoleDriver> driver;
    // The thread is joined before the next statement, so the two writes follow one another and
    // never overlap; the test is about a change of thread, not about use from two at once.
    std::thread([&] {
        driver = std::make_unique<ConsoleDriver>(screen);
        // The colour sequence is met here for the first time, followed by a run long enough for
        // the fast path; the second thread then meets the same sequence again.
        driver->writeDirect(csi("1;31m") + repeat(100, 'A'));
    }).join();
    // The 40 Bs and the first 40 Cs fill row 2, covering the 20 As that had wrapped there; the
    // other 20 Cs go on to row 3.
    driver->writeDirect(csi("2;1H") + csi("1;31m") + repeat(40, 'B') + csi("0;44m") +
                        repeat(60, 'C'));
    EXPECT_EQ(rowTrimmed(screen, 2), repeat(40, 'B') + repeat(40, 'C')) << dump(screen);
    // Bright red for the Bs and, after the reset in 0;44, plain white on blue for the Cs: a
    // mistaken sequence would show here even with the letters right.
    EXPECT_EQ(rowAttributes(screen, 2), hexRun(40, "0C") + hexRun(40, "17"));
}

// Long runs of ';' before every kind of final stay inside the parameter
// slots (run under the sanitizers) and leave the driver working.
TEST(ConsoleDriver, LongSemicolonRunsBeforeAnyFinal) {
    // Covers finals that act, finals that are ignored and ones that are drawn, and last an ESC,
    // which ends the open sequence as a glyph instead of starting a new one.
    for (const char final : std::string("HfABCDsuJKmhlnRpqXt\x1b")) {
        SCOPED_TRACE(std::string("final ") + final);
        TextScreen screen;
        ConsoleDriver driver(screen);
        // With 256 slots, 20000 semicolons take the parameter index round 78 times and part of
        // another.
        driver.writeCooked(csi(repeat(20000, ';') + final));
        // Proves that the parser has left the sequence and reads fresh parameters: "ok" must stand
        // in columns 5 and 6 of row 5, with no trace of the old slots in the position.
        driver.writeCooked(csi("5;5H") + "ok");
        EXPECT_EQ(rowTrimmed(screen, 5), "    ok") << dump(screen);
    }
}

// Collects the rows handed over as they scroll off the top, as text and
// attributes.
class RowsKept final : public ScrolledRows {
public:
    // Copies text and attributes out during the call, so what is kept does not depend on the cells
    // afterwards. The text loses its trailing blanks, but the attributes keep all columns, because
    // a coloured blank at the end of a row still matters.
    void rowScrolledOff(std::span<const ScreenCell, kScreenColumns> cells) override {
        std::string text;
        std::string attributes;
        for (const ScreenCell& cell : cells) {
            text += static_cast<char>(cell.character);
            attributes += hexByte(cell.attribute);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        texts.push_back(text);
        attributeRows.push_back(attributes);
    }
    // One entry for each row handed over, oldest first. The same index in attributeRows belongs to
    // the same row, as both are appended in one call.
    std::vector<std::string> texts;
    std::vector<std::string> attributeRows;
};

// Only the scroll of the whole screen hands rows over, each as it left the
// screen, in order; clearing, erasing, a mode set and cursor moves hand over
// nothing.
TEST(ConsoleDriver, RowsScrolledOffAreHandedOver) {
    // Each input either pushes a known number of rows off the top or works near the bottom row
    // without scrolling, so both a missed row and a surplus one are caught.
    struct Case {
        const char* name;
        std::string input;
        // An empty string is a blank row that was handed over; an empty list means that none was.
        // {"", ""} therefore expects exactly two scrolls.
        std::vector<std::string> handed;
        bool direct = false;
    };
    // Those that expect nothing stop just short of a scroll: lines(1, 24) leaves the cursor on row
    // 25, where one more line feed would hand over L1. In the wrap case the 80th X fills row 25
    // and scrolls TOP off, and the 81st goes on the new row.
    const Case cases[] = {
        {"30 lines scroll 6 rows off", lines(1, 30), {"L1", "L2", "L3", "L4", "L5", "L6"}},
        {"a wrap off row 25", csi("1;1H") + "TOP" + csi("25;1H") + repeat(81, 'X'), {"TOP"}},
        {"a line feed on row 25", csi("25;1H") + "A\nB\nC", {"", ""}},
        {"direct output scrolls too", csi("25;1H") + "\r\n\r\n", {"", ""}, true},
        {"a clear hands nothing over", lines(1, 24) + csi("2J") + lines(1, 24), {}},
        {"a mode set hands nothing over", lines(1, 24) + csi("=3h") + csi("K"), {}},
        {"cursor down stops on row 25", csi("25;1H") + csi("5B") + "Z", {}},
        {"an unknown final LF acts and scrolls", csi("25;1H") + "Q" + csi("5\n"), {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen screen;
        ConsoleDriver driver(screen);
        RowsKept kept;
        // Must come before the write, since rows are handed over while it runs. The driver is
        // given the address, so kept has to live as long as writes may scroll.
        driver.setScrolledRows(&kept);
        if (c.direct) {
            driver.writeDirect(c.input);
        } else {
            driver.writeCooked(c.input);
        }
        // Compares number, order and text of the rows at once.
        EXPECT_EQ(kept.texts, c.handed);
    }
}

TEST(ConsoleDriver, HandedRowsKeepTheirAttributesAndStopWhenLetGo) {
    TextScreen screen;
    ConsoleDriver driver(screen);
    RowsKept kept;
    driver.setScrolledRows(&kept);
    // TOP is drawn in 1Eh and the colour reset before the move to row 25. The scrolls then happen
    // with 47h in force, so a row handed over with the current colour instead of its own would be
    // noticed.
    driver.writeCooked(csi("1;33;44m") + "TOP" + csi("0m") + csi("25;1H") + csi("41m") + "\n\n");
    // ASSERT, because the checks below index the two kept rows and must not run with fewer.
    ASSERT_EQ(kept.texts, (std::vector<std::string>{"TOP", ""}));
    // Three cells in the colour of TOP, then 77 that were never written and still have the 07h of
    // a fresh screen.
    EXPECT_EQ(kept.attributeRows[0], hexRun(3, "1E") + hexRun(77, "07"));
    // The second row off is the blank row 2 of the first screen, not one
    // scrolled in (those take the attribute in force, 47h).
    EXPECT_EQ(kept.attributeRows[1], hexRun(80, "07"));
    driver.setScrolledRows(nullptr);
    // Each of these line feeds scrolls, as the cursor is still on row 25, so the unchanged count
    // shows that the receiver was really let go.
    driver.writeCooked("\n\n\n");
    EXPECT_EQ(kept.texts.size(), 2u);
}

// With line feeds returning, each line feed that does not follow a carriage
// return gets one before it: the column goes back to 1 and the kernel's
// carriage-position counter to 0. Direct output is left as it is.
TEST(ConsoleDriver, LineFeedsReturningToColumnOne) {
    // Rows that are not listed are expected to be blank, as in the table of reference cases, but
    // just the first three are looked at.
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::pair<int, std::string>> rows;
        // Has no default, so each case must state it. It tells a return from a plain line feed:
        // "AB", LF, "C" ends in column 2 with the return and in column 4 without.
        int cursorColumn;
        bool direct = false;
    };
    // A line feed gets its return unless the byte before it was a carriage return, so the second
    // of two line feeds gets one as well, and so does one after a TAB. In LF CR the written return
    // follows the added one and changes nothing.
    const Case cases[] = {
        {"a bare line feed", "AB\nC", {{1, "AB"}, {2, "C"}}, 2},
        {"CR LF as before", "AB\r\nC", {{1, "AB"}, {2, "C"}}, 2},
        {"two line feeds", "AB\n\nC", {{1, "AB"}, {3, "C"}}, 2},
        {"LF CR", "AB\n\rC", {{1, "AB"}, {2, "C"}}, 2},
        // The counter stood at 4 ("[5CX"); the CR zeroes it, so the TAB
        // gives 8 spaces.
        {"the counter starts again", csi("5CX") + "\n\tY", {{1, "     X"}, {2, "        Y"}}, 10},
        {"after a TAB", "A\t\nB", {{1, "A"}, {2, "B"}}, 2},
        {"direct output keeps the column", "AB\nC", {{1, "AB"}, {2, "  C"}}, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and one byte at a time: "follows a CR" looks across writes.
        for (const bool bytewise : {false, true}) {
            TextScreen screen;
            ConsoleDriver driver(screen);
            // Set before the first byte is written, so that every line feed of the case falls
            // under it.
            driver.setLineFeedReturns(true);
            // The whole input as one piece, or single bytes; with single bytes the CR and the LF
            // of a pair arrive in different writes, and the driver must remember the CR between
            // them.
            const std::size_t piece = bytewise ? 1 : c.input.size();
            for (std::size_t at = 0; at < c.input.size(); at += piece) {
                const std::string part = c.input.substr(at, piece);
                if (c.direct) {
                    driver.writeDirect(part);
                } else {
                    driver.writeCooked(part);
                }
            }
            // Three rows are enough: no input has more than two line feeds, so the cursor does not
            // get below row 3.
            for (int r = 1; r <= 3; ++r) {
                std::string expected;
                for (const auto& [number, text] : c.rows) {
                    if (number == r) expected = text;
                }
                EXPECT_EQ(rowTrimmed(screen, r), expected) << "row " << r << "\n" << dump(screen);
            }
            // Catches a return that was left out or added in the wrong place even where the
            // trimmed rows would look the same.
            EXPECT_EQ(screen.displayCursor().column, c.cursorColumn);
        }
    }
}

}  // namespace
}  // namespace karvelo
