#include "terminal/screen_view.h"

#include <gtest/gtest.h>

#include <array>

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

// A view's corner cell is the terminal's line 0, column 0, its last its
// last; the screen's rows and columns from 1 meet the terminal's from 0 here.
TEST(ScreenView, TerminalLinesAndColumnsFromTheCorner) {
    const ScreenView view{11, 41, 10, 40};
    EXPECT_EQ(view.lineOf(11), 0);
    EXPECT_EQ(view.lineOf(20), 9);
    EXPECT_EQ(view.lineOf(10), -1) << "above the view";
    EXPECT_EQ(view.rowOnLine(0), 11);
    EXPECT_EQ(view.rowOnLine(9), 20);
    EXPECT_EQ(view.terminalColumnOf(41), 0);
    EXPECT_EQ(view.terminalColumnOf(80), 39);
    const ScreenView whole;
    EXPECT_EQ(whole.lineOf(1), 0);
    EXPECT_EQ(whole.rowOnLine(24), 25);
    EXPECT_EQ(whole.terminalColumnOf(1), 0);
    EXPECT_EQ(cellIndexOf(1), 0);
    EXPECT_EQ(columnOfCell(79), 80);
}

// Drawings of a screen through the follower onto a terminal that keeps the
// cells of the view it was last drawn in, as the painter's frame does.
class Drawings {
public:
    Drawings(int lines, int columns) : lines_(lines), columns_(columns) {}

    // The top changed row the drawing found, and the view it chose.
    std::pair<int, ScreenView> draw(const TextScreen& screen) {
        const int changedTop = follower_.firstChangedRow(screen, [&](int row) {
            for (int column = shown_.left; column < shown_.left + shown_.columns; ++column) {
                if (screen.cell(row, column) != terminal_[at(row, column)]) return true;
            }
            return false;
        });
        shown_ = follower_.follow(screen, lines_, columns_, changedTop);
        for (int row = shown_.top; row < shown_.top + shown_.rows; ++row) {
            for (int column = shown_.left; column < shown_.left + shown_.columns; ++column) {
                terminal_[at(row, column)] = screen.cell(row, column);
            }
        }
        follower_.drawn(screen);
        return {changedTop, shown_};
    }

private:
    static std::size_t at(int row, int column) {
        return static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
    }
    int lines_;
    int columns_;
    ScreenFollower follower_;
    ScreenView shown_;
    std::array<ScreenCell, kScreenRows * kScreenColumns> terminal_{};
};

// A change is reported by the drawing that first shows it, and never
// again: rows changed together, above, inside and below the view, leave
// nothing behind that a later drawing without a change would report, so
// the view of a small terminal stays where the cursor is.
TEST(ScreenFollower, AChangeIsReportedOnce) {
    Drawings drawings(10, 80);
    TextScreen screen;
    screen.writeCells(3, 1, "above", 0x07);
    screen.writeCells(22, 1, "far below", 0x07);
    screen.writeCells(25, 1, "bottom", 0x07);
    screen.displayCursor() = {3, 1, CursorShape::Normal};
    EXPECT_EQ(drawings.draw(screen), std::pair(3, ScreenView{1, 1, 10, 80}));

    screen.displayCursor().row = 5;
    EXPECT_EQ(drawings.draw(screen), std::pair(0, ScreenView{1, 1, 10, 80})) << "nothing changed";

    screen.writeCells(7, 1, "inside", 0x07);
    screen.writeCells(9, 1, "inside too", 0x07);
    EXPECT_EQ(drawings.draw(screen).first, 7);
    EXPECT_EQ(drawings.draw(screen).first, 0);

    // Off to the right of a narrow view, and in rows that leave the view.
    Drawings narrow(10, 40);
    narrow.draw(screen);
    screen.writeCells(4, 60, "right", 0x07);
    screen.writeCells(2, 1, "top", 0x07);
    EXPECT_EQ(narrow.draw(screen).first, 2);
    screen.displayCursor().row = 20;
    EXPECT_EQ(narrow.draw(screen), std::pair(0, ScreenView{11, 1, 10, 40}));
    screen.displayCursor().row = 2;
    EXPECT_EQ(narrow.draw(screen), std::pair(0, ScreenView{2, 1, 10, 40}));
}

// The first drawing finds what differs from a blank screen; a screen
// cleared and written from its top (the closing screen) brings its first
// row into view however far down the view was.
TEST(ScreenFollower, TheTextJustWrittenComesIntoView) {
    Drawings drawings(10, 80);
    TextScreen screen;
    screen.writeCells(21, 1, "KARVELO v1.0", 0x07);
    screen.displayCursor() = {24, 43, CursorShape::Normal};
    EXPECT_EQ(drawings.draw(screen), std::pair(21, ScreenView{15, 1, 10, 80}));
    screen.clearScreen();
    screen.writeCells(1, 1, "Conversion successful.", 0x07);
    screen.displayCursor() = {8, 1, CursorShape::Normal};
    EXPECT_EQ(drawings.draw(screen), std::pair(1, ScreenView{1, 1, 10, 80}));
}

// A narrow view's edges: the cells on either side of each edge, shown or
// left out, are each compared with what was last drawn of them.
TEST(ScreenFollower, EachColumnAtTheViewsEdgesIsCompared) {
    struct Row {
        int cursorColumn;   // 1 puts the view on columns 1-40, 80 on 41-80
        int changedColumn;  // the column written on row 4
    };
    constexpr Row rows[] = {{1, 1}, {1, 40}, {1, 41}, {80, 40}, {80, 41}, {80, 80}};
    for (const Row& row : rows) {
        Drawings drawings(10, 40);
        TextScreen screen;
        screen.displayCursor() = {8, row.cursorColumn, CursorShape::Normal};
        drawings.draw(screen);
        screen.writeCells(4, row.changedColumn, "x", 0x07);
        EXPECT_EQ(drawings.draw(screen).first, 4)
            << "cursor column " << row.cursorColumn << ", column " << row.changedColumn;
        EXPECT_EQ(drawings.draw(screen).first, 0)
            << "cursor column " << row.cursorColumn << ", column " << row.changedColumn;
    }
}

}  // namespace
}  // namespace karvelo
