// Showing a board or a picture: the drawing and the text form as units, then
// the built karvelo --show into a pipe and in a real terminal (tmux).
#include "forms/show.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "console/cp437.h"
#include "forms/arguments.h"
#include "forms/exit_status.h"
#include "forms/picture_file.h"
#include "support/process.h"
#include "support/sauce_bytes.h"
#include "support/scripted_terminal.h"
#include "support/temp_dir.h"
#include "support/terminal_model.h"
#include "support/tmux.h"

namespace karvelo {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::TempDir;
using testing::writeText;

constexpr std::size_t kTileData = 53;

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
    // Each row starts from a reset; then only what changes is sent, and a
    // reset again only where blink ends.
    EXPECT_EQ(rows[0], "\x1b[0;93;44mAB\x1b[91;40;5m\u2588\x1b[0;37;40m c\x1b[0m");
    EXPECT_EQ(rows[1], "\x1b[0;37;40m  \x1b[30;43m \x1b[0m");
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

// The style a terminal shows a PC attribute in: the foreground as ANSI
// colours 0-15 (8-15 the bright ones), the background 0-7, bit 7 blink.
CellStyle terminalStyle(std::uint8_t attribute) {
    const auto ansi = [](int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); };
    CellStyle style;
    style.foreground = static_cast<short>(ansi(attribute & 7) + (attribute & 8));
    style.background = static_cast<short>(ansi((attribute >> 4) & 7));
    style.blink = (attribute & 0x80) != 0;
    return style;
}

// "" when `text` (rows as appendRowText writes them) shows `rows` on a
// terminal, cell by cell, a line feed returning to column 1 as a terminal
// makes it; blanks on black at the end of a row may be left out. Else the
// first cell that differs.
std::string differenceOnATerminal(const std::string& text,
                                  const std::vector<std::vector<ScreenCell>>& rows) {
    const int height = static_cast<int>(rows.size());
    testing::TerminalModel terminal(height + 1, kScreenColumns);
    std::string fed;
    for (const char c : text) fed += c == '\n' ? std::string("\r\n") : std::string(1, c);
    terminal.feed(fed);
    Frame wanted(height + 1, kScreenColumns);
    for (int row = 0; row < height; ++row) {
        const std::vector<ScreenCell>& cells = rows[static_cast<std::size_t>(row)];
        std::size_t end = cells.size();
        while (end > 0 && (cells[end - 1].character == ' ' || cells[end - 1].character == 0) &&
               (cells[end - 1].attribute & 0x70) == 0) {
            --end;
        }
        for (std::size_t column = 0; column < end; ++column) {
            wanted.at(row, static_cast<int>(column)) = {cp437ToUnicode(cells[column].character),
                                                        terminalStyle(cells[column].attribute)};
        }
    }
    return terminal.differenceFrom(wanted, false);
}

// Rows in which every attribute follows every other, among glyphs, blanks
// and NULs, on a terminal: each cell shows its glyph in its colours.
TEST(Show, RowsAsTextShowTheirCellsOnATerminal) {
    std::vector<std::vector<ScreenCell>> rows(1, std::vector<ScreenCell>());
    const std::uint8_t glyphs[] = {'x', ' ', 219, 0, 'Q', 177};
    int next = 0;
    for (int from = 0; from < 256; ++from) {
        for (int to = 0; to < 256; ++to) {
            for (const int attribute : {from, to}) {
                if (rows.back().size() == kScreenColumns) rows.emplace_back();
                rows.back().push_back({glyphs[next++ % 6], static_cast<std::uint8_t>(attribute)});
            }
        }
    }
    rows.back().resize(kScreenColumns, {' ', 0x07});
    std::string text;
    for (const std::vector<ScreenCell>& row : rows) appendRowText(text, row, true);
    EXPECT_EQ(differenceOnATerminal(text, rows), "");
    // Each row shows the same drawn alone, after whatever the row before it
    // left, as a pager shows a row from the middle.
    for (const std::size_t at : {std::size_t{1}, rows.size() / 2, rows.size() - 1}) {
        std::string alone = "\x1b[1;5;7;44m";
        appendRowText(alone, rows[at], true);
        EXPECT_EQ(differenceOnATerminal(alone, {rows[at]}), "") << "row " << at;
    }
}

// A dimmed part of a row stays dim where blink ends inside it: ending
// blink resets every attribute (SGR 0), dimming too, and the dimming is
// put back. Each case: the dimmed cells and the blinking ones.
TEST(Show, DimmedCellsStayDimWhereBlinkEnds) {
    const struct {
        const char* name;
        int dimFrom, dimTo;      // [from, to)
        int blinkFrom, blinkTo;  // [from, to)
    } cases[] = {
        {"blink ends inside the dimmed left side", 0, 10, 2, 4},
        {"blink ends where the dimming ends", 0, 10, 5, 10},
        {"blink from the dimmed into the drawn", 0, 10, 8, 14},
        {"blink from the drawn into the dimmed", 60, 80, 57, 63},
        {"blink ends inside the dimmed right side", 60, 80, 70, 72},
        {"blink at a row's start, dimmed after it", 0, 80, 0, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<ScreenCell> cells(kScreenColumns, ScreenCell{'x', 0x1E});
        std::bitset<kScreenColumns> dim;
        for (int at = row.blinkFrom; at < row.blinkTo; ++at) {
            cells[static_cast<std::size_t>(at)].attribute = 0x9E;
        }
        for (int at = row.dimFrom; at < row.dimTo; ++at) dim.set(static_cast<std::size_t>(at));
        std::string text;
        appendRowText(text, cells, true, &dim);
        testing::TerminalModel terminal(2, kScreenColumns);
        terminal.feed(text.substr(0, text.size() - 1));
        const Frame shown = terminal.screen();
        for (int at = 0; at < kScreenColumns; ++at) {
            const CellStyle& style = shown.at(0, at).style;
            EXPECT_EQ(style.dim, dim[static_cast<std::size_t>(at)]) << "cell " << at;
            EXPECT_EQ(style.blink, at >= row.blinkFrom && at < row.blinkTo) << "cell " << at;
        }
    }
}

// showFile on a scripted terminal: what it is asked to show, and when the
// terminal is taken.
class ShowOnATerminal : public ::testing::Test {
protected:
    void SetUp() override {
        std::string text;
        for (int row = 1; row <= 100; ++row) {
            text += "row " + std::to_string(row) + (row < 100 ? "\r\n" : "");
        }
        writeText(dir_.file("hundred.txt"), text);
    }

    int show(const std::string& name, bool keys, PictureChoice choice = {}) {
        ShowPorts ports{
            .files = *files_,
            .onTerminal = true,
            .openTerminal = [this]() -> Terminal* {
                ++opened_;
                return &terminal_;
            },
            .readsKeys = keys,
            .writeOutput =
                [this](std::string_view text) {
                    output_ += text;
                    return 0;
                },
            .writeError = [this](std::string_view text) { errors_ += text; },
            .colours = true,
            .choice = choice,
        };
        return showFile(dir_.file(name), ports);
    }

    TempDir dir_;
    std::unique_ptr<FileServices> files_ = makePosixFileServices();
    testing::ScriptedTerminal terminal_;
    int opened_ = 0;
    std::string output_;
    std::string errors_;
};

TEST_F(ShowOnATerminal, TheViewScrollsUntilItIsEnded) {
    terminal_.setSize({23, 80});
    terminal_.add({KeyAction::PageDown, KeyAction::Down, KeyAction::Up, KeyAction::End, "q"});
    EXPECT_EQ(show("hundred.txt", true), 0);
    EXPECT_EQ(opened_, 1);
    const std::vector<testing::ViewFrame>& views = terminal_.views();
    ASSERT_EQ(views.size(), 5u);
    const auto first = [](const testing::ViewFrame& view) {
        return view.lines.at(0).substr(0, view.lines[0].find(' ', 4));
    };
    EXPECT_EQ(first(views[0]), "row 1");
    EXPECT_EQ(views[0].lines.size(), 22u);
    EXPECT_EQ(views[0].status,
              " rows 1-22 of 100 | board: the last screen, rows 77-100 and a blank row 24");
    EXPECT_EQ(first(views[1]), "row 23");
    EXPECT_EQ(first(views[2]), "row 24");
    EXPECT_EQ(first(views[3]), "row 23");
    EXPECT_EQ(first(views[4]), "row 79");
    // The rows the board is read from are drawn as they are, the others dim
    // but for the line round them.
    EXPECT_EQ(views[0].dim[0], std::string(80, '.'));
    EXPECT_EQ(views[4].dim[0], std::string(61, '#') + std::string(19, '.'));
    EXPECT_EQ(views[4].dim[21], std::string(61, '#') + std::string(19, '.'));
    // Given back with a clear screen.
    EXPECT_EQ(terminal_.restores(), 1);
    ASSERT_FALSE(terminal_.frames().empty());
    EXPECT_EQ(terminal_.frames().back().cell(1, 1).character, ' ');
    EXPECT_EQ(output_, "");
}

// A picture that ends in a SAUCE record: the view holds the picture alone,
// and the status line names it, where it fits, in printable characters.
TEST_F(ShowOnATerminal, ThePicturesCreditAndNotItsRecord) {
    std::string text;
    for (int row = 1; row <= 100; ++row) text += "row " + std::to_string(row) + "\r\n";
    testing::MadeSauce made;
    made.title = "Caf\x82";
    made.group = "Group";
    testing::writeBytes(dir_.file("signed.ans"), testing::withSauce(text + "end", made, false));
    terminal_.setSize({23, 140});
    terminal_.add({KeyAction::End, "q"});
    EXPECT_EQ(show("signed.ans", true), 0);
    const std::vector<testing::ViewFrame>& views = terminal_.views();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].status,
              " rows 1-22 of 101 | board: the last screen, rows 78-101 and a blank row 24 | b "
              "board, m losses, q ends | Caf? by Artist (Group)");
    EXPECT_EQ(views[1].lines.back().substr(0, 3), "end");
    EXPECT_EQ(views[1].lines.back().find("SAUCE"), std::string::npos);
}

TEST_F(ShowOnATerminal, StartsAtTheChosenWindow) {
    terminal_.add({KeyAction::Enter});
    EXPECT_EQ(show("hundred.txt", true, {40, 5, false}), 0);
    ASSERT_EQ(terminal_.views().size(), 1u);
    // On 80 x 25 the window's 25 rows, the line round it, and the status
    // beside it.
    ASSERT_EQ(terminal_.views()[0].lines.size(), 25u);
    EXPECT_EQ(terminal_.views()[0].status, "");
    EXPECT_EQ(terminal_.views()[0].lines[0].substr(0, 6),
              "row\xb3"
              "40");
    EXPECT_EQ(terminal_.views()[0].lines[24].substr(0, 6),
              "row\xb3"
              "64");
    EXPECT_EQ(terminal_.views()[0].lines[0].substr(65, 14), "rows 40-64 of ");
    EXPECT_EQ(terminal_.views()[0].dim[0], std::string(3, '.') + std::string(77, '#'));
}

TEST_F(ShowOnATerminal, CtrlCInterrupts) {
    terminal_.add({KeyAction::Down, KeyAction::Break});
    EXPECT_EQ(show("hundred.txt", true), kExitInterrupted);
    EXPECT_EQ(terminal_.restores(), 1);
}

// With no terminal to read keys from, one drawing, and the program ends.
TEST_F(ShowOnATerminal, WithoutKeysItDrawsOnce) {
    terminal_.add({KeyAction::Down, "q"});
    EXPECT_EQ(show("hundred.txt", false), 0);
    EXPECT_EQ(terminal_.views().size(), 1u);
    EXPECT_EQ(terminal_.restores(), 1);
    EXPECT_EQ(terminal_.keysLeft(), 2u);

    testing::writeBytes(dir_.file("b.brd"), std::vector<std::uint8_t>(4600, 0));
    EXPECT_EQ(show("b.brd", false), 0);
    EXPECT_EQ(terminal_.keysLeft(), 2u);
}

// A file that cannot be shown, or a window past the picture, is told before
// the terminal is ever taken.
TEST_F(ShowOnATerminal, FailuresBeforeTheTerminalIsTaken) {
    testing::writeBytes(dir_.file("short.brd"), std::vector<std::uint8_t>(400, 1));
    EXPECT_EQ(show("missing.ans", true), 1);
    EXPECT_EQ(show("short.brd", true), 1);
    EXPECT_EQ(show("hundred.txt", true, {77, 1, false}), 1);
    EXPECT_EQ(opened_, 0);
    EXPECT_EQ(errors_, "karvelo: " + dir_.file("missing.ans") + ": No such file or directory\n" +
                           "karvelo: " + dir_.file("short.brd") +
                           ": too short to hold a board's tiles\n" +
                           "karvelo: " + dir_.file("hundred.txt") +
                           ": the picture is 100 rows high; --top can be 1 to 76\n");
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
        return testing::runKarvelo(arguments, dir_.path().string());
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

    // The drawn picture, as it was before the screen is taken back: a
    // picture that leaves the cursor on row 25 is shown as it left it.
    std::string tall;
    for (int row = 1; row <= 25; ++row)
        tall += "line " + std::to_string(row) + (row < 25 ? "\r\n" : "");
    writeText(dir_.file("tall.txt"), tall);
    const std::vector<std::string> tallRows = plainRows(run({"--show", "tall.txt"}).output);
    ASSERT_EQ(tallRows.size(), 25u);
    EXPECT_EQ(tallRows[0], "line 1");
    EXPECT_EQ(tallRows[24], "line 25");
}

// Into a pipe every row of the drawn picture, the rows that scrolled off
// the screen first, each in its colours.
TEST_F(ShowProgram, EveryRowOfATallPictureIntoAPipe) {
    std::string text;
    for (int row = 1; row <= 300; ++row) {
        text += "\x1b[3" + std::to_string(row % 8) + "mrow " + std::to_string(row) + "\r\n";
    }
    writeText(dir_.file("tall.ans"), text + "\x1b[0mend");
    const ProgramResult shown = run({"--show", "tall.ans"});
    EXPECT_EQ(shown.exitStatus, 0) << shown.errors;
    const std::vector<std::string> rows = plainRows(shown.output);
    ASSERT_EQ(rows.size(), 301u);
    for (int row = 1; row <= 300; ++row) {
        EXPECT_EQ(rows[static_cast<std::size_t>(row - 1)], "row " + std::to_string(row));
    }
    EXPECT_EQ(rows[300], "end");
    // Row 3 drawn in ESC[33m (PC brown), shown as ANSI 33 again; row 300 in
    // ESC[34m, PC blue, ANSI 34.
    EXPECT_NE(shown.output.find("\x1b[0;33;40mrow 3\x1b[0m\n"), std::string::npos);
    EXPECT_NE(shown.output.find("\x1b[0;34;40mrow 300\x1b[0m\n"), std::string::npos);

    // --lf: a text written on Linux is drawn as its lines.
    writeText(dir_.file("linux.txt"), "one\ntwo\nthree");
    EXPECT_EQ(plainRows(run({"--show", "linux.txt", "--lf"}).output)[1], "two");
    EXPECT_EQ(plainRows(run({"--show", "linux.txt"}).output)[1], "   two");

    // A window past the picture is told after the rows, with status 1.
    const ProgramResult past = run({"--show", "tall.ans", "--top", "278"});
    EXPECT_EQ(past.exitStatus, 1);
    EXPECT_EQ(past.errors,
              "karvelo: tall.ans: the picture is 301 rows high; --top can be 1 to 277\n");
    EXPECT_EQ(run({"--show", "tall.ans", "--top", "277", "--left", "21"}).exitStatus, 0);
}

// A picture in which every attribute follows every other one, blink going
// on and off, bright colours by bold, blanks inside and at the ends of rows.
std::string attributeWalk() {
    std::string picture;
    const auto ansi = [](int colour) {
        return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
    };
    for (int attribute = 0; attribute < 256; ++attribute) {
        picture += "\x1b[0;" + std::to_string(30 + ansi(attribute & 7)) + ";" +
                   std::to_string(40 + ansi((attribute >> 4) & 7)) +
                   ((attribute & 8) != 0 ? ";1" : "") + ((attribute & 0x80) != 0 ? ";5" : "") +
                   "m" + (attribute % 3 == 0 ? " " : "\xdb") +
                   (attribute % 40 == 39 ? "\x1b[0m   \r\n" : "");
    }
    return picture;
}

// A picture of 121 rows in colours, text and blocks, rows 50 to 56 alike.
std::string colouredRows() {
    std::string picture;
    for (int row = 1; row <= 120; ++row) {
        const int alike = row >= 50 && row <= 56 ? 50 : row;
        picture +=
            "\x1b[0;" + std::to_string(40 + alike / 3 % 8) + ";" + std::to_string(31 + alike % 7) +
            (alike % 5 == 0 ? ";1" : "") + "mrow " + std::to_string(alike) + "\x1b[" +
            std::to_string(12 + alike % 9) + "C" +
            std::string(static_cast<std::size_t>(20 + alike % 30), alike % 2 ? '\xdb' : '\xb1') +
            "\x1b[0m\r\n";
    }
    return picture;
}

// Into a pipe each cell of the drawn picture shows on a terminal in its
// glyph and colours, for a picture of our own (every attribute after every
// other) and for the shared corpus where it is there.
TEST_F(ShowProgram, IntoAPipeEachCellShowsAsDrawn) {
    writeText(dir_.file("own.ans"), attributeWalk());
    std::vector<std::filesystem::path> pictures{dir_.file("own.ans")};
    for (const std::filesystem::path& picture : testing::corpusPictures()) {
        pictures.push_back(picture);
    }
    std::unique_ptr<FileServices> files = makePosixFileServices();
    for (const std::filesystem::path& picture : pictures) {
        SCOPED_TRACE(picture.filename().string());
        const ProgramResult shown = run({"--show", picture.string()});
        ASSERT_EQ(shown.exitStatus, 0) << shown.errors;
        struct Rows final : PictureRows {
            void pictureRow(std::int64_t, PictureRow cells) override {
                rows.emplace_back(cells.begin(), cells.end());
            }
            std::vector<std::vector<ScreenCell>> rows;
        } drawn;
        drawPictureFile(*files, picture.string(), {}, drawn);
        EXPECT_EQ(differenceOnATerminal(shown.output, drawn.rows), "");
    }
}

// Colour sequences into a pipe unless NO_COLOR is set or --color=never;
// --color=always wins over NO_COLOR.
TEST_F(ShowProgram, ColoursFollowTheConvention) {
    struct Case {
        std::vector<std::string> options;
        const char* noColor;
        bool colours;
    };
    const Case cases[] = {
        {{}, nullptr, true},
        {{}, "1", false},
        {{}, "", true},
        {{"--color=never"}, nullptr, false},
        {{"--color=always"}, "1", true},
        {{"--color"}, "1", true},
        {{"--color=auto"}, "yes", false},
    };
    for (const Case& c : cases) {
        for (const char* file : {"pic.ans", "pic.brd"}) {
            if (std::string(file) == "pic.brd" && !std::filesystem::exists(dir_.file(file))) {
                ASSERT_EQ(run({"pic.ans", "pic.brd"}).exitStatus, 0);
            }
            ProgramRun show;
            show.arguments = {KARVELO_BINARY, "--show", file};
            show.arguments.insert(show.arguments.end(), c.options.begin(), c.options.end());
            show.folder = dir_.path().string();
            show.separateErrors = true;
            if (c.noColor != nullptr) {
                show.setEnvironment = {{"NO_COLOR", c.noColor}};
            } else {
                show.unsetEnvironment = {"NO_COLOR"};
            }
            const ProgramResult shown = testing::runProgram(show);
            SCOPED_TRACE(std::string(file) + " NO_COLOR=" + (c.noColor ? c.noColor : "(unset)") +
                         (c.options.empty() ? "" : " " + c.options[0]));
            EXPECT_EQ(shown.exitStatus, 0) << shown.errors;
            EXPECT_EQ(shown.output.find('\x1b') != std::string::npos, c.colours);
            EXPECT_EQ(plainRows(shown.output)[0].substr(0, 12), "\u2588\u2593\u2592\u2591");
        }
    }
}

TEST_F(ShowProgram, FilesThatCannotBeShown) {
    testing::writeBytes(dir_.file("short.brd"), std::vector<std::uint8_t>(4000, 1));
    writeText(dir_.file("notes.brd"), "not a board at all");
    std::filesystem::create_directory(dir_.file("folder.brd"));
    const std::pair<std::string, std::string> cases[] = {
        {"short.brd", "too short to hold a board's tiles"},
        {"notes.brd", "too short to hold a board's tiles"},
        {"missing.brd", "No such file or directory"},
        {"missing.ans", "No such file or directory"},
        {"no/folder/pic.ans", "No such file or directory"},
        {"folder.brd", "Is a directory"},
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
    EXPECT_EQ(shown.errors, "karvelo: standard output: No space left on device\n");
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
            // The window's 25 rows whole on 80 x 25, the line round it, the
            // status beside it over the columns the board leaves.
            EXPECT_EQ(rows[0], "\u2588\u2593\u2592\u2591 Hi\u2500" + std::string(52, ' ') +
                                   "\u2502rows 1-25 of 25");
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

// A picture of 100 numbered rows in colours, for the view.
std::string hundredRows() {
    std::string text;
    for (int row = 1; row <= 100; ++row) {
        text += "\x1b[3" + std::to_string(1 + row % 7) + "mrow " + std::to_string(row) +
                (row < 100 ? "\r\n" : "");
    }
    return text;
}

// The part of a coloured line of the pane before the cell that shows `text`.
std::string before(const std::string& coloured, int line, const std::string& text) {
    std::istringstream lines(coloured);
    std::string row;
    for (int at = 0; at <= line && std::getline(lines, row); ++at) {
    }
    return row.substr(0, row.find(text));
}

// --mark into a pipe: the cells outside the board's window dimmed (SGR 2,
// and 22 where the window's columns begin), for a --top window and for the
// default one, which is known only once the picture is drawn.
TEST_F(ShowProgram, TheWindowMarkedInAPipe) {
    writeText(dir_.file("hundred.ans"), hundredRows());
    const auto rowsOf = [this](const std::vector<std::string>& arguments) {
        std::vector<std::string> words = {"--show", "hundred.ans"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const ProgramResult shown = run(words);
        EXPECT_EQ(shown.exitStatus, 0) << shown.errors;
        std::vector<std::string> rows;
        std::istringstream in(shown.output);
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        return rows;
    };
    // Each row as it is written unmarked: its colours, then "row N".
    const std::vector<std::string> plain = rowsOf({"--color=always"});
    ASSERT_EQ(plain.size(), 100u);
    const auto dimmed = [&plain](std::size_t row, std::size_t undimmedFrom) {
        std::string text = plain[row];
        const std::size_t start = text.find('m') + 1;
        if (undimmedFrom != std::string::npos) text.insert(start + undimmedFrom, "\x1b[22m");
        text.insert(start, "\x1b[2m");
        return text;
    };
    EXPECT_EQ(plain[75].find("\x1b[2m"), std::string::npos);
    const std::vector<std::string> chosen =
        rowsOf({"--mark", "--top", "3", "--left", "2", "--color=always"});
    ASSERT_EQ(chosen.size(), 100u);
    EXPECT_EQ(chosen[1], dimmed(1, std::string::npos));    // row 2
    EXPECT_EQ(chosen[2], dimmed(2, 1));                    // row 3: column 1 dimmed
    EXPECT_EQ(chosen[26], dimmed(26, 1));                  // row 27
    EXPECT_EQ(chosen[27], dimmed(27, std::string::npos));  // row 28
    // The default window: the last screen's rows 77 to 100 (the cursor
    // ended on row 25), held back until the picture was drawn.
    const std::vector<std::string> last = rowsOf({"--mark", "--color=always"});
    ASSERT_EQ(last.size(), 100u);
    EXPECT_EQ(last[75], dimmed(75, std::string::npos));
    EXPECT_EQ(last[76], plain[76]);
    EXPECT_EQ(last[99], plain[99]);
    // Without colours, nothing is dimmed.
    EXPECT_EQ(rowsOf({"--mark", "--color=never"})[75], "row 76");
}

// --mark into a pipe, a row blinking inside its dimmed part: the cells
// after the blink are dim still.
TEST_F(ShowProgram, TheWindowMarkedInAPipeWhereBlinkEndsInTheDimmedPart) {
    std::string picture = "ab\x1b[5mcd\x1b[0mefghijklmn\r\n";
    for (int row = 2; row <= 30; ++row) picture += "row " + std::to_string(row) + "\r\n";
    writeText(dir_.file("blink.ans"), picture);
    const ProgramResult shown =
        run({"--show", "blink.ans", "--mark", "--top", "1", "--left", "11", "--color=always"});
    ASSERT_EQ(shown.exitStatus, 0) << shown.errors;
    testing::TerminalModel terminal(2, kScreenColumns);
    terminal.feed(shown.output.substr(0, shown.output.find('\n')));
    const Frame row = terminal.screen();
    for (int at = 0; at < 14; ++at) {
        EXPECT_EQ(row.at(0, at).style.dim, at < 10) << "cell " << at;
        EXPECT_EQ(row.at(0, at).style.blink, at == 2 || at == 3) << "cell " << at;
    }
}

class ShowInTmux : public ShowProgram {
protected:
    void SetUp() override {
        ShowProgram::SetUp();
        if (!testing::TmuxSession::installed()) GTEST_SKIP() << "tmux is not installed";
        writeText(dir_.file("hundred.ans"), hundredRows());
    }

    // A shell command that runs karvelo with `arguments` and notes its
    // status and the terminal's modes before and after.
    std::string command(const std::string& arguments, const std::string& prefix = "") const {
        return "cd '" + dir_.path().string() + "' && stty -g > modes.before; " + prefix + "'" +
               KARVELO_BINARY + "' " + arguments +
               "; echo $? > status; stty -g > modes.after; sleep 120";
    }

    void expectEndedWith(const std::string& status) {
        ASSERT_TRUE(waitForFile(dir_.file("status")));
        EXPECT_EQ(fileText(dir_.file("status")), status + "\n");
        ASSERT_TRUE(waitForFile(dir_.file("modes.after")));
        EXPECT_EQ(fileText(dir_.file("modes.before")), fileText(dir_.file("modes.after")));
    }
};

// Full screen, 80 x 24 and 80 x 25: the status line, the keys, the board's
// window drawn as it is and the rest dim, the end by q, Esc or Enter.
TEST_F(ShowInTmux, ThePictureScrolls) {
    const std::pair<int, const char*> runs[] = {{24, "q"}, {25, "Escape"}, {24, "Enter"}};
    for (const auto& [lines, end] : runs) {
        SCOPED_TRACE(std::to_string(lines) + " lines, ended by " + end);
        std::filesystem::remove(dir_.file("status"));
        std::filesystem::remove(dir_.file("modes.after"));
        testing::TmuxSession session(command("--show hundred.ans"), 80, lines);
        ASSERT_TRUE(session.available());
        const std::string shown = std::to_string(lines - 1);
        ASSERT_TRUE(session.waitFor(" rows 1-" + shown +
                                    " of 100 | board: the last screen, rows 77-100 and a "
                                    "blank row 24"))
            << session.captureText();
        std::vector<std::string> rows = session.capture();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(lines));
        // The window's rows with the line round it on column 61.
        const auto edged = [](const std::string& text) {
            return text + std::string(60 - text.size(), ' ') + "\u2502";
        };
        EXPECT_EQ(rows[0], "row 1");
        EXPECT_EQ(rows[static_cast<std::size_t>(lines - 2)], "row " + shown);
        // Row 1 is not on the board: dim from its first cell.
        EXPECT_NE(before(session.captureColoured(), 0, "row 1").find("\x1b[2m"), std::string::npos);

        session.sendKeys("PgDn");
        ASSERT_TRUE(session.waitFor(" rows " + std::to_string(lines) + "-"))
            << session.captureText();
        EXPECT_EQ(session.capture()[0], "row " + std::to_string(lines));
        session.sendKeys("Down");
        ASSERT_TRUE(session.waitFor(" rows " + std::to_string(lines + 1) + "-"));
        session.sendKeys("Up");
        ASSERT_TRUE(session.waitFor(" rows " + std::to_string(lines) + "-"));
        session.sendKeys("End");
        const int top = 100 - (lines - 1) + 1;
        ASSERT_TRUE(session.waitFor(" rows " + std::to_string(top) + "-100 of 100"))
            << session.captureText();
        rows = session.capture();
        EXPECT_EQ(rows[0], edged("row " + std::to_string(top)));
        // Row 90 is on the board: drawn as it is, with no dim before it.
        const int line90 = 90 - top;
        EXPECT_EQ(rows[static_cast<std::size_t>(line90)], edged("row 90"));
        EXPECT_EQ(before(session.captureColoured(), line90, "row 90").find("\x1b[2m"),
                  std::string::npos)
            << session.captureColoured();
        session.sendKeys("Home");
        ASSERT_TRUE(session.waitFor(" rows 1-"));
        EXPECT_EQ(fileText(dir_.file("status")), "") << "ended before its key";

        session.sendKeys(end);
        expectEndedWith("0");
        EXPECT_EQ(session.captureText().find("row "), std::string::npos) << session.captureText();
    }
}

// The cells of a pane's coloured capture, `lines` of them, as they look.
testing::TerminalModel seenOnTheTerminal(const std::string& coloured, int lines) {
    testing::TerminalModel terminal(lines + 1, kScreenColumns);
    std::string fed;
    for (const char c : coloured) fed += c == '\n' ? std::string("\r\n") : std::string(1, c);
    terminal.feed(fed);
    return terminal;
}

// A view moved line by line and page by page, up and down, shows what the
// same view drawn afresh shows, cell for cell: the rows that the
// terminal scrolled, the rows drawn into the gap and the status line that
// stayed, on 80 x 24 and 80 x 25, for a picture with rows alike (which a
// scroll could take for one another). The resize to 70 columns and back
// draws the view afresh.
TEST_F(ShowInTmux, AScrolledViewShowsWhatAFreshDrawingShows) {
    writeText(dir_.file("rows.ans"), colouredRows());
    for (const int lines : {24, 25}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        std::filesystem::remove(dir_.file("status"));
        std::filesystem::remove(dir_.file("modes.after"));
        testing::TmuxSession session(command("--show rows.ans"), 80, lines);
        ASSERT_TRUE(session.available());
        const int page = lines - 1;
        int first = 1;
        // The whole status line, to its end: the line is drawn last, so the
        // frame before it has arrived too.
        const auto shows = [&](int row) {
            return " rows " + std::to_string(row) + "-" + std::to_string(row + page - 1) +
                   " of 121 | board: the last screen, rows 98-121 and a blank row 24\n";
        };
        ASSERT_TRUE(session.waitFor(shows(first))) << session.captureText();
        // Down to row 10 and back, the status's first figure a digit longer
        // and shorter again; a page down and up; lines up and down.
        const std::pair<const char*, int> keys[] = {
            {"Down", 1},    {"Down", 1}, {"Down", 1},     {"Down", 1}, {"Down", 1}, {"Down", 1},
            {"Down", 1},    {"Down", 1}, {"Down", 1},     {"Up", -1},  {"Down", 1}, {"Down", 1},
            {"PgDn", page}, {"Up", -1},  {"PgUp", -page}, {"Up", -1},  {"Up", -1},  {"Up", -1},
            {"Down", 1},    {"Down", 1}, {"Up", -1}};
        int pressed = 0;
        for (const auto& [key, moves] : keys) {
            session.sendKeys(key);
            first += moves;
            ASSERT_TRUE(session.waitFor(shows(first))) << key << "\n" << session.captureText();
            if (++pressed % 3 != 0) continue;
            const std::string scrolled = session.captureColoured();
            session.resize(70, lines);
            ASSERT_TRUE(session.waitFor(", columns 1-70 |")) << session.captureText();
            session.resize(80, lines);
            ASSERT_TRUE(session.waitFor(shows(first))) << session.captureText();
            EXPECT_EQ(seenOnTheTerminal(scrolled, lines)
                          .differenceFrom(
                              seenOnTheTerminal(session.captureColoured(), lines).screen(), false),
                      "")
                << "after " << pressed << " keys";
        }
        session.sendKeys("q");
        expectEndedWith("0");
    }
}

// Into a pipe, a picture's rows show the same in less -R as written
// straight to the terminal, colour for colour, also when less has scrolled
// and draws a row after its own prompt: each row stands alone.
TEST_F(ShowInTmux, APipeShowsTheSameInLessAsOnTheTerminal) {
    if (std::system("command -v less >/dev/null 2>&1") != 0) GTEST_SKIP() << "less is missing";
    writeText(dir_.file("walk.ans"), attributeWalk());
    writeText(dir_.file("rows.ans"), colouredRows());
    // The screen once it has not changed for a while.
    const auto settled = [](const testing::TmuxSession& session) {
        std::string shown = session.captureColoured();
        for (int wait = 0; wait < 100; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::string now = session.captureColoured();
            if (now == shown) break;
            shown = std::move(now);
        }
        std::vector<std::string> lines;
        std::istringstream in(shown);
        for (std::string line; lines.size() < 24 && std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    };
    const std::pair<const char*, int> pictures[] = {{"walk.ans", 0}, {"rows.ans", 2}};
    for (const auto& [picture, scrolled] : pictures) {
        SCOPED_TRACE(picture);
        const std::string show = "cd '" + dir_.path().string() + "' && '" + KARVELO_BINARY +
                                 "' --show " + picture + " --color=always | ";
        testing::TmuxSession straight(
            show + "tail -n +" + std::to_string(1 + scrolled) + " | head -n 24; sleep 120", 80, 25);
        testing::TmuxSession paged(show + "LESSCHARSET=utf-8 less -R; sleep 120", 80, 25);
        ASSERT_TRUE(straight.available() && paged.available());
        ASSERT_FALSE(settled(paged).empty());
        for (int line = 0; line < scrolled; ++line) paged.sendKeys("j");
        EXPECT_EQ(settled(paged), settled(straight));
    }
}

// On 80 x 24 a board's 25 rows do not fit: the cursor keys scroll it, so
// that its last row is seen, and another key ends it.
TEST_F(ShowInTmux, ABoardScrollsOnASmallTerminal) {
    ASSERT_EQ(run({"pic.ans", "pic.brd"}).exitStatus, 0);
    testing::TmuxSession session(command("--show pic.brd"), 80, 24);
    ASSERT_TRUE(session.available());
    ASSERT_TRUE(session.waitFor(" board rows 1-23 of 25 | Up and Down scroll, q ends"))
        << session.captureText();
    EXPECT_EQ(session.capture()[0], "\u2588\u2593\u2592\u2591 Hi\u253c");
    session.sendKeys("Down");
    ASSERT_TRUE(session.waitFor(" board rows 2-24 of 25")) << session.captureText();
    session.sendKeys("End");
    ASSERT_TRUE(session.waitFor(" board rows 3-25 of 25")) << session.captureText();
    EXPECT_EQ(session.capture()[22], std::string(59, ' ') + "?");
    session.sendKeys("Home");
    ASSERT_TRUE(session.waitFor(" board rows 1-23 of 25")) << session.captureText();
    EXPECT_EQ(fileText(dir_.file("status")), "") << "ended by a key that scrolls";
    session.sendKeys("x");
    expectEndedWith("0");
}

// b on a picture that left the cursor on row 25 shows the board that the
// conversion writes, cell for cell: its 25 rows as --show of the board
// shows them, the blank row before the last included, on 80 x 25 and
// 80 x 24 (each seen a page at the board's first row and at End).
TEST_F(ShowInTmux, TheBoardsViewOfTheLastScreenIsTheBoard) {
    // 40 rows and the empty row 41 that the last line feed leaves the
    // cursor on: the default window is rows 18 to 41.
    std::string picture;
    for (int row = 1; row <= 40; ++row) {
        picture += "\x1b[0;3" + std::to_string(row % 8) + ";4" + std::to_string(row / 8 % 8) +
                   "mrow " + std::to_string(row) + " \xDC\xDF\xDB\xB1\xDD\r\n";
    }
    writeText(dir_.file("last.ans"), picture);
    ASSERT_EQ(run({"last.ans", "last.brd"}).exitStatus, 0);
    using BoardRows = std::vector<std::vector<FrameCell>>;
    // A cell as it looks: of a blank, only its background, the terminal's
    // own taken as black.
    const auto looks = [](FrameCell cell) {
        if (cell.glyph == U' ') {
            cell.style =
                CellStyle{-1, cell.style.background == -1 ? short{0} : cell.style.background};
        }
        return cell;
    };
    // The window's columns of the lines a session shows, as the board's
    // rows from `firstRow` on.
    const auto take = [&looks](const testing::TmuxSession& session, int lines, int shown,
                               int firstRow, BoardRows& rows) {
        const Frame seen = seenOnTheTerminal(session.captureColoured(), lines).screen();
        for (int line = 0; line < shown && firstRow + line <= kBoardRows; ++line) {
            std::vector<FrameCell>& cells = rows[static_cast<std::size_t>(firstRow + line - 1)];
            cells.clear();
            for (int column = 0; column < kBoardColumns; ++column) {
                cells.push_back(looks(seen.at(line, column)));
            }
        }
    };
    const auto ended = [this] {
        expectEndedWith("0");
        std::filesystem::remove(dir_.file("status"));
        std::filesystem::remove(dir_.file("modes.after"));
    };
    for (const int lines : {25, 24}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        BoardRows board(kBoardRows);
        {
            testing::TmuxSession session(command("--show last.brd"), 80, lines);
            ASSERT_TRUE(session.available());
            if (lines == kBoardRows) {
                ASSERT_TRUE(session.waitFor("row 40")) << session.captureText();
                take(session, lines, lines, 1, board);
            } else {
                ASSERT_TRUE(session.waitFor(" board rows 1-23 of 25")) << session.captureText();
                take(session, lines, 23, 1, board);
                session.sendKeys("End");
                ASSERT_TRUE(session.waitFor(" board rows 3-25 of 25")) << session.captureText();
                take(session, lines, 23, 3, board);
            }
            session.sendKeys("q");
            ended();
        }
        BoardRows viewed(kBoardRows);
        {
            testing::TmuxSession session(command("--show last.ans"), 80, lines);
            ASSERT_TRUE(session.available());
            ASSERT_TRUE(session.waitFor("rows 18-41 and a blank row 24")) << session.captureText();
            const int shown = lines - 1;
            // The board's 25 lines end the view, after the picture's rows
            // 1 to 17.
            session.sendKeys("b");
            session.sendKeys("End");
            ASSERT_TRUE(session.waitFor("-41 of 41 ")) << session.captureText();
            take(session, lines, shown, kBoardRows - shown + 1, viewed);
            session.sendKeys("Home");
            for (int down = 0; down < 17; ++down) session.sendKeys("Down");
            ASSERT_TRUE(session.waitFor(" rows 18-")) << session.captureText();
            take(session, lines, shown, 1, viewed);
            session.sendKeys("q");
            ended();
        }
        for (std::size_t row = 0; row < board.size(); ++row) {
            ASSERT_EQ(board[row].size(), static_cast<std::size_t>(kBoardColumns)) << row + 1;
            // The board's last row holds 58 of the window's cells.
            const std::size_t columns =
                row + 1 == kBoardRows ? kLastRowColumns : static_cast<std::size_t>(kBoardColumns);
            for (std::size_t column = 0; column < columns; ++column) {
                const FrameCell& want = board[row][column];
                const FrameCell& got = viewed[row][column];
                EXPECT_TRUE(got == want)
                    << "board row " << row + 1 << ", cell " << column << ": "
                    << static_cast<int>(got.glyph) << " " << got.style.foreground << "/"
                    << got.style.background << (got.style.dim ? " dim" : "") << ", not "
                    << static_cast<int>(want.glyph) << " " << want.style.foreground << "/"
                    << want.style.background << (want.style.dim ? " dim" : "");
                if (!(got == want)) break;
            }
        }
    }
}

// A terminal resized while the view is shown is drawn again at its size.
TEST_F(ShowInTmux, FollowsAResize) {
    testing::TmuxSession session(command("--show hundred.ans --top 30"), 80, 24);
    ASSERT_TRUE(session.available());
    ASSERT_TRUE(session.waitFor(" rows 30-52 of 100 | board: --top 30 | b board, m losses, q ends"))
        << session.captureText();
    session.resize(70, 30);
    ASSERT_TRUE(session.waitFor(" rows 30-58 of 100, columns 1-70 |")) << session.captureText();
    session.sendKeys("q");
    expectEndedWith("0");
}

// Ctrl-C ends the view, gives the terminal back and ends the program by
// the signal.
TEST_F(ShowInTmux, CtrlCEndsIt) {
    for (const char* file : {"hundred.ans", "pic.brd"}) {
        SCOPED_TRACE(file);
        if (std::string(file) == "pic.brd") {
            ASSERT_EQ(run({"pic.ans", "pic.brd"}).exitStatus, 0);
        }
        std::filesystem::remove(dir_.file("status"));
        std::filesystem::remove(dir_.file("modes.after"));
        testing::TmuxSession session(command(std::string("--show ") + file), 80, 25);
        ASSERT_TRUE(session.available());
        ASSERT_TRUE(session.waitFor(std::string(file) == "pic.brd" ? "Hi" : "row 1"));
        session.sendKeys("C-c");
        expectEndedWith("130");
        EXPECT_EQ(session.paneFormat("#{cursor_flag} #{keypad_cursor_flag}"), "1 0");
    }
}

// Standard input from /dev/null: the keys come from the terminal the view
// is on, and the program waits for them without spinning.
TEST_F(ShowInTmux, KeysFromTheTerminalWhenStandardInputIsNotIt) {
    ASSERT_EQ(run({"pic.ans", "pic.brd"}).exitStatus, 0);
    for (const char* file : {"hundred.ans", "pic.brd"}) {
        SCOPED_TRACE(file);
        for (const char* name : {"status", "modes.after", "pid"}) {
            std::filesystem::remove(dir_.file(name));
        }
        testing::TmuxSession session(
            "cd '" + dir_.path().string() +
                "' && stty -g > modes.before; sh -c 'echo $$ > pid; exec \"$0\" --show " + file +
                "' '" + KARVELO_BINARY +
                "' < /dev/null; echo $? > status; stty -g > modes.after; sleep 120",
            80, 25);
        ASSERT_TRUE(session.available());
        const bool board = std::string(file) == "pic.brd";
        ASSERT_TRUE(session.waitFor(board ? "Hi" : " rows 1-24 of 100")) << session.captureText();
        ASSERT_TRUE(waitForFile(dir_.file("pid")));
        const std::string pid =
            fileText(dir_.file("pid")).substr(0, fileText(dir_.file("pid")).find('\n'));
        const auto cpuTicks = [&pid] {
            std::istringstream stat(testing::fileText("/proc/" + pid + "/stat"));
            std::string field;
            long ticks = 0;
            for (int at = 1; stat >> field; ++at) {
                if (at == 14 || at == 15) ticks += std::stol(field);
            }
            return ticks;
        };
        const long waiting = cpuTicks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        // Waiting for a key takes next to no processor time (a loop that
        // spins takes all of the second).
        EXPECT_LT(cpuTicks() - waiting, 20);
        EXPECT_EQ(fileText(dir_.file("status")), "") << "ended before its key";
        if (!board) {
            session.sendKeys("PgDn");
            ASSERT_TRUE(session.waitFor(" rows 25-")) << session.captureText();
        }
        session.sendKeys("q");
        expectEndedWith("0");
    }
}

// A signal from outside while the view is shown gives the terminal back
// too, and the program ends by it.
TEST_F(ShowInTmux, ASignalEndsItAndGivesTheTerminalBack) {
    const std::pair<int, const char*> cases[] = {
        {SIGINT, "130"}, {SIGTERM, "143"}, {SIGHUP, "129"}};
    for (const auto& [signal, status] : cases) {
        SCOPED_TRACE(signal);
        for (const char* name : {"status", "modes.after", "pid"}) {
            std::filesystem::remove(dir_.file(name));
        }
        testing::TmuxSession session(
            "cd '" + dir_.path().string() +
                "' && stty -g > modes.before; sh -c 'echo $$ > pid; exec \"$0\" --show "
                "hundred.ans' '" +
                KARVELO_BINARY + "'; echo $? > status; stty -g > modes.after; sleep 120",
            80, 25);
        ASSERT_TRUE(session.available());
        ASSERT_TRUE(session.waitFor(" rows 1-24 of 100")) << session.captureText();
        ASSERT_TRUE(waitForFile(dir_.file("pid")));
        ::kill(std::stoi(fileText(dir_.file("pid"))), signal);
        expectEndedWith(status);
        EXPECT_EQ(session.paneFormat("#{cursor_flag} #{keypad_cursor_flag}"), "1 0");
    }
}

// No terminal to read keys from (no controlling terminal, standard input
// not a terminal): one drawing, and the program ends, the view left on the
// terminal.
TEST_F(ShowInTmux, NoKeysToReadDrawsOnce) {
    testing::TmuxSession session(command("--show hundred.ans < /dev/null", "setsid -w "), 80, 25);
    ASSERT_TRUE(session.available());
    expectEndedWith("0");
    const std::vector<std::string> rows = session.capture();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "row 1");
    EXPECT_EQ(session.paneFormat("#{cursor_flag} #{keypad_cursor_flag}"), "1 0");
}

// Every end of --show on a terminal that fails gives the terminal back
// untouched and ends its line: the message starts a line, and so does what
// follows it.
TEST_F(ShowInTmux, FailuresLeaveTheTerminalAsItWas) {
    testing::writeBytes(dir_.file("short.brd"), std::vector<std::uint8_t>(4000, 1));
    const std::pair<std::string, std::string> cases[] = {
        {"missing.ans", "No such file or directory"},
        {"short.brd", "too short to hold a board's tiles"},
        {"/dev/null", "not a regular file or a pipe"},
        {"hundred.ans --top 77", "the picture is 100 rows high; --top can be 1 to 76"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        std::filesystem::remove(dir_.file("status"));
        std::filesystem::remove(dir_.file("modes.after"));
        testing::TmuxSession session(
            "cd '" + dir_.path().string() +
                "' && stty -g > modes.before; '" KARVELO_BINARY "' --show " + arguments +
                "; echo \"status $?\"; echo $? > status; stty -g > modes.after; sleep 120",
            80, 25);
        ASSERT_TRUE(session.available());
        expectEndedWith("0");
        const std::string name = arguments.substr(0, arguments.find(' '));
        const std::vector<std::string> rows = session.capture();
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], "karvelo: " + name + ": " + message);
        EXPECT_EQ(rows[1], "status 1");
        EXPECT_EQ(session.paneFormat("#{cursor_flag} #{keypad_cursor_flag}"), "1 0");
    }
}

}  // namespace
}  // namespace karvelo
