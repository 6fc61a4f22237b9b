#include "terminal/screen_view.h"

#include <gtest/gtest.h>

namespace karvelo {
namespace {

TEST(ScreenView, PartOfTheScreenThatHoldsTheCursor) {
    struct Row {
        const char* what;
        int lines, columns, row, column;
        ScreenView previous;
        ScreenView expected;
    };
    const ScreenView whole{};
    const Row rows[] = {
        {"large enough: all of it", 25, 80, 24, 43, whole, {1, 1, 25, 80}},
        {"larger: all of it", 50, 200, 1, 1, whole, {1, 1, 25, 80}},
        {"40 x 15 at the first prompt", 15, 40, 24, 43, whole, {10, 4, 15, 40}},
        {"the view stays while the cursor is inside it",
         15,
         40,
         20,
         10,
         {10, 4, 15, 40},
         {10, 4, 15, 40}},
        {"and moves only as far as it must", 15, 40, 24, 50, {10, 4, 15, 40}, {10, 11, 15, 40}},
        {"back to the top left", 15, 40, 1, 1, {10, 11, 15, 40}, {1, 1, 15, 40}},
        {"up, with the rows above the cursor in view",
         15,
         40,
         2,
         1,
         {10, 4, 15, 40},
         {1, 1, 15, 40}},
        {"up, the cursor on the last line", 5, 40, 12, 1, {20, 1, 5, 40}, {8, 1, 5, 40}},
        {"1 x 1 shows the cursor's cell", 1, 1, 24, 43, whole, {24, 43, 1, 1}},
        {"no size counts as 1 x 1", 0, -5, 3, 7, whole, {3, 7, 1, 1}},
        {"a cursor outside the screen", 10, 10, 99, 0, whole, {16, 1, 10, 10}},
        {"a stale view beyond the screen", 10, 10, 5, 5, {30, 90, 10, 10}, {1, 5, 10, 10}},
    };
    for (const Row& row : rows) {
        const ScreenView got =
            screenViewFor(row.lines, row.columns, row.row, row.column, row.previous);
        EXPECT_EQ(got, row.expected) << row.what << ": top " << got.top << " left " << got.left
                                     << " " << got.rows << " x " << got.columns;
    }
}

}  // namespace
}  // namespace karvelo
