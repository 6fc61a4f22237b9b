/*
 * Reads a board or picture file into an in-memory text screen, then presents that screen on a
 * terminal or turns it into UTF-8 text. showFile drives it: drawFile picks the board or picture
 * path by the file's name, and both paths fill the same TextScreen, so the output half needs the
 * name only for its width and its error lines. Read failures travel up as RunError to showFile,
 * which turns them into an error line and status 1.
 */
#include "convert/show.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "console/console_driver.h"
#include "console/cp437.h"
#include "console/pc_colours.h"
#include "convert/cell_classifier.h"
#include "convert/conversion.h"
#include "convert/readable_file.h"
#include "convert/tile_writer.h"
#include "dos/host_errors.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

constexpr std::size_t kTileDataOffset = kTileDataPosition - 1;
// 25 x 60 = 1,500 cells, two more than kBoardCells, since a board file may also fill the last two
// cells of row 25.
constexpr int kBoardGridCells = kBoardRows * kBoardColumns;
// The most bytes a board's cells can take: one run for each.
constexpr std::size_t kMostBoardBytes = kTileDataOffset + 3 * kBoardGridCells;
constexpr std::uint8_t kTextColour = 0x07;
constexpr ScreenCell kPlaceholder{'?', 0x4F};
// What stands for every box-drawing character: the cross of single lines.
constexpr std::uint8_t kBoxDrawingCross = 197;

// The leading 0 resets everything first, so blink or colour from an earlier cell cannot linger.
// Attribute 0x4F has foreground 15, giving 97, and background 4, giving 41.
std::string sgr(std::uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    std::string sequence = "\x1b[0;";
    sequence += std::to_string((foreground >= 8 ? 90 : 30) + ansiColour(foreground & 7));
    sequence += ';';
    sequence += std::to_string(40 + ansiColour((attribute >> 4) & 7));
    if ((attribute & 0x80) != 0) sequence += ";5";
    sequence += 'm';
    return sequence;
}

// Mask 0x70 tests the background alone: foreground and blink make no visible difference on a
// blank.
bool plainBlank(const ScreenCell& cell) {
    return (cell.character == ' ' || cell.character == 0) && (cell.attribute & 0x70) == 0;
}

}  // namespace

bool drawFile(FileServices& host, std::string_view name, TextScreen& screen) {
    const std::string path = readablePath(host, name);
    requireReadable(host, path);
    int error = 0;
    bool complete = true;
    if (isBoardName(name)) {
        std::vector<std::uint8_t> board;
        // Reading stops once 4,553 bytes are held, enough for 1,500 runs of one cell each;
        // drawBoard ignores any excess from the last piece.
        error = readFile(host, path, [&board](std::span<const std::uint8_t> piece) {
            board.insert(board.end(), piece.begin(), piece.end());
            return board.size() < kMostBoardBytes;
        });
        complete = drawBoard(board, screen) >= kBoardCells;
    } else {
        // As the display command draws it: TYPE stops at the first Ctrl-Z.
        ConsoleDriver driver(screen);
        screen.releaseScreen();
        error = readFile(host, path, [&driver](std::span<const std::uint8_t> piece) {
            return !driver.writeCooked(piece);
        });
        // Reclaimed before the error is raised below, so a failed read still gives the screen
        // back.
        screen.reclaimScreen();
    }
    if (error != 0) raiseError(mapHostError(FileCall::Open, error).code);
    return complete;
}

bool isBoardName(std::string_view name) {
    constexpr std::string_view kExtension = ".brd";
    // Without this check the subtraction below would wrap for a short name and substr would throw.
    if (name.size() < kExtension.size()) return false;
    const std::string_view tail = name.substr(name.size() - kExtension.size());
    return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

ScreenCell tileCell(std::uint8_t element, std::uint8_t colour) {
    switch (element) {
        case element::kFullBlock: return {glyph::kFullBlock, colour};
        case element::kDarkShade: return {glyph::kDarkShade, colour};
        case element::kMediumShade: return {glyph::kMediumShade, colour};
        case element::kLightShade: return {glyph::kLightShade, colour};
        case element::kEmpty: return {glyph::kBlank, colour};
        case element::kBoxDrawing: return {kBoxDrawingCross, colour};
        // The colour byte is spent on the character code, so 65 shows as 'A' in the fixed text
        // colour.
        case element::kCharacter: return {colour, kTextColour};
        default: return kPlaceholder;
    }
}

int drawBoard(std::span<const std::uint8_t> board, TextScreen& screen) {
    int cell = 0;
    // A run cut off by the end of the data is not drawn.
    for (std::size_t at = kTileDataOffset; cell < kBoardGridCells && at + 3 <= board.size();
         at += 3) {
        // A count of 0 still covers one cell.
        const int covers = std::max(1, int{board[at]});
        const ScreenCell shown = tileCell(board[at + 1], board[at + 2]);
        // A run may cross rows but is clipped at the last cell. Cells count from 0, so cell 61
        // lands on row 2, column 2.
        for (int i = 0; i < covers && cell < kBoardGridCells; ++i, ++cell) {
            screen.setCell(cell / kBoardColumns + 1, cell % kBoardColumns + 1, shown);
        }
    }
    return cell;
}

std::string screenText(const TextScreen& screen, int columns, bool colours) {
    const auto trailing = [colours](const ScreenCell& cell) {
        return colours ? plainBlank(cell) : cell.character == ' ' || cell.character == 0;
    };
    std::string text;
    for (int row = 1; row <= kScreenRows; ++row) {
        int last = columns;
        while (last >= 1 && trailing(screen.cell(row, last))) --last;
        // No attribute equals -1, so with colours on the first cell written in a row gets its
        // sequence, while an empty row gets neither sequence nor reset.
        int attribute = -1;
        for (int column = 1; column <= last; ++column) {
            const ScreenCell& cell = screen.cell(row, column);
            if (colours && cell.attribute != attribute) {
                attribute = cell.attribute;
                text += sgr(cell.attribute);
            }
            appendUtf8(text, cp437ToUnicode(cell.character));
        }
        if (attribute >= 0) text += "\x1b[0m";
        text += '\n';
    }
    return text;
}

int showFile(std::string_view name, ShowPorts& ports) {
    TextScreen screen;
    try {
        if (!drawFile(ports.files, name, screen)) {
            ports.writeError(failureLine(name, "too short to hold a board's tiles"));
            return 1;
        }
    } catch (const RunError& error) {
        ports.writeError(failureLine(name, error.code));
        return 1;
    }
    if (ports.terminal != nullptr) {
        ports.terminal->present(screen);
        ports.terminal->readKey(true);
        // Like a viewer, it leaves a clear screen behind.
        screen.setAttribute(kStartAttribute);
        screen.clearScreen();
        ports.terminal->present(screen);
        ports.terminal->restore(screen);
        return 0;
    }
    // drawBoard fills only columns 1 to 60, so a board's rows stop there.
    const int columns = isBoardName(name) ? kBoardColumns : kScreenColumns;
    if (const int error = ports.writeOutput(screenText(screen, columns, ports.colours));
        error != 0) {
        ports.writeError(
            programLine("standard output: " +
                        std::string(errorText(mapHostError(FileCall::Write, error).code))));
        return 1;
    }
    return 0;
}

}  // namespace karvelo
