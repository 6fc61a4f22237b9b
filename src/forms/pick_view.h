// The board's window drawn on the view of a picture while it is chosen
// (`karvelo --pick`): which lines of the picture the terminal shows, the
// window's edge, the board's tiles in place of the window's cells, and the
// status.
//
// The view follows the window: it starts with the window in its middle and
// then moves only as far as it must for the window's rows to be seen
// whole, and on a terminal too small for them it shows the edge the window
// last moved towards. The cells outside the window are dim and the cells
// just outside it are drawn as a line round it (yellow box-drawing lines),
// so that the edge shows on any art, grey and white included. The status
// goes on the last line, except where that line would hide a row of the
// window or the line below it and the window leaves 9 or more columns free
// beside it (80 x 25 for a window of 25 rows, 80 x 24 for one of 24): it
// then stands in those columns, one item a line, in black on grey. It says
// the row being typed, the window as the options that give it, the rows it
// covers and the picture's height, the keys, why a default window's board
// has a blank row, and the picture's title, author and group where it has
// them.
//
// Showing the board, each cell of the window is drawn as the tile it
// becomes (tileCell of classifyCell, as --show draws a board), the blank
// row that a default window's board gets included: what becomes a
// character tile keeps its glyph but loses its colours. Marking the
// losses, each cell of the window that becomes a character tile is drawn
// in black on grey, on the picture or on the board, so that the cells the
// board draws plain stand out where the art's own colours are plain too.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "forms/picture_view.h"
#include "forms/window_pick.h"

namespace karvelo {

// What the picture says of itself, where it says it (its SAUCE record's
// texts, in code page 437).
struct PictureLabels {
    std::string title;
    std::string author;
    std::string group;
};

class PickView {
public:
    // A view over `lines` (KeptRows::lines()), which must outlive it.
    explicit PickView(std::span<const KeptRows::Line> lines, PictureLabels labels = {});

    // Lays the view out for `pick` on a terminal of `size`, from where it
    // last stood; lines() and status() then hold what to present (the
    // lines' cells hold until the next call).
    void layOut(const WindowPick& pick, TerminalSize size);
    std::span<const ViewLine> lines() const { return shown_; }
    // Empty when the status stands beside the window.
    const std::string& status() const { return status_; }

    // The first line shown (an index into the lines, the board's blank row
    // counted where it is shown) and the picture's column in the
    // terminal's first column, as PictureView's.
    std::size_t firstLine() const { return first_; }
    int firstColumn() const { return columnOfCell(offset_); }

private:
    std::span<const KeptRows::Line> lines_;
    PictureLabels labels_;
    std::size_t first_ = 0;
    bool placed_ = false;
    int offset_ = 0;  // the cell index of the first column shown
    std::vector<std::array<ScreenCell, kScreenColumns>> cells_;
    std::vector<ViewLine> shown_;
    std::string status_;
};

// The status's items for `pick`, in that order.
std::vector<std::string> pickStatusItems(const WindowPick& pick, const PictureLabels& labels);

}  // namespace karvelo
