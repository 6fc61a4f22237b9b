// Where on the drawn picture (console/drawn_picture.h) the board's 60 x 25
// area is read from, and what the user chose of it: `--top ROW` reads it
// from row ROW of the drawn picture, `--left COLUMN` from column COLUMN;
// without `--top` it is read from the screen that the picture leaves, as
// the dialogue reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/drawn_picture.h"
#include "console/text_screen.h"
#include "convert/tile_writer.h"

namespace karvelo {

// The last column the board's area can start from: its 60 columns end on
// column 80.
inline constexpr int kLastLeftColumn = kScreenColumns - kBoardColumns + 1;

// The choices of the command-line forms about the drawn picture.
struct PictureChoice {
    std::optional<std::int64_t> top;  // --top ROW, 1 or more
    int left = 1;                     // --left COLUMN, 1 to kLastLeftColumn
    bool lineFeedReturns = false;     // --lf
};

// The board's window on the drawn picture: the rows from `top` on, `rows`
// of them, columns `left` to left + 59 (counted from 1). `rows` is 24 for
// the screen that a picture leaves with the cursor on row 25: taking the
// screen back scrolls rows 1 to 24 once, so the board's rows 1 to 23 are the
// window's first 23, its row 24 is blank (not on the picture) and its row
// 25 is the window's 24th. The board reads the window's cells but the last
// two of its last row.
struct BoardWindow {
    std::int64_t top = 1;
    int left = 1;
    int rows = kBoardRows;

    std::int64_t lastRow() const { return top + rows - 1; }
    // True for a cell of the window: the cells the terminal's view and an
    // image's marking show as drawn, all others dimmed.
    bool contains(std::int64_t row, int column) const;
};

// The window a conversion reads the board from: with --top, rows ROW to
// ROW + 24 of the picture; without, the last screen as the conversion
// reads it (the last 25 rows, or the last 24 when the picture left the
// cursor on row 25).
BoardWindow boardWindow(const PictureChoice& choice, const DrawnPicture& picture);

// Why the chosen window is not on the picture ("the picture is 117 rows
// high; --top can be 1 to 93"), or nothing when it is.
std::optional<std::string> windowProblem(const PictureChoice& choice, std::int64_t height);

// Refuses a chosen window that is not on the picture: raises 5 ("Illegal
// function call", as for a cell off the screen), its reason windowProblem's.
void requireWindowOnPicture(const PictureChoice& choice, std::int64_t height);

// Keeps the rows of a window as the picture is drawn: rows `top` to top + 24
// become the 25 rows of a screen, for the tile writer to read; every other
// row is let go. complete() tells whether all 25 came.
class WindowRows final : public PictureRows {
public:
    explicit WindowRows(std::int64_t top) : top_(top) {}
    void pictureRow(std::int64_t number, PictureRow cells) override;
    bool complete() const { return kept_ == kBoardRows; }
    const TextScreen& screen() const { return screen_; }

private:
    std::int64_t top_;
    int kept_ = 0;
    TextScreen screen_;
};

}  // namespace karvelo
