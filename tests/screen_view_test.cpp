/*
 * Checks which part of a screen of 25 rows and 80 columns a terminal of a given size shows.
 * screenViewFor gets the size, the cursor, the topmost changed row and the previous view, and the
 * table pairs these with the expected view. Expected views follow the cursor, take in the changed
 * rows where both fit, and otherwise move as little as possible.
 */
#include "terminal/screen_view.h"

#include <gtest/gtest.h>

namespace karvelo {
namespace {

TEST(ScreenView, TheRowsTheUserNeeds) {
    struct Row {
        const char* what;
        // Terminal size first, then the cursor cell counted from 1; a changedTop of 0 means that
        // no row changed.
        int lines, columns, row, column, changedTop;
        ScreenView previous;
        ScreenView expected;
    };
    const ScreenView whole{};
    const ScreenView lower{2, 1, 24, 80};  // 80 x 24 after a picture that filled the screen
    // Views are top, left, rows, columns. On 15 x 40 a cursor at 24, 43 gives top 24 - 14 = 10 and
    // left 43 - 39 = 4. A change at row 8 with the cursor on 20 gives top 8, as rows 8 to 22 hold
    // both; a change at row 1 with the cursor on 24 does not fit, so the cursor wins. Row 99
    // counts as 25, hence top 25 - 9 = 16.
    const Row rows[] = {
        {"large enough: all of it", 25, 80, 24, 43, 1, whole, {1, 1, 25, 80}},
        {"larger: all of it", 50, 200, 1, 1, 0, whole, {1, 1, 25, 80}},
        {"80 x 24, the closing screen from its first row", 24, 80, 8, 1, 1, lower, {1, 1, 24, 80}},
        {"60 x 20, the closing screen too", 20, 60, 8, 1, 1, {6, 1, 20, 60}, {1, 1, 20, 60}},
        {"a picture ending on row 25: the cursor's row on the last line", 24, 80, 25, 1, 1, whole,
         lower},
        {"an error line over a picture, at its top", 24, 80, 2, 1, 1, lower, {1, 1, 24, 80}},
        {"the start-up screen on 40 x 15: the prompt on the last line",
         15,
         40,
         24,
         43,
         1,
         whole,
         {10, 4, 15, 40}},
        {"typing moves nothing", 15, 40, 24, 43, 24, {10, 4, 15, 40}, {10, 4, 15, 40}},
        {"the view stays while the cursor is inside it",
         15,
         40,
         20,
         10,
         0,
         {10, 4, 15, 40},
         {10, 4, 15, 40}},
        {"and moves only as far as it must", 15, 40, 24, 50, 0, {10, 4, 15, 40}, {10, 11, 15, 40}},
        {"a row changed below the cursor comes into view with it", 24, 80, 24, 43, 25, whole,
         lower},
        {"the rows written above come back into view",
         15,
         40,
         20,
         1,
         8,
         {10, 1, 15, 40},
         {8, 1, 15, 40}},
        {"back to the top left", 15, 40, 1, 1, 1, {10, 11, 15, 40}, {1, 1, 15, 40}},
        {"up without a change: no further than it must",
         15,
         40,
         2,
         1,
         0,
         {10, 4, 15, 40},
         {2, 1, 15, 40}},
        {"1 x 1 shows the cursor's cell", 1, 1, 24, 43, 1, whole, {24, 43, 1, 1}},
        {"no size counts as 1 x 1", 0, -5, 3, 7, 0, whole, {3, 7, 1, 1}},
        {"a cursor outside the screen", 10, 10, 99, 0, 0, whole, {16, 1, 10, 10}},
        {"a stale view beyond the screen", 10, 10, 5, 5, 0, {30, 90, 10, 10}, {5, 5, 10, 10}},
    };
    for (const Row& row : rows) {
        const ScreenView got = screenViewFor(row.lines, row.columns, row.row, row.column,
                                             row.changedTop, row.previous);
        EXPECT_EQ(got, row.expected) << row.what << ": top " << got.top << " left " << got.left
                                     << " " << got.rows << " x " << got.columns;
    }
}

}  // namespace
}  // namespace karvelo
