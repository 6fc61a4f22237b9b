// `karvelo --png IMAGE FILE`: what `karvelo --show FILE` shows, as a PNG.
//
// A board's image is its 60 x 25 tiles as --show draws them (480 pixels
// across, 540 in 9-dot cells); a picture's is every row of the drawn
// picture (picture_file.h, with --top, --left and --lf as --show takes
// them), 80 columns across, up to kMostImageRows rows: a taller picture's
// image holds the rows round the board's window, and a line on standard
// error says which. With the board's window marked, the cells of a picture
// outside the board's 60 x 25 window (board_window.h) are at half
// brightness, as the terminal's view dims them; a board is all window. A
// --top past the picture's last window is a failure, as for --show.
//
// The glyphs come from the VGA fonts of the package fonts-pc (cell_font.h),
// read from the font folder at run time; a font that is not a regular file
// (a FIFO is refused, never waited on), or that cannot give every glyph the
// image needs, makes no image. IMAGE is made whole or not at all (a
// temporary beside it, renamed into place); "-" is standard output; an
// IMAGE that is a device or a FIFO is written in place, and one that is
// there, holds something and plainly is no PNG (a picture or a board named
// by mistake) is not replaced. FILE "-" is a picture from standard input.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"
#include "convert/board_window.h"
#include "image/cell_font.h"
#include "os/file_services.h"

namespace karvelo {

// The most rows of a picture's image: 160,000 pixels high, as much as image
// viewers are commonly happy to open.
inline constexpr int kMostImageRows = 10'000;

// What --show shows, as rows of cells: a board's tiles, or the rows a picture
// draws with the board's window on them. Of a picture taller than the limit
// asked for, the rows kept are those round the window (lastKeptRow); the
// others are counted but not kept.
struct ShownCells {
    int columns = 0;
    std::int64_t height = 0;            // every row shown, kept or not
    std::int64_t firstRow = 1;          // the row of the picture kept first
    std::optional<BoardWindow> window;  // a picture's; none for a board

    int keptRows() const { return columns == 0 ? 0 : static_cast<int>(cells_.size()) / columns; }
    // The kept rows are indexed from 0; the number of kept row `index` is
    // its row of the picture (the board's screen), counted from 1.
    std::int64_t rowNumber(int index) const { return firstRow + index; }
    std::int64_t lastRow() const { return rowNumber(keptRows() - 1); }
    // The cells of kept row `index`.
    std::span<const ScreenCell> row(int index) const {
        const int at = (oldest_ + index) % keptRows();
        return std::span(cells_).subspan(static_cast<std::size_t>(at * columns),
                                         static_cast<std::size_t>(columns));
    }
    // Adds a row of `columns` cells: of the rows up to `lastKept`, the last
    // `mostRows` are kept.
    void addRow(std::span<const ScreenCell> row, int mostRows, std::int64_t lastKept = INT64_MAX);

private:
    std::vector<ScreenCell> cells_;  // the kept rows, a ring once `mostRows` are kept
    int oldest_ = 0;                 // the ring's first row
};

// The last row of a picture to keep, so that its `mostRows` kept rows hold
// the window that `choice` gives: those centred on a chosen window (from row
// 1 when it is near the top; the picture's last rows when it is near the
// end), or the last rows, where the default window is.
std::int64_t lastKeptRow(const PictureChoice& choice, int mostRows);

// The cells of the file named `name`, as --show draws them with `choice`,
// keeping at most `mostRows` rows, those round the window. Nothing for a
// board too short for its tiles; raises the code of a file that cannot be
// read. A board that a run is writing is read once it is written
// (drawBoardFile), `waiting` called once before the wait.
std::optional<ShownCells> shownCells(FileServices& host, std::string_view name, int mostRows,
                                     const PictureChoice& choice = {},
                                     const std::function<void()>& waiting = {});

struct ImageRequest {
    std::string image;  // the PNG to write; "-" for standard output
    std::string file;   // the board or the picture
    bool markWindow = false;
    CellWidth width = CellWidth::Eight;
    PictureChoice choice{};  // --top, --left and --lf
};

// Where the image's cells come from: shownCells when none is given, or a
// stand-in for tests.
using ShownCellsSource = std::function<std::optional<ShownCells>(
    FileServices&, std::string_view name, int mostRows, const PictureChoice& choice)>;

struct ImagePorts {
    FileServices& files;
    // Where the VGA fonts are (kDefaultFontFolder unless told otherwise).
    std::string fontFolder;
    // The handle of standard output, and whether it is a terminal (which is
    // never sent an image).
    int standardOutput = 1;
    bool standardOutputIsTerminal = false;
    std::function<void(std::string_view)> writeError;
    ShownCellsSource cellsOf = {};
    int mostRows = kMostImageRows;  // fewer in tests
};

// Writes the image; returns the exit status: 0, or 1 after one line
// "karvelo: NAME: MESSAGE" on standard error naming the font, the file or
// the image. A picture taller than the image writes its image, says which
// rows it holds and returns 0.
int writeShowImage(const ImageRequest& request, ImagePorts& ports);

}  // namespace karvelo
