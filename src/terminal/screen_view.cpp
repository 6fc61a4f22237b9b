#include "terminal/screen_view.h"

#include <algorithm>

namespace karvelo {

namespace {

// The first shown index (1-based) of a span of `size` out of `total` that
// holds `from` to `to` when they fit, else `at`, at the end of the span
// nearer to the others. While what must be shown is inside the span that
// starts at `first`, the span stays; otherwise it moves as little as it
// must.
int firstShown(int total, int size, int from, int to, int at, int first) {
    first = std::clamp(first, 1, total - size + 1);
    if (to - from + 1 > size) {
        const int start = from < at ? at - size + 1 : at;
        return std::clamp(start, 1, total - size + 1);
    }
    if (from < first) return from;
    if (to > first + size - 1) return to - size + 1;
    return first;
}

}  // namespace

ScreenView screenViewFor(int lines, int columns, int row, int column, int changedTop,
                         const ScreenView& previous) {
    ScreenView view;
    view.rows = std::clamp(lines, 1, kScreenRows);
    view.columns = std::clamp(columns, 1, kScreenColumns);
    row = std::clamp(row, 1, kScreenRows);
    column = std::clamp(column, 1, kScreenColumns);
    const bool changed = changedTop >= 1 && changedTop <= kScreenRows;
    const int from = changed ? std::min(changedTop, row) : row;
    const int to = changed ? std::max(changedTop, row) : row;
    view.top = firstShown(kScreenRows, view.rows, from, to, row, previous.top);
    view.left = firstShown(kScreenColumns, view.columns, column, column, column, previous.left);
    return view;
}

bool ScreenFollower::leftOut(int row, int column) const {
    if (!drawnView_) return true;
    const ScreenView& shown = *drawnView_;
    return row < shown.top || row >= shown.top + shown.rows || column < shown.left ||
           column >= shown.left + shown.columns;
}

int ScreenFollower::firstChangedRow(const TextScreen& screen,
                                    const ShownRowChanged& shownRowChanged) const {
    for (int row = 1; row <= kScreenRows; ++row) {
        const ScreenCell* now = screen.rowCells(row);
        const ScreenCell* kept = &leftOut_[static_cast<std::size_t>((row - 1) * kScreenColumns)];
        bool shownCells = false;
        for (int column = 1; column <= kScreenColumns; ++column) {
            if (!leftOut(row, column)) {
                shownCells = true;
            } else if (now[column - 1] != kept[column - 1]) {
                return row;
            }
        }
        if (shownCells && shownRowChanged(row)) return row;
    }
    return 0;
}

const ScreenView& ScreenFollower::follow(const TextScreen& screen, int lines, int columns,
                                         int changedTop) {
    const DisplayCursor& cursor = screen.displayCursor();
    view_ = screenViewFor(lines, columns, cursor.row, cursor.column, changedTop, view_);
    return view_;
}

void ScreenFollower::drawn(const TextScreen& screen) {
    drawnView_ = view_;
    for (int row = 1; row <= kScreenRows; ++row) {
        const ScreenCell* now = screen.rowCells(row);
        ScreenCell* kept = &leftOut_[static_cast<std::size_t>((row - 1) * kScreenColumns)];
        for (int column = 1; column <= kScreenColumns; ++column) {
            if (leftOut(row, column)) kept[column - 1] = now[column - 1];
        }
    }
}

}  // namespace karvelo
