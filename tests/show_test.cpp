// Showing a board or a picture: the drawing and the text form as units, then
// the built karvelo --show into a pipe and in a real terminal (tmux).
#include "convert/show.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace karvelo {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::TempDir;
using testing::writeText;

constexpr std::size_t kTileData = 53;

TEST(Show, BoardNames) {
    const std::pair<const char*, bool> cases[] = {
        {"castle.brd", true},  {"CASTLE.BRD", true},      {"a.Brd", true}, {".brd", true},
        {"castle.ans", false}, {"castle.brd.ans", false}, {"brd", false},  {"castle.brdx", false},
    };
    for (const auto& [name, board] : cases) EXPECT_EQ(isBoardName(name), board) << name;
}

TEST(Show, TileGlyphs) {
    struct Case {
        std::uint8_t element;
        std::uint8_t colour;
        ScreenCell shown;
    };
    const Case cases[] = {
        {21, 0x1E, {219, 0x1E}}, {22, 0x04, {178, 0x04}}, {23, 0x8F, {177, 0x8F}},
        {19, 0x70, {176, 0x70}}, {0, 0x40, {' ', 0x40}},  {31, 0x0B, {197, 0x0B}},
        {53, 'A', {'A', 0x07}},  {53, 159, {159, 0x07}},  {4, 0x1F, {'?', 0x4F}},
        {255, 0, {'?', 0x4F}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tileCell(c.element, c.colour), c.shown) << int{c.element} << "/" << int{c.colour};
    }
}

std::vector<std::uint8_t> boardWithRuns(const std::vector<std::vector<std::uint8_t>>& runs) {
    std::vector<std::uint8_t> board(kTileData, 0);
    for (const auto& run : runs) board.insert(board.end(), run.begin(), run.end());
    return board;
}

// A run whose count is above 1 covers that many cells, on across the end of
// a row; a count of 0 or 1 covers one.
TEST(Show, RunsCoverTheirCountOfCells) {
    TextScreen screen;
    std::vector<std::vector<std::uint8_t>> runs = {{62, 21, 0x1E}, {1, 53, 'A'}, {0, 22, 5}};
    runs.insert(runs.end(), 1500 - 64, {1, 0, 7});
    EXPECT_EQ(drawBoard(boardWithRuns(runs), screen), 1500);
    EXPECT_EQ(screen.cell(1, 1), (ScreenCell{219, 0x1E}));
    EXPECT_EQ(screen.cell(1, 60), (ScreenCell{219, 0x1E}));
    EXPECT_EQ(screen.cell(2, 2), (ScreenCell{219, 0x1E}));
    EXPECT_EQ(screen.cell(2, 3), (ScreenCell{'A', 0x07}));
    EXPECT_EQ(screen.cell(2, 4), (ScreenCell{178, 0x05}));
    EXPECT_EQ(screen.cell(2, 5), (ScreenCell{' ', 0x07}));
    // Columns 61 to 80 are not the board's.
    EXPECT_EQ(screen.cell(1, 61), ScreenCell{});

    // More cells than the board has are dropped.
    TextScreen over;
    EXPECT_EQ(drawBoard(boardWithRuns({{255, 21, 1},
                                       {255, 21, 1},
                                       {255, 21, 1},
                                       {255, 21, 1},
                                       {255, 21, 1},
                                       {255, 21, 1},
                                       {255, 21, 1}}),
                        over),
              1500);
}

TEST(Show, BytesEndingBeforeTheTilesCoverTooFewCells) {
    TextScreen screen;
    EXPECT_EQ(
        drawBoard(boardWithRuns(std::vector<std::vector<std::uint8_t>>(1497, {1, 0, 7})), screen),
        1497);
    // An incomplete last run counts for nothing.
    std::vector<std::uint8_t> bytes =
        boardWithRuns(std::vector<std::vector<std::uint8_t>>(1497, {1, 0, 7}));
    bytes.insert(bytes.end(), {1, 0});
    EXPECT_EQ(drawBoard(bytes, screen), 1497);
    EXPECT_EQ(drawBoard(std::vector<std::uint8_t>(40, 0), screen), 0);
}

TEST(Show, RowsAsTextWithColours) {
    TextScreen screen;
    screen.setCell(1, 1, {'A', 0x1E});
    screen.setCell(1, 2, {'B', 0x1E});
    screen.setCell(1, 3, {219, 0x8C});
    screen.setCell(1, 4, {' ', 0x07});
    screen.setCell(1, 5, {'c', 0x07});
    screen.setCell(2, 3, {' ', 0x60});
    screen.setCell(3, 80, {'z', 0x07});
    const std::string text = screenText(screen, 80);
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // PC 1 blue and 14 yellow are ANSI 4 and bright 3; 12 bright red
    // blinking; 6 brown is ANSI 3.
    EXPECT_EQ(rows[0], "\x1b[0;93;44mAB\x1b[0;91;40;5m\u2588\x1b[0;37;40m c\x1b[0m");
    EXPECT_EQ(rows[1], "\x1b[0;37;40m  \x1b[0;30;43m \x1b[0m");
    EXPECT_EQ(rows[2], "\x1b[0;37;40m" + std::string(79, ' ') + "z\x1b[0m");
    EXPECT_EQ(rows[3], "");
    // Only the columns asked for.
    EXPECT_EQ(screenText(screen, 60).find('z'), std::string::npos);
    // Without colours: the characters, blanks at the end of a row dropped
    // whatever their colour.
    const std::string plain = screenText(screen, 80, false);
    EXPECT_EQ(plain.substr(0, plain.find('\n', plain.find('\n') + 1) + 1), "AB\u2588 c\n\n");
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
}

// The rows of `--show` output with the colour sequences taken out.
std::vector<std::string> plainRows(const std::string& output) {
    const std::string plain = std::regex_replace(output, std::regex("\x1b\\[[0-9;]*m"), "");
    std::vector<std::string> rows;
    std::istringstream lines(plain);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
}

class ShowProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(KARVELO_TEMPLATE, dir_.file("out.brd"));
        // Full block, the three shades, a blank, text, a box-drawing line.
        writeText(dir_.file("pic.ans"),
                  "\x1b[1;31m\xdb\xb2\xb1\xb0\x1b[0m Hi\xc4\x1b[1;75Hedge!\x1a hidden");
    }

    ProgramResult run(const std::vector<std::string>& arguments) {
        ProgramRun run;
        run.arguments = {KARVELO_BINARY};
        run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
        run.folder = dir_.path().string();
        run.separateErrors = true;
        run.unsetEnvironment = {"COMSPEC"};
        return testing::runProgram(run);
    }

    TempDir dir_;
};

TEST_F(ShowProgram, BoardIntoAPipe) {
    ASSERT_EQ(run({"pic.ans", "pic.brd"}).exitStatus, 0);
    std::filesystem::rename(dir_.file("pic.brd"), dir_.file("PIC.BRD"));
    const ProgramResult shown = run({"--show", "PIC.BRD"});
    EXPECT_EQ(shown.exitStatus, 0) << shown.errors;
    EXPECT_EQ(shown.errors, "");
    EXPECT_EQ(shown.output.find('\r'), std::string::npos);
    // The full block in bright red on black, PC 12 as ANSI bright 1.
    EXPECT_EQ(shown.output.rfind("\x1b[0;91;40m\u2588", 0), 0u) << shown.output;
    const std::vector<std::string> rows = plainRows(shown.output);
    ASSERT_EQ(rows.size(), 25u);
    // Text in the fixed text colour; the box-drawing line as the cross; the
    // board ends at column 60, so "edge!" is not on it.
    EXPECT_EQ(rows[0], "\u2588\u2593\u2592\u2591 Hi\u253c");
    EXPECT_EQ(rows[1], "");
    // The template's own last two cells: a blank and its player, which has
    // no glyph of its own.
    EXPECT_EQ(rows[24], std::string(59, ' ') + "?");
}

TEST_F(ShowProgram, PictureIntoAPipeAsTheDisplayCommandDrawsIt) {
    const ProgramResult shown = run({"--show", "pic.ans"});
    EXPECT_EQ(shown.exitStatus, 0) << shown.errors;
    const std::vector<std::string> rows = plainRows(shown.output);
    ASSERT_EQ(rows.size(), 25u);
    // All 80 columns, up to the Ctrl-Z.
    EXPECT_EQ(rows[0], "\u2588\u2593\u2592\u2591 Hi\u2500" + std::string(66, ' ') + "edge!");
    EXPECT_EQ(shown.output.find("hidden"), std::string::npos);

    // A picture that leaves the cursor on row 25 scrolls rows 1 to 24 once,
    // as after the display command.
    std::string tall;
    for (int row = 1; row <= 25; ++row)
        tall += "line " + std::to_string(row) + (row < 25 ? "\r\n" : "");
    writeText(dir_.file("tall.txt"), tall);
    const std::vector<std::string> tallRows = plainRows(run({"--show", "tall.txt"}).output);
    ASSERT_EQ(tallRows.size(), 25u);
    EXPECT_EQ(tallRows[0], "line 2");
    EXPECT_EQ(tallRows[22], "line 24");
    EXPECT_EQ(tallRows[23], "");
    EXPECT_EQ(tallRows[24], "line 25");
}

TEST_F(ShowProgram, FilesThatCannotBeShown) {
    testing::writeBytes(dir_.file("short.brd"), std::vector<std::uint8_t>(4000, 1));
    writeText(dir_.file("notes.brd"), "not a board at all");
    std::filesystem::create_directory(dir_.file("folder.brd"));
    const std::pair<std::string, std::string> cases[] = {
        {"short.brd", "too short to hold a board's tiles"},
        {"notes.brd", "too short to hold a board's tiles"},
        {"missing.brd", "File not found"},
        {"missing.ans", "File not found"},
        {"no/folder/pic.ans", "Path not found"},
        {"folder.brd", "Path/File access error"},
    };
    for (const auto& [name, message] : cases) {
        const ProgramResult shown = run({"--show", name});
        EXPECT_EQ(shown.exitStatus, 1) << name;
        EXPECT_EQ(shown.output, "") << name;
        EXPECT_EQ(shown.errors, "karvelo: " + name + ": " + message + "\n");
    }
}

// A conversion writes 1,498 cells: a board of exactly that many is shown, one
// cell shorter is not a board.
TEST_F(ShowProgram, BoardOfExactlyTheCellsAConversionWrites) {
    const struct {
        int cells;
        int status;
    } cases[] = {{1497, 1}, {1498, 0}, {1500, 0}};
    for (const auto& [cells, status] : cases) {
        SCOPED_TRACE(std::to_string(cells) + " cells");
        std::vector<std::vector<std::uint8_t>> runs(static_cast<std::size_t>(cells), {1, 21, 0x1E});
        testing::writeBytes(dir_.file("cells.brd"), boardWithRuns(runs));
        const ProgramResult shown = run({"--show", "cells.brd"});
        EXPECT_EQ(shown.exitStatus, status) << shown.errors;
        if (status != 0) {
            EXPECT_EQ(shown.errors, "karvelo: cells.brd: too short to hold a board's tiles\n");
            continue;
        }
        // Every cell a full block; the last row holds what is left of them.
        const auto blocks = [](int count) {
            std::string row;
            for (int i = 0; i < count; ++i) row += "\u2588";
            return row;
        };
        const std::vector<std::string> rows = plainRows(shown.output);
        ASSERT_EQ(rows.size(), 25u);
        EXPECT_EQ(rows[0], blocks(60));
        EXPECT_EQ(rows[24], blocks(cells - 24 * 60));
    }
}

TEST_F(ShowProgram, FullOutputIsAFailure) {
    ProgramRun full;
    full.arguments = {"/bin/sh", "-c", "exec \"$0\" --show pic.ans > /dev/full", KARVELO_BINARY};
    full.folder = dir_.path().string();
    full.separateErrors = true;
    const ProgramResult shown = testing::runProgram(full);
    EXPECT_EQ(shown.exitStatus, 1);
    EXPECT_EQ(shown.errors, "karvelo: standard output: Disk full\n");
}

using testing::fileText;
using testing::waitForFile;

// In a terminal: the board full screen until a key, then a clear screen and
// the terminal's own modes back.
TEST_F(ShowProgram, InARealTerminal) {
    if (!testing::TmuxSession::installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(run({"pic.ans", "pic.brd"}).exitStatus, 0);
    for (const char* name : {"pic.brd", "pic.ans"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove(dir_.file("status"));
        const std::string command = "cd '" + dir_.path().string() +
                                    "' && stty -g > modes.before; '" KARVELO_BINARY "' --show " +
                                    name + "; echo $? > status; stty -g > modes.after; sleep 120";
        testing::TmuxSession session(command, 80, 25);
        ASSERT_TRUE(session.available());
        ASSERT_TRUE(session.waitFor("\u2588\u2593\u2592\u2591 Hi")) << session.captureText();
        const std::vector<std::string> rows = session.capture();
        ASSERT_GE(rows.size(), 25u);
        if (std::string(name) == "pic.brd") {
            EXPECT_EQ(rows[0], "\u2588\u2593\u2592\u2591 Hi\u253c");
            EXPECT_EQ(rows[24], std::string(59, ' ') + "?");
        } else {
            EXPECT_EQ(rows[0],
                      "\u2588\u2593\u2592\u2591 Hi\u2500" + std::string(66, ' ') + "edge!");
        }
        EXPECT_EQ(fileText(dir_.file("status")), "") << "ended before a key";
        session.sendKeys("q");
        ASSERT_TRUE(waitForFile(dir_.file("status")));
        EXPECT_EQ(fileText(dir_.file("status")), "0\n");
        waitForFile(dir_.file("modes.after"));
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
        EXPECT_EQ(session.captureText().find("\u2588"), std::string::npos) << session.captureText();
    }
}

// A terminal that can place neither its cursor nor colours gets the rows as
// plain text, and the program ends without waiting for a key.
TEST_F(ShowProgram, OnATerminalWithoutCursorAddressing) {
    if (!testing::TmuxSession::installed()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(run({"pic.ans", "pic.brd"}).exitStatus, 0);
    const std::string command = "cd '" + dir_.path().string() +
                                "' && TERM=dumb '" KARVELO_BINARY
                                "' --show pic.brd; echo $? > status; sleep 120";
    testing::TmuxSession session(command, 80, 30);
    ASSERT_TRUE(session.available());
    ASSERT_TRUE(waitForFile(dir_.file("status"))) << session.captureText();
    EXPECT_EQ(fileText(dir_.file("status")), "0\n");
    const std::vector<std::string> rows = session.capture();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "\u2588\u2593\u2592\u2591 Hi\u253c");
    EXPECT_EQ(session.captureColoured().find("\x1b["), std::string::npos)
        << session.captureColoured();
}

}  // namespace
}  // namespace karvelo
