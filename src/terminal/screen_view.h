// Which part of the 80 x 25 screen a terminal shows: all of it when the
// terminal is large enough, otherwise the part that holds the display
// cursor, so that a prompt and the answer being typed stay visible.
#pragma once

#include "console/text_screen.h"

namespace karvelo {

struct ScreenView {
    int top = 1;   // the screen row on the terminal's first line
    int left = 1;  // the screen column in the terminal's first column
    int rows = kScreenRows;
    int columns = kScreenColumns;
    friend bool operator==(const ScreenView&, const ScreenView&) = default;
};

// The view for a terminal of `lines` x `columns` (each at least 1; smaller
// values count as 1). The view moves only as far as it must to hold the
// cursor at (`row`, `column`) and otherwise keeps `previous`, so that it does
// not jump while the cursor moves inside it; a move up or down leaves the
// cursor on the view's last line, with the rows above it in view. A cursor
// outside the screen counts as on its nearest cell.
ScreenView screenViewFor(int lines, int columns, int row, int column, const ScreenView& previous);

}  // namespace karvelo
