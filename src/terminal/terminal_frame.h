// A frame: what the terminal is to show, cell by cell, in the terminal's own
// terms (Unicode glyphs, the terminal's colour numbers and attributes) and
// at its own size. The front end composes the frame it wants from the text
// screen (or from any other view of its own) and hands it to the painter,
// which keeps the frame the terminal shows and sends only the difference.
#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

namespace karvelo {

// How a cell is drawn. Colours are the terminal's colour numbers (0-7, and
// 8-15 for the bright ones); -1 is the terminal's own colour, as on a
// terminal without colours.
struct CellStyle {
    short foreground = -1;
    short background = -1;
    bool bold = false;
    bool dim = false;
    bool blink = false;
    bool reverse = false;
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// One cell: a glyph one column wide, and its style.
struct FrameCell {
    char32_t glyph = U' ';
    CellStyle style;
    friend bool operator==(const FrameCell&, const FrameCell&) = default;
};

enum class CursorVisibility : std::uint8_t { Hidden, Normal, VeryVisible };

// Rows and columns count from 0, as the terminal's own addressing does.
struct FrameCursor {
    int row = 0;
    int column = 0;
    CursorVisibility visibility = CursorVisibility::Hidden;
    friend bool operator==(const FrameCursor&, const FrameCursor&) = default;
};

class Frame {
public:
    Frame() = default;
    Frame(int rows, int columns, FrameCell fill = {})
        : rows_(rows),
          columns_(columns),
          cells_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), fill) {
        assert(rows >= 0 && columns >= 0);
    }

    int rows() const { return rows_; }
    int columns() const { return columns_; }

    FrameCell& at(int row, int column) { return cells_[index(row, column)]; }
    const FrameCell& at(int row, int column) const { return cells_[index(row, column)]; }
    std::span<FrameCell> row(int row) {
        return std::span(cells_).subspan(index(row, 0), static_cast<std::size_t>(columns_));
    }
    std::span<const FrameCell> row(int row) const {
        return std::span(cells_).subspan(index(row, 0), static_cast<std::size_t>(columns_));
    }

    // Where the terminal's cursor stands and how it shows; a cursor outside
    // the frame is never shown.
    FrameCursor cursor;

    friend bool operator==(const Frame&, const Frame&) = default;

private:
    std::size_t index(int row, int column) const {
        assert(row >= 0 && row < rows_ && column >= 0 && column < columns_);
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column);
    }

    int rows_ = 0;
    int columns_ = 0;
    std::vector<FrameCell> cells_;
};

}  // namespace karvelo
