// The 80 x 25 colour text screen on which the whole run takes place.
//
// Rows and columns count from 1. Rows 1 to 24 are the program's own text
// region: its new lines scroll them and leave row 25 (the function-key
// line) in place, while the console driver scrolls all 25 rows. The cursor
// column runs to 81, the line full state after column 80 was written. The
// screen is a plain model: the terminal front end shows it, nothing reads
// the real terminal back.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <span>
#include <string_view>

namespace karvelo {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScrollRegionBottom = 24;
inline constexpr int kLineFullColumn = 81;
inline constexpr std::uint8_t kStartAttribute = 7;

// A row's cells lie in memory from index 0 (rowCells, a picture's rows);
// columns, as the screen and every text of the program count them, from 1.
// Code that holds cells converts with these two, where it takes a column.
constexpr int cellIndexOf(int column) {
    return column - 1;
}
constexpr int columnOfCell(int index) {
    return index + 1;
}

// One character cell: a code page 437 character code and an attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct ScreenCell {
    std::uint8_t character = 32;
    std::uint8_t attribute = kStartAttribute;
    friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};
// Cells are two bytes, character first, so that a row can be stored as bytes.
static_assert(sizeof(ScreenCell) == 2);

enum class CursorShape : std::uint8_t { Hidden, Normal, Insert };

// The cursor of the physical display, which the console driver and the
// commands move. The screen's own cursor is made equal to it around commands.
struct DisplayCursor {
    int row = 1;
    int column = 1;  // 1 to 80
    CursorShape shape = CursorShape::Hidden;
};

class TextScreen {
public:
    TextScreen();

    // Cells. `row` 1-25, `column` 1-80; the caller keeps within bounds.
    const ScreenCell& cell(int row, int column) const { return cells_[index(row, column)]; }
    void setCell(int row, int column, ScreenCell value);

    // Stores the characters with one attribute into consecutive cells of the
    // row from `column` on. The run must fit on the row. The cursor is not
    // changed.
    // Defined here: the console driver stores every run of a picture with it.
    void writeCells(int row, int column, std::span<const std::uint8_t> characters,
                    std::uint8_t attribute) {
        assert(row >= 1 && row <= kScreenRows && column >= 1);
        assert(column - 1 + static_cast<int>(characters.size()) <= kScreenColumns);
        ScreenCell* out = &cells_[static_cast<std::size_t>(index(row, column))];
        for (const std::uint8_t c : characters) *out++ = ScreenCell{c, attribute};
    }
    void writeCells(int row, int column, std::string_view characters, std::uint8_t attribute);

    // Blanks columns `from` to `to` of a row with the given attribute.
    void fillRow(int row, int from, int to, std::uint8_t attribute);
    // Blanks all 2,000 cells with the given attribute (row 25 included,
    // cursors untouched).
    void fillScreen(std::uint8_t attribute);
    // Moves rows top+1..bottom up one row and blanks `bottom` in `attribute`.
    // The whole screen (1 to 25) scrolls in constant time: the rows form a
    // ring, and only the index of the top row moves.
    void scrollUp(int top, int bottom, std::uint8_t attribute);

    // The 80 cells of a row, for a writer that stores whole runs itself (the
    // console driver); the pointer holds until the next scroll. The
    // kRowSlack cells after the 80 may be read and stored back unchanged
    // (they belong to another row or to padding), so that a block store
    // need not stop at the end of the row.
    static constexpr int kRowSlack = 16;
    ScreenCell* rowCells(int row) { return &cells_[static_cast<std::size_t>(index(row, 1))]; }
    const ScreenCell* rowCells(int row) const {
        return &cells_[static_cast<std::size_t>(index(row, 1))];
    }

    // The screen's cursor: row 1-25, column 1-81.
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    void setCursor(int row, int column);

    // Attribute of printed characters and of the blanks that clearing and
    // scrolling make.
    std::uint8_t attribute() const { return attribute_; }
    void setAttribute(std::uint8_t attribute) { attribute_ = attribute; }

    // Rows 2-24 move up one row; row 24 becomes blanks in the current
    // attribute. Row 25 and the cursor stay.
    void scrollTextRegion();
    // Column 1 of the next row, scrolling the region at its bottom; a new
    // line started on row 25 continues on row 24.
    void newLine();
    // All 2,000 cells blank in the current attribute (row 25 shows the
    // function-key labels while that line is on); cursor to row 1, column 1.
    void clearScreen();

    bool functionKeyLine() const { return functionKeyLine_; }
    // On: row 25 shows the ten labels. Off: row 25 becomes 80 blanks.
    void setFunctionKeyLine(bool on);

    // Hand-over around a command: the display cursor is placed at the cursor
    // and shown; afterwards the cursor takes the display cursor's position,
    // the display cursor is hidden, and a cursor left on row 25 starts a new
    // line (scrolling rows 1-24 once).
    void releaseScreen();
    void reclaimScreen();
    // Places the display cursor at the cursor (column 80 in the line full
    // state), keeping its shape.
    void placeDisplayCursor();

    DisplayCursor& displayCursor() { return displayCursor_; }
    const DisplayCursor& displayCursor() const { return displayCursor_; }

    // Bells asked for so far; the front end sounds each new one.
    unsigned bellCount() const { return bellCount_; }
    void ringBell() { ++bellCount_; }

private:
    // Each row's 80 cells lie together; the rows form a ring whose first
    // element holds row topRow_ + 1, so that a scroll of the whole screen
    // moves one index rather than cells.
    int index(int row, int column) const {
        int stored = row - 1 + topRow_;
        if (stored >= kScreenRows) stored -= kScreenRows;
        return stored * kScreenColumns + (column - 1);
    }
    void copyRow(int from, int to);
    static void blank(ScreenCell* out, int count, std::uint8_t attribute);
    void drawFunctionKeyLabels();
    void checkInvariants() const;

    std::array<ScreenCell, kScreenRows * kScreenColumns + kRowSlack> cells_{};
    int topRow_ = 0;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    std::uint8_t attribute_ = kStartAttribute;
    bool functionKeyLine_ = false;
    DisplayCursor displayCursor_{};
    unsigned bellCount_ = 0;
};

}  // namespace karvelo
