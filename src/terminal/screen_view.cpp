#include "terminal/screen_view.h"

#include <algorithm>
#include <utility>

namespace karvelo {

namespace {

// Indices 1 to `total`, of which `size` are shown at once.
struct Extent {
    int total;
    int size;
};

// What a view is to hold: indices `from` to `to` when they fit, else the
// cursor's index `cursor` (one of them) at the end of the view nearer to
// the others.
struct Wanted {
    int from;
    int to;
    int cursor;
};

// The first shown index of a view over `extent` that holds `wanted`. While
// what must be shown is inside the view that starts at `previousFirst`, the
// view stays; otherwise it moves as little as it must.
int firstShown(Extent extent, Wanted wanted, int previousFirst) {
    const int lastFirst = extent.total - extent.size + 1;
    const int first = std::clamp(previousFirst, 1, lastFirst);
    if (wanted.to - wanted.from + 1 > extent.size) {
        const int start =
            wanted.from < wanted.cursor ? wanted.cursor - extent.size + 1 : wanted.cursor;
        return std::clamp(start, 1, lastFirst);
    }
    if (wanted.from < first) return wanted.from;
    if (wanted.to > first + extent.size - 1) return wanted.to - extent.size + 1;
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
    view.top = firstShown({.total = kScreenRows, .size = view.rows},
                          {.from = from, .to = to, .cursor = row}, previous.top);
    view.left = firstShown({.total = kScreenColumns, .size = view.columns},
                           {.from = column, .to = column, .cursor = column}, previous.left);
    return view;
}

std::pair<int, int> ScreenFollower::shownColumns(int row) const {
    if (!drawnView_) return {0, 0};
    const ScreenView& shown = *drawnView_;
    const int line = shown.lineOf(row);
    if (line < 0 || line >= shown.rows) return {0, 0};
    const int from = std::clamp(cellIndexOf(shown.left), 0, kScreenColumns);
    return {from, std::clamp(from + shown.columns, from, kScreenColumns)};
}

int ScreenFollower::firstChangedRow(const TextScreen& screen,
                                    const ShownRowChanged& shownRowChanged) const {
    for (int row = 1; row <= kScreenRows; ++row) {
        const ScreenCell* now = screen.rowCells(row);
        const ScreenCell* kept = leftOutCells(row);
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
        ScreenCell* kept = leftOutCells(row);
        const auto [from, to] = shownColumns(row);
        std::copy(now, now + from, kept);
        std::copy(now + to, now + kScreenColumns, kept + to);
    }
}

}  // namespace karvelo
