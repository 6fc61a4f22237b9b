// --png: the built karvelo writing what --show shows as a PNG, read back
// with libspng and held cell by cell to the glyphs of the VGA font; its
// failures as a user meets them (a missing folder, a folder of someone
// else's, /dev/full, a missing font, wrong usage) and, through injected host
// failures, the ones no real file gives.
#include "forms/show_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "convert/tile_writer.h"
#include "forms/show.h"
#include "support/faulty_file_services.h"
#include "support/png_image.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace karvelo {
namespace {

using testing::Call;
using testing::cellMismatch;
using testing::DecodedImage;
using testing::decodePng;
using testing::Fault;
using testing::FaultyFileServices;
using testing::ProgramResult;
using testing::ProgramRun;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;
using testing::writeText;

// A board's tiles start at this offset, as runs of three bytes: a count, an element and a colour.
// With runs of one tile, tile n (from 0) has its element at 53 + 3n + 1 and its colour one byte
// later.
constexpr std::size_t kTileData = 53;

// An image that is there before a run: a PNG's signature, so that it may be
// replaced, and bytes of its own.
const std::string kKeptImage = std::string("\x89PNG\r\n\x1a\n") + "kept";

// Runs the built program with `folder` as its working folder, so the tests can give bare file
// names and expect the same bare names back in the messages. Standard error is kept apart from
// standard output, since several tests hold the two to different texts.
ProgramResult karvelo(std::vector<std::string> arguments, const std::string& folder,
                      std::vector<std::pair<std::string, std::string>> environment = {}) {
    ProgramRun run;
    run.arguments = {KARVELO_BINARY};
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    run.folder = folder;
    run.setEnvironment = std::move(environment);
    run.separateErrors = true;
    return testing::runProgram(run);
}

// Empty when the bytes do not decode as a PNG, so callers assert on the result before they look
// into it. With `headerOnly` the callers here use nothing but the width and the height.
std::optional<DecodedImage> imageFile(const std::string& path, bool headerOnly = false) {
    return decodePng(readBytes(path), headerOnly);
}

// Both fonts are loaded once, at the first call for either width, and live until the process ends,
// so the reference returned stays valid across tests. A missing font throws when its own width is
// asked for, not when the other is.
const CellFont& font(CellWidth width) {
    static const std::optional<CellFont> eight = testing::installedFont(CellWidth::Eight);
    static const std::optional<CellFont> nine = testing::installedFont(CellWidth::Nine);
    const std::optional<CellFont>& font = width == CellWidth::Nine ? nine : eight;
    if (!font) throw std::runtime_error("the fonts of fonts-pc are not installed (tools/deps)");
    return *font;
}

// The cell a marked image draws at picture row `row`, column `column` of
// `cell` for `window`: as it is inside, a yellow line on the cells just
// outside it (corners, sides, above and below), dimmed elsewhere.
ImageCell markedCell(const ScreenCell& cell, std::int64_t row, int column,
                     const BoardWindow& window) {
    const int before = window.left - 1;
    const int after = window.left + kBoardColumns;
    const bool besideRows = row >= window.top && row <= window.lastRow();
    const bool aboveOrBelow = row == window.top - 1 || row == window.lastRow() + 1;
    constexpr std::uint8_t kYellow = 0x0E;
    if (besideRows && (column == before || column == after)) return {179, kYellow, false};
    if (aboveOrBelow && column >= before && column <= after) {
        const bool above = row == window.top - 1;
        if (column == before) return {static_cast<std::uint8_t>(above ? 218 : 192), kYellow, false};
        if (column == after) return {static_cast<std::uint8_t>(above ? 191 : 217), kYellow, false};
        return {196, kYellow, false};
    }
    return {cell.character, cell.attribute, !window.contains(row, column)};
}

std::vector<ImageCell> imageCells(const TextScreen& screen, int columns,
                                  std::optional<BoardWindow> marked = std::nullopt) {
    std::vector<ImageCell> cells;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const ScreenCell& cell = screen.cell(row, column);
            cells.push_back(marked ? markedCell(cell, row, column, *marked)
                                   : ImageCell{cell.character, cell.attribute, false});
        }
    }
    return cells;
}

// A board whose tiles show the table of characters and attributes: element
// 53 for the low characters 1-31, 127 and 176-223 (drawn in colour 7), the
// dark shade in every attribute (both colours show, blink among them), the
// line-drawing cross and the full block in a few.
std::vector<std::uint8_t> tableBoard() {
    // The bytes before the tiles are left at zero; the tests that draw this board look at its
    // tiles alone.
    std::vector<std::uint8_t> board(kTileData, 0);
    // Each call adds a run of one tile, so the number of calls is the number of cells filled.
    const auto run = [&board](std::uint8_t element, std::uint8_t colour) {
        board.insert(board.end(), {1, element, colour});
    };
    // For element 53 the third byte is the character to show, not a colour, which is why the loop
    // counter goes where the other runs put an attribute. These three steps add 31 + 1 + 48 = 80
    // tiles.
    for (int c = 1; c <= 31; ++c) run(53, static_cast<std::uint8_t>(c));
    run(53, 127);
    for (int c = 176; c <= 223; ++c) run(53, static_cast<std::uint8_t>(c));
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end. Its 256 tiles bring the count to 336, and the 16 of the next loop to 352; the filler
    // after that adds 1148 to reach the 1500 tiles of a 60 by 25 board.
    for (int attribute = 0; attribute < 256; ++attribute) {
        run(22, static_cast<std::uint8_t>(attribute));
    }
    for (const std::uint8_t colour : std::initializer_list<std::uint8_t>{0x07, 0x1F, 0x9E, 0x4C}) {
        run(31, colour);
        run(21, colour);
        run(19, colour);
        run(0, colour);
    }
    while (board.size() < kTileData + 3 * 1500) run(23, 0x1A);
    // The length is now 53 + 3 * 1500 = 4553 bytes, ending exactly with the last tile.
    return board;
}

class ShowImageTest : public ::testing::Test {
protected:
    // Asking for the font here makes a machine without it fail before the test body runs, with the
    // message that says what to install, rather than later in a comparison of cells.
    void SetUp() override { (void)font(CellWidth::Eight); }
    std::string file(std::string_view name) const { return dir_.file(name); }
    TempDir dir_;
};

TEST_F(ShowImageTest, ABoardIsItsTilesInTheVgaGlyphs) {
    writeBytes(file("table.brd"), tableBoard());
    TextScreen screen;
    // The expected cells come from drawing the same bytes in this process. The board must fill
    // every cell: were it short, the rest of the screen would hold cells that no tile set, and the
    // comparison below would prove less than it seems to.
    ASSERT_TRUE(drawBoard(tableBoard(), screen) >= kBoardCells);
    const std::vector<ImageCell> expected = imageCells(screen, kBoardColumns);
    for (const CellWidth width : {CellWidth::Eight, CellWidth::Nine}) {
        // Both widths write to the same name, so the second pass also replaces an image that is
        // already there.
        std::vector<std::string> arguments = {"--png", "table.png", "table.brd"};
        // A board is all window: marking it changes nothing.
        if (width == CellWidth::Nine) arguments.insert(arguments.begin(), {"--nine-dot", "--mark"});
        const ProgramResult result = karvelo(arguments, dir_.path());
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(result.output + result.errors, "");
        const std::optional<DecodedImage> image = imageFile(file("table.png"));
        ASSERT_TRUE(image);
        // 60 columns of 9 or 8 dots make 540 or 480 across, and 25 rows of 16 dots make 400 down,
        // whichever width is chosen.
        EXPECT_EQ(image->width, width == CellWidth::Nine ? 540 : 480);
        EXPECT_EQ(image->height, 400);
        EXPECT_EQ(cellMismatch(*image, font(width), expected, kBoardColumns), "")
            << dotsAcross(width) << " dots";
    }
}

// A picture of 25 rows is its screen, 80 columns across; marked, the cells
// outside the board's window are at half brightness: the columns beside
// the board's 60, and row 1, since the picture leaves the cursor on row 25
// and the board gets the screen taken back a row up.
TEST_F(ShowImageTest, APictureIsTheScreenItDraws) {
    std::string picture;
    for (int row = 0; row < 24; ++row) {
        // Every row opens with its own colours. Row 12, for example, gets 30 + 12 % 8 = 34 and 40
        // + 12 % 7 = 45, then ;1 and ;5 since 12 divides by 3 and by 4: the sequence is
        // ESC[34;45;1;5m.
        picture += "\x1b[" + std::to_string(30 + row % 8) + ";" + std::to_string(40 + row % 7) +
                   (row % 3 == 0 ? ";1" : "") + (row % 4 == 0 ? ";5" : "") + "m";
        // No line end is written: 80 characters fill a row and the next one begins by wrapping.
        // After 24 rows the cursor is therefore on row 25 without having scrolled the first row
        // away.
        for (int column = 0; column < 80; ++column) {
            // Even columns take the bytes 0xB0 to 0xDF, the shades, lines and blocks, and odd ones
            // 'A' to 'z'. Neither range holds a control character or the escape byte, so each byte
            // fills exactly one cell. Row 2, column 4 gives 0xB0 + 6 = 0xB6.
            picture += static_cast<char>(column % 2 == 0 ? 0xB0 + (row + column) % 48
                                                         : 'A' + (row * 80 + column) % 58);
        }
    }
    writeText(file("pic.ans"), picture);
    FaultyFileServices host;
    const std::optional<ShownCells> shown = shownCells(host, file("pic.ans"), kScreenRows);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->height, kScreenRows);
    ASSERT_TRUE(shown->window);
    EXPECT_EQ(shown->window->top, 2);
    // The cells are copied to a TextScreen so that imageCells can list them. ShownCells counts its
    // rows and the cells in them from 0, the screen from 1, hence the two subtractions.
    TextScreen screen;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            screen.setCell(row, column, shown->row(row - 1)[static_cast<std::size_t>(column - 1)]);
        }
    }
    for (const bool mark : {false, true}) {
        for (const CellWidth width : {CellWidth::Eight, CellWidth::Nine}) {
            SCOPED_TRACE(std::to_string(dotsAcross(width)) + (mark ? " dots, marked" : " dots"));
            // The options come after the file names here, where the board's test puts them first;
            // both orders have to work.
            std::vector<std::string> arguments = {"--png", "pic.png", "pic.ans"};
            if (mark) arguments.push_back("--mark");
            if (width == CellWidth::Nine) arguments.push_back("--nine-dot");
            const ProgramResult result = karvelo(arguments, dir_.path());
            ASSERT_EQ(result.exitStatus, 0) << result.errors;
            const std::optional<DecodedImage> image = imageFile(file("pic.png"));
            ASSERT_TRUE(image);
            // 80 columns make 720 dots across at 9 dots and 640 at 8. The expected cells below
            // carry a window only in the marked runs, so an image that dims anything without being
            // asked to fails.
            EXPECT_EQ(image->width, width == CellWidth::Nine ? 720 : 640);
            EXPECT_EQ(image->height, 400);
            const std::vector<ImageCell> expected =
                imageCells(screen, kScreenColumns, mark ? shown->window : std::nullopt);
            EXPECT_EQ(cellMismatch(*image, font(width), expected, kScreenColumns), "");
        }
    }
}

// A real picture that never scrolls is 25 rows; one whose last character
// fills row 25 wraps at once, scrolling its first row off: 26 rows, the
// last one blank.
TEST_F(ShowImageTest, RealPicturesAreTheRowsTheyDraw) {
    const std::pair<const char*, int> cases[] = {{"bs-ansilove.ans", 25},
                                                 {"andyh-ansilove.ans", 26}};
    for (const auto& [name, rows] : cases) {
        SCOPED_TRACE(name);
        const std::string picture = std::string(KARVELO_CORPUS_DIR) + "/" + name;
        // The skip leaves the test body at once, so one missing picture also passes over the cases
        // after it.
        if (!std::filesystem::exists(picture)) {
            GTEST_SKIP() << "no picture corpus beside the project";
        }
        const ProgramResult result = karvelo({"--png", "real.png", picture}, dir_.path());
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        // The header is enough, since only the number of rows is in question: 25 rows are 400 dots
        // high and 26 are 416.
        const std::optional<DecodedImage> image = imageFile(file("real.png"), true);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 640);
        EXPECT_EQ(image->height, rows * kCellHeight);
    }
}

// A tall picture's image is its whole drawn picture; --top and --left put
// the marked window where they say, --lf draws a text written on Linux as
// its lines, and a --top past the last window makes no image.
TEST_F(ShowImageTest, TheWholePictureAndTheChosenWindow) {
    std::string text;
    for (int row = 1; row <= 100; ++row) {
        text += "\x1b[3" + std::to_string(1 + row % 7) + "mrow " + std::to_string(row) +
                (row < 100 ? "\r\n" : "");
    }
    writeText(file("tall.ans"), text);
    FaultyFileServices host;
    const std::optional<ShownCells> shown =
        shownCells(host, file("tall.ans"), kMostImageRows, {40, 11, false});
    ASSERT_TRUE(shown && shown->window);
    ASSERT_EQ(shown->height, 100);
    EXPECT_EQ(shown->window->top, 40);
    EXPECT_EQ(shown->window->left, 11);
    const ProgramResult result = karvelo(
        {"--png", "tall.png", "--mark", "--top", "40", "--left", "11", "tall.ans"}, dir_.path());
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const std::optional<DecodedImage> image = imageFile(file("tall.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height, 100 * kCellHeight);
    std::vector<ImageCell> expected;
    for (int row = 1; row <= 100; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const ScreenCell& cell = shown->row(row - 1)[static_cast<std::size_t>(column - 1)];
            expected.push_back(markedCell(cell, row, column, *shown->window));
        }
    }
    // Row 40, column 11 is the window's first cell; column 10 holds the line
    // round it, column 9 is dimmed.
    EXPECT_FALSE(expected[39 * kScreenColumns + 10].dimmed);
    EXPECT_EQ(expected[39 * kScreenColumns + 9].character, 179);
    EXPECT_FALSE(expected[39 * kScreenColumns + 9].dimmed);
    EXPECT_TRUE(expected[39 * kScreenColumns + 8].dimmed);
    EXPECT_EQ(cellMismatch(*image, font(CellWidth::Eight), expected, kScreenColumns), "");

    const ProgramResult past =
        karvelo({"--png", "past.png", "--top", "77", "tall.ans"}, dir_.path());
    EXPECT_EQ(past.exitStatus, 1);
    EXPECT_EQ(past.errors,
              "karvelo: tall.ans: the picture is 100 rows high; --top can be 1 to 76\n");
    EXPECT_FALSE(std::filesystem::exists(file("past.png")));

    writeText(file("linux.txt"), "one\ntwo");
    const std::optional<ShownCells> lines =
        shownCells(host, file("linux.txt"), kMostImageRows, {std::nullopt, 1, true});
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->row(1)[0].character, 't');
}

// Standard output gets the same image; a terminal gets none.
TEST_F(ShowImageTest, StandardOutput) {
    writeBytes(file("table.brd"), tableBoard());
    // This file is the reference: standard output is compared with it byte for byte, not just as a
    // decoded picture.
    ASSERT_EQ(karvelo({"--png", "table.png", "table.brd"}, dir_.path()).exitStatus, 0);
    const ProgramResult result = karvelo({"--png", "-", "table.brd"}, dir_.path());
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.output, testing::readText(file("table.png")));

    // The refusal is tried in this process, where the ports say outright that standard output is a
    // terminal, so the case needs no real one. The error lines are gathered in a string through
    // the last port.
    FaultyFileServices host;
    std::string errors;
    ImagePorts ports{host, "", 1, true, [&errors](std::string_view line) { errors += line; }};
    EXPECT_EQ(writeShowImage({"-", file("table.brd")}, ports), 1);
    EXPECT_EQ(errors, "karvelo: standard output: is a terminal; an image is not written to it\n");
}

// A picture from standard input, a pipe or a process substitution gives the
// image its file gives, to a file or to standard output.
TEST_F(ShowImageTest, APictureFromStandardInputOrAPipe) {
    writeText(file("pic.ans"), "\x1b[2J\x1b[1;33;44m\xdb\xb2 from a pipe\x1b[0m\r\nrow 2");
    ASSERT_EQ(karvelo({"--png", "file.png", "pic.ans"}, dir_.path()).exitStatus, 0);
    const std::vector<std::uint8_t> expected = readBytes(file("file.png"));
    ASSERT_TRUE(decodePng(expected));
    for (const std::string commandLine :
         {"\"$0\" --png piped.png - < pic.ans", "cat pic.ans | \"$0\" --png piped.png -",
          "\"$0\" --png piped.png <(cat pic.ans)", "cat pic.ans | \"$0\" --png - - > piped.png"}) {
        std::filesystem::remove(file("piped.png"));
        ProgramRun run;
        run.arguments = {"/bin/bash", "-c", commandLine, KARVELO_BINARY};
        run.folder = dir_.path();
        run.separateErrors = true;
        const ProgramResult result = testing::runProgram(run);
        EXPECT_EQ(result.exitStatus, 0) << commandLine << ": " << result.errors;
        EXPECT_EQ(readBytes(file("piped.png")), expected) << commandLine;
    }
}

// In a real terminal an image to standard output is refused; to a file it
// is written as anywhere else, and the terminal shows nothing of it.
TEST_F(ShowImageTest, InARealTerminal) {
    if (!testing::TmuxSession::installed()) GTEST_SKIP() << "tmux is not installed";
    writeBytes(file("table.brd"), tableBoard());
    // Each run is followed by its exit status, so the screen tells the two apart. The sleep keeps
    // the session open after the second run; without it the shell could end before the screen is
    // captured.
    const std::string command = "cd '" + dir_.path().string() +
                                "' && '" KARVELO_BINARY
                                "' --png - table.brd; echo \"status $?\"; '" KARVELO_BINARY
                                "' --png t.png table.brd; echo \"then $?\"; sleep 120";
    testing::TmuxSession session(command, 80, 24);
    ASSERT_TRUE(session.available());
    // This text appears only once both runs are over and the second has succeeded, so the capture
    // that follows holds all the output.
    ASSERT_TRUE(session.waitFor("then 0")) << session.captureText();
    const std::vector<std::string> rows = session.capture();
    ASSERT_GE(rows.size(), 3u);
    // The message is 70 characters long and fits on one row of the 80 columns. That "then 0"
    // follows directly on "status 1" shows that the second run printed nothing.
    EXPECT_EQ(rows[0], "karvelo: standard output: is a terminal; an image is not written to it");
    EXPECT_EQ(rows[1], "status 1");
    EXPECT_EQ(rows[2], "then 0");
    EXPECT_TRUE(imageFile(file("t.png")));
}

// Lines "row N" in changing colours, N from 1 to `rows`.
std::string numberedRows(int rows) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        text += "\x1b[3" + std::to_string(1 + row % 7) + "mrow " + std::to_string(row) +
                (row < rows ? "\r\n" : "");
    }
    return text;
}

// A picture taller than the image: the image's rows hold the board's
// window, centred on a chosen one as far as the picture allows, the last
// rows for the default window (the screen at the end), and standard error
// says which rows they are. Marked, the window is where it is on the
// picture. Here the image holds 100 rows of a 400-row picture.
TEST_F(ShowImageTest, ATallPicturesImageHoldsTheWindow) {
    constexpr int kHeight = 400;
    constexpr int kKept = 100;
    writeText(file("tall.ans"), numberedRows(kHeight));
    struct Case {
        std::optional<std::int64_t> top;
        std::int64_t first;
    };
    const Case cases[] = {
        {std::nullopt, 301}, {1, 1}, {30, 1}, {200, 162}, {330, 292}, {376, 301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top ? "--top " + std::to_string(*c.top) : "the default window");
        const PictureChoice choice{c.top, 6, false};
        FaultyFileServices host;
        const std::optional<ShownCells> whole = shownCells(host, file("tall.ans"), kHeight, choice);
        ASSERT_TRUE(whole && whole->window);
        ASSERT_EQ(whole->height, kHeight);
        std::string errors;
        ImagePorts ports{host, "", 1, false, [&errors](std::string_view line) { errors += line; }};
        ports.mostRows = kKept;
        ASSERT_EQ(writeShowImage(
                      {file("tall.png"), file("tall.ans"), true, CellWidth::Eight, choice}, ports),
                  0)
            << errors;
        EXPECT_EQ(errors, "karvelo: " + file("tall.ans") + ": the picture is 400 rows high; the " +
                              "image holds rows " + std::to_string(c.first) + " to " +
                              std::to_string(c.first + kKept - 1) + "\n");
        const std::int64_t firstOfWindow = c.top.value_or(whole->window->top);
        EXPECT_LE(c.first, firstOfWindow);
        EXPECT_GE(c.first + kKept - 1, whole->window->lastRow());
        std::vector<ImageCell> expected;
        for (std::int64_t row = c.first; row < c.first + kKept; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                const ScreenCell& cell =
                    whole->row(static_cast<int>(row - 1))[static_cast<std::size_t>(column - 1)];
                expected.push_back(markedCell(cell, row, column, *whole->window));
            }
        }
        const std::optional<DecodedImage> image = imageFile(file("tall.png"));
        ASSERT_TRUE(image);
        EXPECT_EQ(cellMismatch(*image, font(CellWidth::Eight), expected, kScreenColumns), "");
    }
}

// The built program at its own limit of 10,000 rows: a window in the middle
// of a picture of 16,000 rows is in the middle of the image.
TEST_F(ShowImageTest, TheProgramsImageOfATallPictureHoldsTheWindow) {
    writeText(file("tall.ans"), numberedRows(16'000));
    const ProgramResult result =
        karvelo({"--png", "tall.png", "--top", "8000", "tall.ans"}, dir_.path());
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.errors,
              "karvelo: tall.ans: the picture is 16000 rows high; the image holds rows 3012 to "
              "13011\n");
    const std::optional<DecodedImage> header = imageFile(file("tall.png"), true);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 640);
    EXPECT_EQ(header->height, kMostImageRows * kCellHeight);
}

// An existing image is replaced whole, keeping its permissions; a device is
// written, never replaced; nothing else is left in the folder.
TEST_F(ShowImageTest, TheImageIsReplacedWholeAndDevicesAreWrittenInPlace) {
    writeBytes(file("table.brd"), tableBoard());
    writeBytes(file("old.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 'o', 'l', 'd'});
    ASSERT_EQ(::chmod(file("old.png").c_str(), 0640), 0);
    ProgramResult result = karvelo({"--png", "old.png", "table.brd"}, dir_.path());
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    ASSERT_TRUE(imageFile(file("old.png")));
    struct stat status {};
    ASSERT_EQ(::stat(file("old.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(testing::fileNames(dir_.path()), (std::set<std::string>{"old.png", "table.brd"}));

    result = karvelo({"--png", "/dev/null", "table.brd"}, dir_.path());
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "/dev/null was replaced";
}

// IMAGE is written through its links, as cp writes: the file a link names
// is replaced whole and the link stays; standard output's name writes the
// image where the shell sent it; a dangling link is refused.
TEST_F(ShowImageTest, AnImageThatIsALinkIsWrittenThroughIt) {
    writeBytes(file("table.brd"), tableBoard());
    std::filesystem::create_directory(file("images"));
    writeText(file("images/real.png"), kKeptImage);
    std::filesystem::create_symlink("images/real.png", file("link.png"));
    ProgramResult result = karvelo({"--png", "link.png", "table.brd"}, dir_.path());
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_TRUE(std::filesystem::is_symlink(file("link.png"))) << "the link was replaced";
    const std::optional<DecodedImage> image = imageFile(file("images/real.png"));
    EXPECT_TRUE(image);
    EXPECT_EQ(testing::fileNames(file("images")), (std::set<std::string>{"real.png"}));

    // The shell's file is emptied first, as cp empties it.
    writeText(file("f.png"), std::string(100000, 'x'));
    ProgramRun run;
    run.arguments = {"/bin/sh", "-c", "exec \"$0\" --png /proc/self/fd/1 table.brd 1<>f.png",
                     KARVELO_BINARY};
    run.folder = dir_.path();
    run.separateErrors = true;
    result = testing::runProgram(run);
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    const std::optional<DecodedImage> shown = imageFile(file("f.png"));
    EXPECT_TRUE(shown && image && shown->pixels == image->pixels);
    EXPECT_EQ(readBytes(file("f.png")).size(), readBytes(file("images/real.png")).size());

    std::filesystem::create_symlink("images/missing.png", file("dangling.png"));
    result = karvelo({"--png", "dangling.png", "table.brd"}, dir_.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "karvelo: dangling.png: not writing through dangling symlink\n");
    EXPECT_FALSE(std::filesystem::exists(file("images/missing.png")));
}

// IMAGE given by mistake (the names swapped, a picture or a board named as
// the image) is not replaced when it plainly is no PNG; an empty file is.
TEST_F(ShowImageTest, AFileThatIsNoImageIsNotReplaced) {
    writeBytes(file("table.brd"), tableBoard());
    writeText(file("castle.ans"), "\x1b[1;31m\xdb the castle");
    const std::pair<const char*, std::string> cases[] = {
        {"castle.ans", "karvelo: castle.ans: is not a PNG image, and is not replaced\n"},
        {"copy.brd", "karvelo: copy.brd: is not a PNG image, and is not replaced\n"},
        {"empty.png", ""},
    };
    writeBytes(file("copy.brd"), tableBoard());
    writeText(file("empty.png"), "");
    for (const auto& [image, errors] : cases) {
        const std::vector<std::uint8_t> before = readBytes(file(image));
        const ProgramResult result = karvelo({"--png", image, "table.brd"}, dir_.path());
        EXPECT_EQ(result.errors, errors) << image;
        if (errors.empty()) {
            EXPECT_EQ(result.exitStatus, 0) << image;
            EXPECT_TRUE(imageFile(file(image))) << image;
        } else {
            EXPECT_EQ(result.exitStatus, 1) << image;
            EXPECT_EQ(readBytes(file(image)), before) << image;
        }
    }
    EXPECT_EQ(testing::fileNames(dir_.path()),
              (std::set<std::string>{"castle.ans", "copy.brd", "empty.png", "table.brd"}));
}

// One run that must fail: its arguments, the exact text expected on standard error and the
// variables to set for it. The environment has a default, so that the cases that need none can
// leave it out.
struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string errors;
    std::vector<std::pair<std::string, std::string>> environment = {};
};

// Each failure is one line naming the file, status 1, and the image that
// was there before is as it was.
TEST_F(ShowImageTest, FailuresNameTheFileAndLeaveTheImageAsItWas) {
    writeBytes(file("table.brd"), tableBoard());
    writeText(file("short.brd"), "too short");
    writeText(file("kept.png"), kKeptImage);
    std::filesystem::create_directory(file("folder.png"));
    std::filesystem::create_directory(file("fonts"));
    const FailureCase cases[] = {
        {"a missing folder",
         {"--png", "no/such/folder/x.png", "table.brd"},
         "karvelo: no/such/folder/x.png: No such file or directory\n"},
        {"a folder", {"--png", "folder.png", "table.brd"}, "karvelo: folder.png: Is a directory\n"},
        {"a missing file",
         {"--png", "kept.png", "nothere.ans"},
         "karvelo: nothere.ans: No such file or directory\n"},
        {"a board too short",
         {"--png", "kept.png", "short.brd"},
         "karvelo: short.brd: too short to hold a board's tiles\n"},
        {"the file shown itself",
         {"--png", "table.brd", "table.brd"},
         "karvelo: table.brd: is the file to show; it is not replaced\n"},
        {"no font",
         {"--png", "kept.png", "table.brd"},
         "karvelo: " + file("fonts") +
             "/Px_IBM_VGA8.ttf: No such file or directory (the VGA fonts come with the fonts-pc "
             "package)\n",
         {{"KARVELO_FONT_DIR", file("fonts")}}},
        {"no 9-dot font",
         {"--png", "kept.png", "--nine-dot", "table.brd"},
         "karvelo: " + file("fonts") +
             "/Px_IBM_VGA9.ttf: No such file or directory (the VGA fonts come with the fonts-pc "
             "package)\n",
         {{"KARVELO_FONT_DIR", file("fonts") + "/"}}},
        {"a font that is not one",
         {"--png", "kept.png", "table.brd"},
         "karvelo: " + dir_.path().string() + "/Px_IBM_VGA8.ttf: is not a font file\n",
         {{"KARVELO_FONT_DIR", dir_.path().string()}}},
    };
    writeText(file("Px_IBM_VGA8.ttf"), "not a font");
    for (const FailureCase& c : cases) {
        const ProgramResult result = karvelo(c.arguments, dir_.path(), c.environment);
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.errors, c.errors) << c.name;
        EXPECT_EQ(result.output, "") << c.name;
        EXPECT_TRUE(testing::readText(file("kept.png")) == kKeptImage) << c.name;
        EXPECT_EQ(readBytes(file("table.brd")), tableBoard()) << c.name;
    }
    EXPECT_EQ(testing::fileNames(dir_.path()),
              (std::set<std::string>{"Px_IBM_VGA8.ttf", "folder.png", "fonts", "kept.png",
                                     "short.brd", "table.brd"}));
}

// A font that cannot give the image its glyphs makes no image: a real copy
// of the installed font cut short or with a bit changed, a FIFO in its place
// (refused at once, not waited on: the run is killed after 10 s) and a
// folder. Each is one line naming the font, status 1, the old image kept.
TEST_F(ShowImageTest, AFontThatCannotServeMakesNoImage) {
    const std::vector<std::uint8_t> font = testing::installedFontFile(CellWidth::Eight);
    ASSERT_FALSE(font.empty()) << "the fonts of fonts-pc are not installed (tools/deps)";
    writeBytes(file("table.brd"), tableBoard());
    writeText(file("kept.png"), kKeptImage);
    std::vector<std::uint8_t> flipped = font;
    flipped[font.size() / 2] ^= 0x01;
    const std::string size = std::to_string(font.size());
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::string problem;
    };
    const Case cases[] = {
        {"cut",
         [&](const std::string& path) {
             writeBytes(path, {font.begin(), font.begin() + 20'000});
         },
         "is cut short: its tables reach to byte " + size + ", and it ends at byte 20000"},
        {"damaged", [&](const std::string& path) { writeBytes(path, flipped); },
         "is damaged: its glyf table does not match its checksum"},
        {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "not a regular file"},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "Is a directory (the VGA fonts come with the fonts-pc package)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = file(c.name);
        std::filesystem::create_directory(folder);
        const std::string path = folder + "/Px_IBM_VGA8.ttf";
        c.make(path);
        bool hung = false;
        ProgramRun run;
        run.arguments = {KARVELO_BINARY, "--png", "kept.png", "table.brd"};
        run.folder = dir_.path();
        run.setEnvironment = {{"KARVELO_FONT_DIR", folder}};
        run.separateErrors = true;
        run.whileRunning = [&hung](pid_t pid) {
            if (!testing::processEnded(pid, 10'000)) {
                hung = true;
                ::kill(pid, SIGKILL);
            }
        };
        const ProgramResult result = testing::runProgram(run);
        ASSERT_FALSE(hung) << "the font was waited on";
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.errors, "karvelo: " + path + ": " + c.problem + "\n");
        EXPECT_EQ(result.output, "");
        EXPECT_TRUE(testing::readText(file("kept.png")) == kKeptImage);
    }
    EXPECT_EQ(testing::fileNames(dir_.path()),
              (std::set<std::string>{"cut", "damaged", "fifo", "folder", "kept.png", "table.brd"}));
}

TEST_F(ShowImageTest, AFullDisk) {
    writeBytes(file("table.brd"), tableBoard());
    ProgramRun run;
    // The shell is there for the redirection; the program's path reaches it as $0. Because of exec
    // the program takes the shell's place, and the status seen is its own. Writing to /dev/full
    // fails with ENOSPC.
    run.arguments = {"/bin/sh", "-c", "exec \"$0\" --png - table.brd >/dev/full", KARVELO_BINARY};
    run.folder = dir_.path();
    run.separateErrors = true;
    const ProgramResult result = testing::runProgram(run);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "karvelo: standard output: No space left on device\n");
}

// A folder the user may not write to: root runs the check as another user.
TEST_F(ShowImageTest, AFolderThatMayNotBeWrittenTo) {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    writeBytes(file("table.brd"), tableBoard());
    ASSERT_EQ(::chmod(file("table.brd").c_str(), 0644), 0);
    std::filesystem::create_directory(file("locked"));
    ASSERT_EQ(::chmod(file("locked").c_str(), ::geteuid() == 0 ? 0755 : 0555), 0);
    ProgramRun run;
    run.arguments = {KARVELO_BINARY, "--png", "locked/x.png", "table.brd"};
    run.folder = dir_.path();
    run.separateErrors = true;
    run.asOtherUser = true;
    const ProgramResult result = testing::runProgram(run);
    if (result.exitStatus == 127 || result.exitStatus == 126) {
        GTEST_SKIP() << "another user cannot reach " << KARVELO_BINARY;
    }
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "karvelo: locked: Permission denied\n");
    EXPECT_TRUE(testing::fileNames(file("locked")).empty());
}

TEST_F(ShowImageTest, WrongUsage) {
    writeText(file("pic.ans"), "x");
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--png"}, "option '--png' needs a file name"},
        {{"--png", "x.png"}, "--png needs the file to show"},
        {{"--png", "x.png", "pic.ans", "more.ans"}, "--png takes one file: 'more.ans'"},
        {{"--png", "", "pic.ans"}, "a file name is empty"},
        {{"--png", "x.png", "--show", "pic.ans"}, "--png and --show go one at a time"},
        {{"--png", "x.png", "--template", "t.brd", "pic.ans"}, "--png takes no template"},
        {{"--mark", "pic.ans", "b.brd"}, "--mark goes with --png, or --show of a picture"},
        {{"--nine-dot", "--show", "pic.ans"}, "--nine-dot goes with --png"},
        {{"--png", "x.png", "--mark=yes", "pic.ans"}, "option '--mark' takes no value"},
        {{"--png", "x.png", "--nine-dot", "--nine-dot", "pic.ans"},
         "option '--nine-dot' given twice"},
    };
    for (const auto& [arguments, problem] : cases) {
        const ProgramResult result = karvelo(arguments, dir_.path());
        EXPECT_EQ(result.exitStatus, 2) << problem;
        EXPECT_EQ(result.errors.substr(0, result.errors.find('\n') + 1),
                  "karvelo: " + std::string(problem) + "\n");
        EXPECT_FALSE(std::filesystem::exists(file("x.png"))) << problem;
    }
}

// Failures that no real file gives: the host refuses the last write, close
// or rename of the image (counted in a run without faults); the image is as
// it was and no temporary is left.
TEST_F(ShowImageTest, InjectedHostFailures) {
    writeBytes(file("table.brd"), tableBoard());
    writeText(file("kept.png"), kKeptImage);
    const auto run = [this](FaultyFileServices& host, std::string& errors) {
        ImagePorts ports{host, "", 1, false, [&errors](std::string_view line) { errors += line; }};
        return writeShowImage({file("kept.png"), file("table.brd")}, ports);
    };
    FaultyFileServices clean;
    std::string none;
    ASSERT_EQ(run(clean, none), 0) << none;
    writeText(file("kept.png"), kKeptImage);
    // The call that fails is the last of its kind, or the one `beforeLast`
    // calls before it: the image's close is followed by the close of the
    // lock held on the old image through the rename.
    struct Case {
        Call call;
        int errnum;
        const char* message;
        int beforeLast = 0;
        bool folder = false;  // the failure is the folder's, and names it
    };
    const Case cases[] = {
        {Call::Write, EIO, "Input/output error"},
        {Call::Write, 0, "No space left on device"},
        {Call::Close, EIO, "Input/output error", 1},
        {Call::Rename, EACCES, "Permission denied"},
        {Call::LinkUnnamed, EMLINK, "Too many links"},
        {Call::CreateUnnamed, EROFS, "Read-only file system", 0, true},
    };
    for (const Case& c : cases) {
        if (clean.calls(c.call) == 0) {
            std::cout << "[ NOTE     ] left out: " << c.message << " (no such call here)\n";
            continue;
        }
        FaultyFileServices host(Fault{c.call, clean.calls(c.call) - c.beforeLast, c.errnum});
        std::string errors;
        EXPECT_EQ(run(host, errors), 1) << c.message;
        EXPECT_EQ(errors, "karvelo: " + (c.folder ? dir_.path().string() : file("kept.png")) +
                              ": " + c.message + "\n");
        EXPECT_TRUE(testing::readText(file("kept.png")) == kKeptImage) << c.message;
        EXPECT_EQ(testing::fileNames(dir_.path()), (std::set<std::string>{"kept.png", "table.brd"}))
            << c.message;
    }
}

// The image that the README shows is the shipped sample's board as it is
// drawn today.
TEST_F(ShowImageTest, TheReadmesImageIsTheSamplesBoard) {
    // The conversion takes its template from the working folder under the name out.brd, so it has
    // to be there before the program runs.
    std::filesystem::copy_file(KARVELO_TEMPLATE, file("out.brd"));
    std::filesystem::copy_file(std::string(KARVELO_SOURCE_DIR) + "/examples/sample.ans",
                               file("sample.ans"));
    ASSERT_EQ(karvelo({"sample.ans", "sample.brd"}, dir_.path()).exitStatus, 0);
    ASSERT_EQ(karvelo({"--png", "sample.png", "sample.brd"}, dir_.path()).exitStatus, 0);
    const std::optional<DecodedImage> made = imageFile(file("sample.png"));
    const std::optional<DecodedImage> shown =
        imageFile(std::string(KARVELO_SOURCE_DIR) + "/doc/sample-board.png");
    ASSERT_TRUE(made && shown);
    // The decoded pixels are compared, not the bytes of the files, so the same picture compressed
    // differently still passes.
    EXPECT_TRUE(made->width == shown->width && made->height == shown->height &&
                made->pixels == shown->pixels)
        << "doc/sample-board.png is out of date: run tools/sample-image";
}

// Of the rows up to the last one to keep, the last ones are kept, in order;
// every row is counted.
TEST(ShownCells, TheRowsKeptAreTheLastUpToTheLastToKeep) {
    struct Case {
        std::int64_t lastKept;
        std::int64_t first;
        int kept;
    };
    const Case cases[] = {{INT64_MAX, 7, 3}, {3, 1, 3}, {5, 3, 3}, {2, 1, 2}, {8, 6, 3}};
    for (const Case& c : cases) {
        ShownCells shown;
        shown.columns = 2;
        for (std::uint8_t i = 1; i <= 9; ++i) {
            const ScreenCell row[2] = {{'a', i}, {'b', i}};
            shown.addRow(row, 3, c.lastKept);
        }
        EXPECT_EQ(shown.height, 9);
        EXPECT_EQ(shown.firstRow, c.first) << c.lastKept;
        ASSERT_EQ(shown.keptRows(), c.kept) << c.lastKept;
        for (int index = 0; index < c.kept; ++index) {
            EXPECT_EQ(shown.row(index)[1],
                      (ScreenCell{'b', static_cast<std::uint8_t>(c.first + index)}))
                << c.lastKept << ", row " << index;
        }
    }
}

TEST(ShownCells, TheWindowIsSixtyColumnsAndTwentyFiveRows) {
    const BoardWindow window{40, 21};
    // The window covers rows 40 to 40 + 25 - 1 = 64 and columns 21 to 21 + 60 - 1 = 80. Two cases
    // sit on opposite corners, and four step just over one edge each, so an error of one on any
    // side shows.
    const std::tuple<int, int, bool> cases[] = {
        {40, 21, true},  {64, 80, true},  {39, 21, false}, {65, 21, false},
        {40, 20, false}, {40, 81, false}, {52, 50, true},
    };
    for (const auto& [row, column, inside] : cases) {
        EXPECT_EQ(window.contains(row, column), inside) << row << "," << column;
    }
}

}  // namespace
}  // namespace karvelo
