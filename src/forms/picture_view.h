// The view of a whole picture on a terminal (`karvelo --show PICTURE`): the
// rows it keeps of the drawn picture, and the scrolling over them.
//
// A view keeps at most kMostKeptRows rows of a picture (1.6 MB of cells):
// the rows from its first kept row on (row 1, or, for a window chosen
// further down, the row that puts the window at the end of what is kept),
// and always the last 25. The rows between are let go as they are drawn;
// the view shows each run of them as one line that says which rows it
// stands for. No picture of the shared corpus comes near the limit (the
// tallest is under 3,000 rows); a 30 MB stream of 400,000 rows does.
//
// The view shows as many lines as the terminal has above its last line,
// from a first line the keys move: Up and Down a line, Page Up and Page Down
// (and the space bar) a page, Home and End the first and the last page,
// Left and Right a column where the terminal is narrower than the picture.
// q, Esc and Enter end the view, Ctrl-C interrupts it; b shows the window as
// the board's 25 rows of tiles (a default window of 24 rows with the
// board's blank row before its last), or as drawn again; m marks the
// window's cells that lose their colours as tiles, black on grey, or
// unmarks them. The cells outside the board's 60 x 25 window are shown
// dim, the cells inside it as drawn, and a yellow line is drawn round it on
// the cells just outside it (window_marks.h, as --pick draws them). The last line
// is the status: the rows shown, the picture's height, the board's window
// as the options that give it (or, for the screen the picture leaves with
// its cursor on row 25, its rows and the blank row the board gets, and
// why), the keys, and, where it fits, the picture's credit (its title,
// author and group). Where that line would hide the last row of a window
// of 25 rows (a terminal of 80 columns and 25 lines), the status stands in
// the columns beside the window instead, one item a line, and the view
// takes the last line too (window_marks.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/drawn_picture.h"
#include "console/keys.h"
#include "console/terminal.h"
#include "convert/board_window.h"

namespace karvelo {

inline constexpr std::int64_t kMostKeptRows = 10000;

// The first row a view keeps so that the chosen window is among the kept
// rows: row 1, unless the window ends past the first `most` rows.
std::int64_t firstKeptRow(const PictureChoice& choice, std::int64_t most = kMostKeptRows);

// `text` as a view's status line shows it: a terminal shows that line as it
// is, so every byte that is not printable ASCII stands as '?'.
std::string printableStatus(std::string text);

class KeptRows final : public PictureRows {
public:
    // Keeps `most` rows from row `firstRow` on, and the last 25 rows.
    explicit KeptRows(std::int64_t firstRow = 1, std::int64_t most = kMostKeptRows);
    void pictureRow(std::int64_t number, PictureRow cells) override;

    // One line of the view: a kept row (first and last are that row's
    // number), or a run of rows that were let go, drawn as a line that
    // names them.
    struct Line {
        std::int64_t first = 0;
        std::int64_t last = 0;
        const ScreenCell* cells = nullptr;  // 80 cells
        bool kept = true;
    };
    // The lines once the picture is drawn, in the order of the rows; the
    // cells hold while this object lives.
    const std::vector<Line>& lines();
    std::int64_t height() const { return height_; }

private:
    std::int64_t firstRow_;
    std::int64_t most_;
    std::int64_t height_ = 0;
    std::vector<ScreenCell> kept_;  // rows firstRow_ on, in order
    // The last 25 rows seen, as a ring, and their numbers.
    std::array<ScreenCell, kScreenRows * kScreenColumns> last_{};
    std::vector<std::array<ScreenCell, kScreenColumns>> notes_;
    std::vector<Line> lines_;
    bool built_ = false;
};

class WindowLines;

class PictureView {
public:
    // A view over `lines` of a picture `height` rows high, marking `window`,
    // from the line of row `startRow`; `credit` names the picture (printable
    // ASCII, or nothing).
    PictureView(std::span<const KeptRows::Line> lines, std::int64_t height, BoardWindow window,
                std::int64_t startRow, std::string credit = {});

    // The lines to draw on a terminal of `size`, and its status line (empty
    // where the status stands beside the window). The lines' cells hold
    // until the next frame() of this view.
    std::vector<ViewLine> frame(TerminalSize size) const;
    std::string status(TerminalSize size) const;
    bool showsBoard() const { return board_; }
    bool marksLosses() const { return marks_; }

    enum class Outcome { Going, Ended, Interrupted };
    // Moves the view for `key` on a terminal of `size`, or ends it.
    Outcome press(Key key, TerminalSize size);

    // The index of the first line shown (in the lines, the board's blank
    // row counted where it is shown), and the picture's column in the
    // terminal's first column.
    std::size_t firstLine() const { return firstLine_; }
    int firstColumn() const { return firstColumn_; }

private:
    bool besideWindow(TerminalSize size) const;
    std::vector<std::string> statusItems(TerminalSize size) const;
    std::size_t shownLines(TerminalSize size) const;
    int shownColumns(TerminalSize size) const;
    void clamp(TerminalSize size);
    WindowLines viewLines() const;

    std::span<const KeptRows::Line> lines_;
    std::int64_t height_;
    BoardWindow window_;
    std::string credit_;
    std::size_t firstLine_ = 0;
    int firstColumn_ = 1;
    bool board_ = false;
    bool marks_ = false;
    mutable std::vector<std::array<ScreenCell, kScreenColumns>> cells_;
};

}  // namespace karvelo
