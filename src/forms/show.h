// Showing what a conversion gives: `karvelo --show FILE`.
//
// A board file (a name ending in .brd, in any case) is read back from its
// tile data at offset 53: each run covers one cell, or `count` cells when its
// count is above 1, row by row over the 60 x 25 board, and each tile is drawn
// as the glyph its element stands for (tileCell). Any other file is a
// picture, drawn whole as the display command draws it before a conversion
// (picture_file.h): every row of the drawn picture, not only its last
// screen, without a SAUCE record at its end; "-", a pipe or a FIFO is a
// picture read once as it comes.
//
// On a terminal a board is shown until a key is pressed (on a terminal of
// fewer than 25 lines in a view that the cursor and page keys scroll), and a
// picture in a view that scrolls over it, with the board's window marked
// (picture_view.h); a terminal that gives no keys gets one drawing and the
// program ends. Otherwise the rows are written as UTF-8 text with SGR
// colour sequences, one line per row (a picture's rows each as it leaves
// the screen). Nothing is shown on the terminal before the file is drawn,
// so a failure is told on the terminal as the program found it.
#pragma once

#include <bitset>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "console/text_screen.h"
#include "convert/board_window.h"
#include "convert/file_signatures.h"
#include "os/file_services.h"

namespace karvelo {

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

// What a board file too short for its tiles is told as.
inline constexpr std::string_view kShortBoard = "too short to hold a board's tiles";

// Draws the tiles of the board file named `name` on `screen` (drawBoard).
// False for a board too short for its tiles; raises the code of a file that
// cannot be read.
bool drawBoardFile(FileServices& host, std::string_view name, TextScreen& screen,
                   const std::function<void()>& waiting = {});

// One row of cells as UTF-8 text, appended to `text`: an SGR sequence
// wherever the attribute changes (PC colours in ANSI order, bright
// foregrounds as 90-97, bit 7 as blink), the attributes reset at the end of a
// row that set any, and LF. The row's first sequence resets the attributes
// and sets both colours, so that the row shows the same after anything; the
// others carry only the colour that changes and blink where it starts, and
// reset again only where blink ends. Blanks on a black background at the end of the
// row are left out. Without `colours`, the characters alone, and every blank
// at the end of the row left out.
// With `dim`, the cells whose bit is set are dimmed as well (SGR 2, and 22
// where the dimming ends), where there are colours.
void appendRowText(std::string& text, std::span<const ScreenCell> cells, bool colours,
                   const std::bitset<kScreenColumns>* dim = nullptr);

// The first `columns` columns of each row of the screen, as appendRowText
// gives them.
std::string screenText(const TextScreen& screen, int columns, bool colours = true);

struct ShowPorts {
    // The file to show is read through these.
    FileServices& files;
    // Standard output is a terminal that can show a screen.
    bool onTerminal = false;
    // Takes the terminal once the file is drawn; null when it cannot be set
    // up (the text form is written then).
    std::function<Terminal*()> openTerminal;
    // Keys can be read from the terminal.
    bool readsKeys = false;
    // Standard output; returns 0, or the host error of a failed write.
    std::function<int(std::string_view)> writeOutput;
    // Standard error.
    std::function<void(std::string_view)> writeError;
    // The text form carries colour sequences.
    bool colours = true;
    // --top, --left and --lf, for a picture.
    PictureChoice choice;
    // --mark: the text form of a picture dims the cells outside the board's
    // window (SGR 2).
    bool markWindow = false;
};

// Shows the file named `name`; returns the exit status: 0; 1 after one line
// "karvelo: NAME: MESSAGE" on standard error (a file that cannot be shown, a
// window past the picture, standard output that fails); 130 when Ctrl-C
// ended the showing on the terminal.
int showFile(std::string_view name, ShowPorts& ports);

}  // namespace karvelo
