/*
 * Places the board's window on a drawn picture, refuses a chosen one that runs past the end, and
 * keeps the window's rows as they are drawn.
 */
#include "convert/board_window.h"

#include <algorithm>

#include "runtime/run_error.h"

namespace karvelo {

bool BoardWindow::contains(std::int64_t row, int column) const {
    return row >= top && row <= lastRow() && column >= left && column < left + kBoardColumns;
}

BoardWindow boardWindow(const PictureChoice& choice, const DrawnPicture& picture) {
    if (choice.top) return {*choice.top, choice.left, kBoardRows};
    const int rows = picture.cursorOnLastRow ? kBoardRows - 1 : kBoardRows;
    // The window ends on the picture's last row: a height of 100 gives rows 76 to 100, or 77 to
    // 100 with the cursor on the last row.
    return {picture.height - rows + 1, choice.left, rows};
}

std::optional<std::string> windowProblem(const PictureChoice& choice, std::int64_t height) {
    const std::int64_t last = height - kBoardRows + 1;
    if (!choice.top || *choice.top <= last) return std::nullopt;
    std::string problem = "the picture is " + std::to_string(height) + " rows high; --top can ";
    problem += last == 1 ? "only be 1" : "be 1 to " + std::to_string(last);
    return problem;
}

// The height is known only once the picture is drawn, so the conversion calls this after the
// display command.
void requireWindowOnPicture(const PictureChoice& choice, std::int64_t height) {
    if (const std::optional<std::string> problem = windowProblem(choice, height)) {
        raiseRefusal(code::kIllegalFunctionCall, *problem);
    }
}

void WindowRows::pictureRow(std::int64_t number, PictureRow cells) {
    if (number < top_ || number >= top_ + kBoardRows) return;
    // With top_ 10, row 10 becomes screen row 1 and row 34 becomes 25.
    const int screenRow = static_cast<int>(number - top_) + 1;
    std::copy(cells.begin(), cells.end(), screen_.rowCells(screenRow));
    ++kept_;
}

}  // namespace karvelo
