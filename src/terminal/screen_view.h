// Which part of the 80 x 25 screen a terminal shows: all of it when the
// terminal is large enough, otherwise the rows the user needs: the display
// cursor's, and with it, while they fit, the rows of the text just written
// (the closing screen from its first line, an error line, a prompt).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "console/text_screen.h"

namespace karvelo {

// Screen rows and columns count from 1, the terminal's lines and columns
// from 0 (terminal_frame.h); a view is where the two counts meet, and its
// members below are the one conversion between them.
struct ScreenView {
    int top = 1;   // the screen row on the terminal's first line
    int left = 1;  // the screen column in the terminal's first column
    int rows = kScreenRows;
    int columns = kScreenColumns;

    // The terminal line that shows screen row `row`, and the terminal
    // column that shows screen column `column` (outside the view when the
    // view does not show them).
    int lineOf(int row) const { return row - top; }
    int terminalColumnOf(int column) const { return column - left; }
    // The screen row on terminal line `line`.
    int rowOnLine(int line) const { return top + line; }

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

// The view as it follows the screen from one drawing to the next. Where
// the text just written lies is read from what changed since the last
// drawing: each cell's state as last drawn is kept once, by the terminal
// for the cells the view shows (the caller asks it, through the painter's
// frame) and here for the cells the view leaves out. Before the first
// drawing the terminal shows none of the screen, which counts as blank.
class ScreenFollower {
public:
    // Tells whether the cells of screen row `row` (1-25) that the current
    // view shows differ from what the terminal shows; false when that is
    // unknown (after a resize, or while the terminal shows something else).
    using ShownRowChanged = std::function<bool(int row)>;

    // The top row (1-25) that changed since the last drawn(), 0 when none
    // did.
    int firstChangedRow(const TextScreen& screen, const ShownRowChanged& shownRowChanged) const;

    // The view for `screen` on a terminal of `lines` x `columns`, chosen by
    // screenViewFor from the view so far and `changedTop`, the top row
    // that changed (firstChangedRow); it becomes view().
    const ScreenView& follow(const TextScreen& screen, int lines, int columns, int changedTop);

    // `screen` has been drawn in view(): the cells the view leaves out are
    // kept as they are now.
    void drawn(const TextScreen& screen);

    const ScreenView& view() const { return view_; }

private:
    // The cell indices (from 0, end excluded) of screen row `row` that the
    // last drawing showed; an empty range when it showed none of the row.
    std::pair<int, int> shownColumns(int row) const;

    // The kept cells of screen row `row` (1-25).
    ScreenCell* leftOutCells(int row) {
        return &leftOut_[static_cast<std::size_t>((row - 1) * kScreenColumns)];
    }
    const ScreenCell* leftOutCells(int row) const {
        return &leftOut_[static_cast<std::size_t>((row - 1) * kScreenColumns)];
    }

    ScreenView view_;
    // The view of the last drawing; none before the first.
    std::optional<ScreenView> drawnView_;
    std::array<ScreenCell, kScreenRows * kScreenColumns> leftOut_{};
};

}  // namespace karvelo
