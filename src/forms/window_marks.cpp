/*
 * Works out which lines of a view belong to the board's window, and paints them, the line round it
 * and the status beside it into rows of screen cells. The WindowLines constructor settles the
 * window's first and last lines and whether the board can be shown; line() and draw() then only
 * read that state. For one line, draw() copies the picture's cells, converts or marks those in the
 * window, and lays the edge on last. The status takes its own path: panelPlace() finds the
 * columns, wrappedItems() fits the text, and drawPanel() writes it over what the cells held.
 */
#include "forms/window_marks.h"

#include <algorithm>

#include "convert/cell_classifier.h"
#include "convert/tile_writer.h"
#include "forms/show.h"

namespace karvelo {

namespace {

constexpr std::uint8_t kEdgeAttribute = 0x0E;  // yellow on black

namespace box {
constexpr std::uint8_t kVertical = 179;
constexpr std::uint8_t kHorizontal = 196;
constexpr std::uint8_t kTopLeft = 218;
constexpr std::uint8_t kTopRight = 191;
constexpr std::uint8_t kBottomLeft = 192;
constexpr std::uint8_t kBottomRight = 217;
}  // namespace box

// The index of the line that holds `row`.
std::size_t lineOf(std::span<const KeptRows::Line> lines, std::int64_t row) {
    // Lines are in row order, so the first one ending at `row` or later holds it: with lines
    // ending at 10, 40 and 41, row 12 gives index 1. A row past the end gives the last line, which
    // needs `lines` not to be empty.
    const auto found = std::lower_bound(
        lines.begin(), lines.end(), row,
        [](const KeptRows::Line& line, std::int64_t wanted) { return line.last < wanted; });
    return static_cast<std::size_t>(
        std::min(found - lines.begin(), static_cast<std::ptrdiff_t>(lines.size()) - 1));
}

// A cell marked as one whose colours are lost: its glyph in black on grey.
ScreenCell marked(ScreenCell cell) {
    cell.attribute = kPanelAttribute;
    return cell;
}

}  // namespace

ScreenCell boardCellOf(const ScreenCell& cell) {
    const Tile tile = classifyCell(cell.character, cell.attribute);
    return tileCell(static_cast<std::uint8_t>(tile.element),
                    static_cast<std::uint8_t>(tile.colour));
}

bool losesColours(const ScreenCell& cell) {
    return classifyCell(cell.character, cell.attribute).element == element::kCharacter;
}

void drawWindowEdge(std::array<ScreenCell, kScreenColumns>& cells, WindowEdge edge, int left,
                    std::bitset<kScreenColumns>& drawn) {
    const int first = cellIndexOf(left);
    const int end = first + kBoardColumns;
    const auto put = [&](int column, std::uint8_t glyph) {
        // A side that falls off the screen is skipped and not set in `drawn`.
        if (column < 0 || column >= kScreenColumns) return;
        cells[static_cast<std::size_t>(column)] = {glyph, kEdgeAttribute};
        drawn.set(static_cast<std::size_t>(column));
    };
    switch (edge) {
        case WindowEdge::None: return;
        case WindowEdge::Sides:
            put(first - 1, box::kVertical);
            put(end, box::kVertical);
            return;
        case WindowEdge::Above:
        case WindowEdge::Below: break;
    }
    const bool above = edge == WindowEdge::Above;
    for (int column = first; column < end; ++column) put(column, box::kHorizontal);
    put(first - 1, above ? box::kTopLeft : box::kBottomLeft);
    put(end, above ? box::kTopRight : box::kBottomRight);
}

std::bitset<256> windowEdgeGlyphs() {
    std::bitset<256> glyphs;
    // Must hold each glyph that drawWindowEdge() puts; one added there belongs here too.
    for (const std::uint8_t glyph : {box::kVertical, box::kHorizontal, box::kTopLeft,
                                     box::kTopRight, box::kBottomLeft, box::kBottomRight}) {
        glyphs.set(glyph);
    }
    return glyphs;
}

PanelPlace panelPlace(int left) {
    // `left` counts from 1, and the edge takes a column: at left 6 the edge is at index 4, which
    // leaves the 4 columns 0 to 3. At left 1 this is -1, so the right side is chosen only with a
    // width of 0 or more.
    const int leftFree = left - 2;
    const int rightFree = kScreenColumns - (left + kBoardColumns);
    if (leftFree >= rightFree) return {0, std::max(leftFree, 0)};
    return {left + kBoardColumns, rightFree};
}

WindowLines::WindowLines(std::span<const KeptRows::Line> lines, const BoardWindow& window,
                         bool board, bool marks)
    : lines_(lines), window_(window), marks_(marks) {
    // Leaves the defaults, as lineOf() needs at least one line.
    if (lines_.empty()) return;
    first_ = lineOf(lines_, window_.top);
    last_ = lineOf(lines_, window_.lastRow());
    // Fewer lines than rows means that some line stands for several rows, which has no cells to
    // turn into tiles for each.
    const bool allKept = last_ - first_ + 1 == static_cast<std::size_t>(window_.rows) &&
                         lines_[first_].kept && lines_[last_].kept;
    board_ = board && allKept;
    blankRow_ = board_ && window_.rows < kBoardRows;
    if (blankRow_) {
        blankAt_ = first_ + kBoardRows - 2;
        ++last_;
    }
}

const KeptRows::Line& WindowLines::line(std::size_t at) const {
    const std::size_t index = blankRow_ && at >= blankAt_ ? at - 1 : at;
    return lines_[std::min(index, lines_.size() - 1)];
}

void WindowLines::draw(std::size_t at, std::array<ScreenCell, kScreenColumns>& cells,
                       std::bitset<kScreenColumns>& dim) const {
    const KeptRows::Line& shown = line(at);
    if (blankRow_ && at == blankAt_) {
        cells.fill(ScreenCell{});
    } else {
        std::copy_n(shown.cells, kScreenColumns, cells.begin());
    }
    // The window's cells on a line not kept stay dim and unconverted, though the edge's sides
    // still run past them.
    const bool inWindow = at >= first_ && at <= last_ && shown.kept;
    const int windowFirst = cellIndexOf(window_.left);
    const int windowEnd = windowFirst + kBoardColumns;
    dim.set();
    for (int column = windowFirst; inWindow && column < windowEnd; ++column) {
        ScreenCell& cell = cells[static_cast<std::size_t>(column)];
        // The loss is judged on the picture's cell, before its tile replaces it; the grey goes on
        // after, or the tile's colour would overwrite it.
        if (marks_ && losesColours(cell)) {
            cell = board_ ? marked(boardCellOf(cell)) : marked(cell);
        } else if (board_) {
            cell = boardCellOf(cell);
        }
        dim.reset(static_cast<std::size_t>(column));
    }
    if (board_ && at == last_) {
        // The board holds all but the last two cells of its last row.
        for (int column = windowFirst + kLastRowColumns; column < windowEnd; ++column) {
            cells[static_cast<std::size_t>(column)] = ScreenCell{};
        }
    }
    WindowEdge edge = WindowEdge::None;
    if (at >= first_ && at <= last_) {
        edge = WindowEdge::Sides;
    } else if (at + 1 == first_) {
        edge = WindowEdge::Above;
    } else if (at == last_ + 1) {
        edge = WindowEdge::Below;
    }
    std::bitset<kScreenColumns> drawn;
    drawWindowEdge(cells, edge, window_.left, drawn);
    dim &= ~drawn;
}

std::vector<std::string> wrappedItems(const std::vector<std::string>& items, int width, int rows) {
    std::vector<std::string> lines;
    // At least 1, or the loop that cuts long words would never shorten them.
    const auto size = static_cast<std::size_t>(std::max(width, 1));
    for (const std::string& item : items) {
        std::string line;
        std::size_t at = 0;
        while (at < item.size()) {
            const std::size_t space = item.find(' ', at);
            const std::size_t end = space == std::string::npos ? item.size() : space;
            std::string word = item.substr(at, end - at);
            at = end == item.size() ? end : end + 1;
            // At width 5, "ab cdefghi" gives "ab", "cdefg" and "hi": the full line goes out first,
            // then the long word is cut, and its rest starts the next line.
            if (!line.empty() && line.size() + 1 + word.size() > size) {
                lines.push_back(line);
                line.clear();
            }
            while (word.size() > size) {
                lines.push_back(word.substr(0, size));
                word.erase(0, size);
            }
            // Two spaces in a row give an empty word, which still adds its space here; at the
            // start of a line it adds nothing.
            if (!line.empty()) line += ' ';
            line += word;
        }
        if (!line.empty()) lines.push_back(line);
    }
    if (lines.size() > static_cast<std::size_t>(std::max(rows, 0))) {
        lines.resize(static_cast<std::size_t>(std::max(rows, 0)));
    }
    return lines;
}

void drawPanel(std::span<std::array<ScreenCell, kScreenColumns>> cells, std::span<ViewLine> shown,
               PanelPlace place, const std::vector<std::string>& text) {
    for (std::size_t row = 0; row < cells.size(); ++row) {
        for (int column = 0; column < place.width; ++column) {
            const auto at = static_cast<std::size_t>(column);
            // Past the end of the text, spaces cover the picture, so the panel is a solid block
            // down all the rows.
            const char glyph = row < text.size() && at < text[row].size() ? text[row][at] : ' ';
            const auto to = static_cast<std::size_t>(place.from + column);
            cells[row][to] = {static_cast<std::uint8_t>(glyph), kPanelAttribute};
            shown[row].dim.reset(to);
        }
    }
}

}  // namespace karvelo
