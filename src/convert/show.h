// Showing what a conversion gives: `karvelo --show FILE`.
//
// A board file (a name ending in .brd, in any case) is read back from its
// tile data at offset 53: each run covers one cell, or `count` cells when its
// count is above 1, row by row over the 60 x 25 board, and each tile is drawn
// as the glyph its element stands for (tileCell). Any other file is a
// picture, drawn through the console driver onto the 80 x 25 screen exactly
// as the display command draws it before a conversion: up to its first
// Ctrl-Z, from row 1, column 1, a cursor left on row 25 scrolling rows 1 to
// 24 once.
//
// On a terminal the screen is shown until a key is pressed; otherwise its
// rows are written as UTF-8 text with SGR colour sequences, one line per row.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "console/text_screen.h"
#include "os/file_services.h"

namespace karvelo {

// True for a name ending in ".brd", in any case.
bool isBoardName(std::string_view name);

// The cell that shows a tile: 21 full block, 22 dark shade, 23 medium shade,
// 19 light shade, 0 blank, 31 a box-drawing cross, each in the tile's
// colour; 53 the character held in its colour byte, in colour 7; any other
// element a '?' in white on red.
ScreenCell tileCell(std::uint8_t element, std::uint8_t colour);

// Draws the tiles of a board file's bytes on columns 1-60 of `screen`;
// returns how many of the board's 1,500 cells the bytes cover. Fewer than
// the 1,498 written by a conversion means the file is too short to be a
// board.
int drawBoard(std::span<const std::uint8_t> board, TextScreen& screen);

// Draws the file named `name` on `screen` as it is shown: a board's tiles
// (drawBoard) or a picture through the console driver. False for a board too
// short for its tiles; raises the code of a file that cannot be read.
bool drawFile(FileServices& host, std::string_view name, TextScreen& screen);

// The first `columns` columns of each row as UTF-8 text: an SGR sequence
// wherever the attribute changes (PC colours in ANSI order, bright
// foregrounds as 90-97, bit 7 as blink), the attributes reset at the end of a
// row that set any, LF after each row. Blanks on a black background at the
// end of a row are left out. Without `colours`, the characters alone, and
// every blank at the end of a row left out.
std::string screenText(const TextScreen& screen, int columns, bool colours = true);

struct ShowPorts {
    // The file to show is read through these.
    FileServices& files;
    // The user's terminal; null when standard output is not one.
    Terminal* terminal = nullptr;
    // Standard output; returns 0, or the host error of a failed write.
    std::function<int(std::string_view)> writeOutput;
    // Standard error.
    std::function<void(std::string_view)> writeError;
    // The text form carries colour sequences; false for a terminal that can
    // show neither colours nor a screen.
    bool colours = true;
};

// Shows the file named `name`; returns the exit status: 0, or 1 after one
// line "karvelo: NAME: MESSAGE" on standard error.
int showFile(std::string_view name, ShowPorts& ports);

}  // namespace karvelo
