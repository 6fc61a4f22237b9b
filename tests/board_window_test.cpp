// Where the board is read from on the drawn picture: the window as a unit,
// then `karvelo [--top ROW] [--left COLUMN] [--lf] PICTURE BOARD` as a user
// runs it, on real files.
#include "convert/board_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace karvelo {
namespace {

using testing::ProgramResult;
using testing::readBytes;
using testing::TempDir;
using testing::writeText;

TEST(BoardWindow, ItsCells) {
    const BoardWindow window{40, 21, 25};
    struct Case {
        std::int64_t row;
        int column;
        bool inside;
    };
    const Case cases[] = {
        {40, 21, true}, {40, 80, true}, {39, 21, false}, {40, 20, false},
        {64, 21, true}, {64, 80, true}, {65, 21, false}, {52, 50, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window.contains(c.row, c.column), c.inside) << c.row << "," << c.column;
    }
    // The last screen taken back after a scroll: 24 rows of the picture.
    const BoardWindow shifted{77, 1, 24};
    EXPECT_EQ(shifted.lastRow(), 100);
    EXPECT_TRUE(shifted.contains(100, 60));
    EXPECT_FALSE(shifted.contains(100, 61));
    EXPECT_FALSE(shifted.contains(76, 1));
}

TEST(BoardWindow, TheWindowOfAChoice) {
    struct Case {
        const char* name;
        PictureChoice choice;
        DrawnPicture picture;
        BoardWindow window;
    };
    const Case cases[] = {
        {"the last screen", {}, {100, false}, {76, 1, 25}},
        {"the last screen, scrolled once when taken back", {}, {100, true}, {77, 1, 24}},
        {"--left alone applies to the last screen",
         {std::nullopt, 7, false},
         {30, false},
         {6, 7, 25}},
        {"--top", {40, 1, false}, {100, true}, {40, 1, 25}},
        {"--top and --left", {1, 21, false}, {25, false}, {1, 21, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoardWindow window = boardWindow(c.choice, c.picture);
        EXPECT_EQ(window.top, c.window.top);
        EXPECT_EQ(window.left, c.window.left);
        EXPECT_EQ(window.rows, c.window.rows);
    }
}

TEST(BoardWindow, AWindowPastThePicture) {
    EXPECT_EQ(windowProblem({}, 30), std::nullopt);
    EXPECT_EQ(windowProblem({93, 1, false}, 117), std::nullopt);
    EXPECT_EQ(windowProblem({94, 1, false}, 117),
              "the picture is 117 rows high; --top can be 1 to 93");
    EXPECT_EQ(windowProblem({1, 1, false}, 25), std::nullopt);
    EXPECT_EQ(windowProblem({2, 1, false}, 25), "the picture is 25 rows high; --top can only be 1");
}

TEST(BoardWindow, KeepsTheWindowsRowsAlone) {
    WindowRows window(3);
    std::array<ScreenCell, kScreenColumns> row{};
    for (std::int64_t number = 1; number <= 40; ++number) {
        row[0] = {static_cast<std::uint8_t>('A' + number % 26), 0x1E};
        window.pictureRow(number, row);
        EXPECT_EQ(window.complete(), number >= 27) << number;
    }
    EXPECT_EQ(window.screen().cell(1, 1).character, 'A' + 3);
    EXPECT_EQ(window.screen().cell(1, 1).attribute, 0x1E);
    EXPECT_EQ(window.screen().cell(25, 1).character, 'A' + 27 % 26);
}

// A picture of `rows` numbered rows, none ending in CR LF but the ones
// before the last: row N holds "row N" at column 1, "mid N" at column 21
// and "end N" from column 74, on a background of its own (PC colour N mod 8)
// that its blanks keep.
std::string numberedRows(int rows) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        const std::string number = std::to_string(row);
        std::string line = "row " + number;
        line.resize(20, ' ');
        line += "mid " + number;
        line.resize(73, ' ');
        line += "end " + number;
        line.resize(79, ' ');
        text += "\x1b[4" + std::to_string(row % 8) + "m" + line;
        if (row < rows) text += "\r\n";
    }
    return text;
}

class WindowProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd"));
        writeText(dir_.file("hundred.ans"), numberedRows(100));
        writeText(dir_.file("short.ans"), numberedRows(20));
    }

    ProgramResult run(const std::vector<std::string>& arguments, const std::string& input = {}) {
        return testing::runKarvelo(arguments, dir_.path().string(), input);
    }

    // Row `row` of a board's tiles as text: the characters of element 53,
    // blanks for element 0, '#' for any other element; and the colour of its
    // first blank.
    std::string boardRow(const std::string& board, int row) const {
        const std::vector<std::uint8_t> bytes = readBytes(dir_.file(board));
        std::string text;
        const int columns = row == 25 ? 58 : 60;
        for (int column = 1; column <= columns; ++column) {
            const std::size_t at = 53 + 3 * static_cast<std::size_t>((row - 1) * 60 + column - 1);
            if (at + 2 >= bytes.size()) return "(short board)";
            const int element = bytes[at + 1];
            text += element == 53 ? static_cast<char>(bytes[at + 2]) : element == 0 ? ' ' : '#';
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    int blankColour(const std::string& board, int row, int column) const {
        const std::vector<std::uint8_t> bytes = readBytes(dir_.file(board));
        const std::size_t at = 53 + 3 * static_cast<std::size_t>((row - 1) * 60 + column - 1);
        EXPECT_EQ(bytes.at(at + 1), 0) << "not a blank at " << row << "," << column;
        return bytes.at(at + 2);
    }

    TempDir dir_;
};

std::string rowText(int row, int left) {
    std::string line = "row " + std::to_string(row);
    line.resize(20, ' ');
    line += "mid " + std::to_string(row);
    line.resize(73, ' ');
    line += "end " + std::to_string(row);
    line = line.substr(static_cast<std::size_t>(left - 1), 60);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The same for the board's row 25, which stops after its 58th cell.
std::string lastRowText(int row, int left) {
    std::string line = rowText(row, left).substr(0, 58);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

TEST_F(WindowProgram, TheRowsAskedFor) {
    struct Case {
        std::vector<std::string> options;
        int top;
        int left;
    };
    const Case cases[] = {
        {{"--top", "40"}, 40, 1},
        {{"--top", "1", "--left", "21"}, 1, 21},
        {{"--top=76"}, 76, 1},
        {{"--left", "15", "--top", "10"}, 10, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + std::to_string(c.top));
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"hundred.ans", "b.brd"});
        const ProgramResult result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        for (int row = 1; row <= 25; ++row) {
            const int pictureRow = c.top + row - 1;
            EXPECT_EQ(boardRow("b.brd", row),
                      row < 25 ? rowText(pictureRow, c.left) : lastRowText(pictureRow, c.left))
                << "board row " << row;
        }
        // Rows that scrolled off the screen keep their attributes: the
        // blanks of picture row N are grey on PC colour N mod 8's ANSI
        // counterpart.
        const int colours[] = {0, 4, 2, 6, 1, 5, 3, 7};
        EXPECT_EQ(blankColour("b.brd", 1, 19), colours[c.top % 8] << 4 | 7);
        std::filesystem::remove(dir_.file("b.brd"));
    }
}

// One row past the last window: one line naming the picture and its
// height, status 1, and no board created or changed.
TEST_F(WindowProgram, ARowPastTheLastWindowTouchesNothing) {
    ProgramResult result = run({"--top", "77", "hundred.ans", "new.brd"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors,
              "karvelo: hundred.ans: the picture is 100 rows high; --top can be 1 to 76\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("new.brd")));

    writeText(dir_.file("old.brd"), "a board kept as it was");
    result = run({"--top", "5000", "hundred.ans", "old.brd"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(testing::readText(dir_.file("old.brd")), "a board kept as it was");

    // A picture that never scrolls has one window.
    EXPECT_EQ(run({"--top", "1", "short.ans", "s.brd"}).exitStatus, 0);
    result = run({"--top", "2", "short.ans", "t.brd"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors,
              "karvelo: short.ans: the picture is 25 rows high; --top can only be 1\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("t.brd")));
    EXPECT_EQ(testing::fileNames(dir_.path()),
              (std::set<std::string>{"hundred.ans", "old.brd", "out.brd", "s.brd", "short.ans"}));
}

// Without --top the board is the dialogue's, byte for byte; --left alone
// applies to that screen.
TEST_F(WindowProgram, WithoutTopTheDialoguesBoard) {
    for (const char* picture : {"hundred.ans", "short.ans"}) {
        SCOPED_TRACE(picture);
        const ProgramResult dialogue = run({}, std::string(picture) + "\ndialogue.brd\n");
        ASSERT_EQ(dialogue.exitStatus, 0);
        ASSERT_EQ(run({picture, "named.brd"}).exitStatus, 0);
        ASSERT_EQ(run({"--left", "1", picture, "left1.brd"}).exitStatus, 0);
        const std::vector<std::uint8_t> expected = readBytes(dir_.file("dialogue.brd"));
        EXPECT_EQ(readBytes(dir_.file("named.brd")), expected);
        EXPECT_EQ(readBytes(dir_.file("left1.brd")), expected);
    }
    // The last screen of the tall picture, as the dialogue reads it: the
    // cursor stayed on row 25, so the screen taken back scrolled once.
    ASSERT_EQ(run({"--left", "21", "hundred.ans", "left.brd"}).exitStatus, 0);
    EXPECT_EQ(boardRow("left.brd", 1), rowText(77, 21));
    EXPECT_EQ(boardRow("left.brd", 23), rowText(99, 21));
    EXPECT_EQ(boardRow("left.brd", 24), "");
    EXPECT_EQ(boardRow("left.brd", 25), lastRowText(100, 21));
}

// A text file with line feeds alone: DOS draws it as a staircase, --lf as
// its lines; with --top too.
TEST_F(WindowProgram, LineFeedsAlone) {
    std::string text;
    for (int line = 1; line <= 30; ++line) text += "line " + std::to_string(line) + "\n";
    writeText(dir_.file("linux.txt"), text);
    ASSERT_EQ(run({"--top", "1", "linux.txt", "stairs.brd"}).exitStatus, 0);
    EXPECT_EQ(boardRow("stairs.brd", 2), "      line 2");
    EXPECT_EQ(boardRow("stairs.brd", 3), "            line 3");
    ASSERT_EQ(run({"--lf", "linux.txt", "lines.brd"}).exitStatus, 0);
    // 30 lines and the one the last line feed opens: 31 rows; the screen
    // taken back scrolled once.
    EXPECT_EQ(boardRow("lines.brd", 1), "line 8");
    EXPECT_EQ(boardRow("lines.brd", 23), "line 30");
    ASSERT_EQ(run({"--lf", "--top", "1", "linux.txt", "top.brd"}).exitStatus, 0);
    EXPECT_EQ(boardRow("top.brd", 1), "line 1");
    EXPECT_EQ(boardRow("top.brd", 25), "line 25");
}

}  // namespace
}  // namespace karvelo
