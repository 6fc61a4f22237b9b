// Which part of the 80 x 25 screen a terminal shows: all of it when the
// terminal is large enough, otherwise the rows the user needs: the display
// cursor's, and with it, while they fit, the rows of the text just written
// (the closing screen from its first line, an error line, a prompt).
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
// values count as 1), with the cursor at (`row`, `column`) and
// `changedTop` the top row that changed since the view was last drawn (0
// when none did). The rows from `changedTop` to the cursor's row are kept
// in view when they fit together; otherwise the cursor's row is, at the
// end of the view nearest to them (the text printed above the cursor stays
// in sight). The view moves only as far as it must and otherwise keeps
// `previous`, so that it does not jump while the cursor moves inside it. A
// cursor outside the screen counts as on its nearest cell.
ScreenView screenViewFor(int lines, int columns, int row, int column, int changedTop,
                         const ScreenView& previous);

}  // namespace karvelo
