#include "terminal/screen_view.h"

#include <algorithm>

namespace karvelo {

namespace {

// The first shown index (1-based) of a span of `size` out of `total` that
// holds `at`, moved as little as possible from `first`.
int firstShown(int total, int size, int at, int first) {
    at = std::clamp(at, 1, total);
    first = std::clamp(first, 1, total - size + 1);
    if (at < first) return at;
    if (at > first + size - 1) return at - size + 1;
    return first;
}

}  // namespace

ScreenView screenViewFor(int lines, int columns, int row, int column, const ScreenView& previous) {
    ScreenView view;
    view.rows = std::clamp(lines, 1, kScreenRows);
    view.columns = std::clamp(columns, 1, kScreenColumns);
    view.top = firstShown(kScreenRows, view.rows, row, previous.top);
    view.left = firstShown(kScreenColumns, view.columns, column, previous.left);
    return view;
}

}  // namespace karvelo
