#include "terminal/screen_view.h"

#include <algorithm>
#include <utility>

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

std::pair<int, int> ScreenFollower::shownColumns(int row) const {
    if (!drawnView_) return {0, 0};
    const ScreenView& shown = *drawnView_;
    if (row < shown.top || row >= shown.top + shown.rows) return {0, 0};
    const int from = std::clamp(shown.left - 1, 0, kScreenColumns);
    return {from, std::clamp(from + shown.columns, from, kScreenColumns)};
}

int ScreenFollower::firstChangedRow(const TextScreen& screen,
                                    const ShownRowChanged& shownRowChanged) const {
    for (int row = 1; row <= kScreenRows; ++row) {
        const ScreenCell* now = screen.rowCells(row);
        const ScreenCell* kept = &leftOut_[static_cast<std::size_t>((row - 1) * kScreenColumns)];
        const auto [from, to] = shownColumns(row);
        if (!std::equal(now, now + from, kept) ||
            !std::equal(now + to, now + kScreenColumns, kept + to)) {
            return row;
        }
        if (from < to && shownRowChanged(row)) return row;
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
        const auto [from, to] = shownColumns(row);
        std::copy(now, now + from, kept);
        std::copy(now + to, now + kScreenColumns, kept + to);
    }
}

}  // namespace karvelo
