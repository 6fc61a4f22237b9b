#include "terminal/screen_view.h"

#include <algorithm>

namespace karvelo {

namespace {

// The first shown index (1-based) of a span of `size` out of `total` that
// holds `at`. While `at` is inside the span that starts at `first`, the span
// stays. Otherwise it moves as little as possible or, with `atEnd`, so that
// `at` is its last index whichever way it moved.
int firstShown(int total, int size, int at, int first, bool atEnd) {
    at = std::clamp(at, 1, total);
    first = std::clamp(first, 1, total - size + 1);
    if (at >= first && at < first + size) return first;
    if (atEnd || at > first) return std::max(1, at - size + 1);
    return at;
}

}  // namespace

ScreenView screenViewFor(int lines, int columns, int row, int column, const ScreenView& previous) {
    ScreenView view;
    view.rows = std::clamp(lines, 1, kScreenRows);
    view.columns = std::clamp(columns, 1, kScreenColumns);
    // Rows: the cursor lands on the last line shown, so that the rows just
    // printed above it (an error line after the clear that took the cursor
    // to the top) are in view.
    view.top = firstShown(kScreenRows, view.rows, row, previous.top, true);
    view.left = firstShown(kScreenColumns, view.columns, column, previous.left, false);
    return view;
}

}  // namespace karvelo
