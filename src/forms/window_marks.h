// How the board's window is drawn on a view of a picture, for --pick and
// --show alike: the tile a cell becomes, the line round the window, and the
// status standing in the columns beside it.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "convert/board_window.h"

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

// The narrowest panel the status is put in.
inline constexpr int kNarrowestPanel = 9;

// `items` wrapped at `width` columns, at words where it can, at most `rows`
// lines.
std::vector<std::string> wrappedItems(const std::vector<std::string>& items, int width, int rows);

}  // namespace karvelo
