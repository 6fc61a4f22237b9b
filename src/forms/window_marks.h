// How the board's window is drawn on a view of a picture, for --pick and
// --show alike: the tile a cell becomes, the line round the window, and the
// status standing in the columns beside it.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "convert/board_window.h"
#include "forms/picture_view.h"

namespace karvelo {

// The cell that shows what the board makes of `cell`: its tile, as --show
// draws a board's.
ScreenCell boardCellOf(const ScreenCell& cell);

// Whether the board loses the colours of `cell`: it becomes a character
// tile, whose colour byte holds the character.
bool losesColours(const ScreenCell& cell);

// The attribute of the status beside the window and of the marked losses:
// black on grey.
inline constexpr std::uint8_t kPanelAttribute = 0x70;

// Which part of the line round the window a line of the view holds.
enum class WindowEdge { None, Sides, Above, Below };

// Draws that part on the cells just outside the window's columns, in yellow
// box-drawing lines; the columns drawn are set in `drawn`.
void drawWindowEdge(std::array<ScreenCell, kScreenColumns>& cells, WindowEdge edge, int left,
                    std::bitset<kScreenColumns>& drawn);

// The characters that line is drawn in.
std::bitset<256> windowEdgeGlyphs();

// The columns beside the window that the status can stand in: the wider
// side, the edge's column left out (`from` from 0, `width` 0 or more).
struct PanelPlace {
    int from = 0;
    int width = 0;
};
PanelPlace panelPlace(int left);

// Puts `text` (wrappedItems()'s lines) in `place`'s columns of each line
// of `cells`, in black on grey, those columns of `shown` not dim.
void drawPanel(std::span<std::array<ScreenCell, kScreenColumns>> cells, std::span<ViewLine> shown,
               PanelPlace place, const std::vector<std::string>& text);

// The narrowest panel the status is put in.
inline constexpr int kNarrowestPanel = 9;

// `items` wrapped at `width` columns, at words where it can, at most `rows`
// lines.
std::vector<std::string> wrappedItems(const std::vector<std::string>& items, int width, int rows);

// The lines a view shows of a picture (KeptRows::lines()) with the board's
// window on it, and how each is drawn. Showing the board, each cell of the
// window is drawn as its tile, and the blank row that the board of a
// default window of 24 rows gets before its last is a line of its own, so
// that the window's lines are the board's 25 rows; the board's last row
// holds all but its last two cells. The board is shown only where every
// row of the window is kept. Marking the losses, each cell of the window
// that becomes a character tile is drawn in black on grey, on the picture
// or on the board. The cells outside the window are dim, and the line
// round the window is drawn on the cells just outside it.
class WindowLines {
public:
    // `lines` must outlive this object.
    WindowLines(std::span<const KeptRows::Line> lines, const BoardWindow& window, bool board,
                bool marks);

    // The count of lines, the blank row counted where it is shown.
    std::size_t size() const { return lines_.size() + (blankRow_ ? 1 : 0); }
    // The indices of the window's first and last lines.
    std::size_t windowFirst() const { return first_; }
    std::size_t windowLast() const { return last_; }
    bool showsBoard() const { return board_; }
    // The picture's line that line `at` shows; for the blank row, the line
    // before it.
    const KeptRows::Line& line(std::size_t at) const;

    // Draws line `at` in `cells` (every column of the picture), the cells
    // drawn dim set in `dim`.
    void draw(std::size_t at, std::array<ScreenCell, kScreenColumns>& cells,
              std::bitset<kScreenColumns>& dim) const;

private:
    std::span<const KeptRows::Line> lines_;
    BoardWindow window_;
    bool board_ = false;
    bool marks_ = false;
    bool blankRow_ = false;
    std::size_t blankAt_ = 0;
    std::size_t first_ = 0;
    std::size_t last_ = 0;
};

}  // namespace karvelo
