// The view of a whole picture: the rows it keeps, how the keys move it,
// the window marked on it and its status line.
#include "forms/picture_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvelo {
namespace {

// A picture of `height` rows, row N holding "N" at its start, handed to
// `rows` as a drawing would.
void feed(PictureRows& rows, std::int64_t height) {
    for (std::int64_t number = 1; number <= height; ++number) {
        std::array<ScreenCell, kScreenColumns> row{};
        const std::string text = std::to_string(number);
        for (std::size_t at = 0; at < text.size(); ++at) {
            row[at].character = static_cast<std::uint8_t>(text[at]);
        }
        rows.pictureRow(number, row);
    }
}

std::string textOf(const ScreenCell* cells) {
    std::string text;
    for (int at = 0; at < kScreenColumns; ++at) text += static_cast<char>(cells[at].character);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// "12" for row 12, "[a-b]" for a run let go, whose line names the run.
std::vector<std::string> linesOf(KeptRows& kept) {
    std::vector<std::string> lines;
    for (const KeptRows::Line& line : kept.lines()) {
        if (line.kept) {
            EXPECT_EQ(textOf(line.cells), std::to_string(line.first));
            lines.push_back(std::to_string(line.first));
        } else {
            const std::string names = line.first == line.last
                                          ? "row " + std::to_string(line.first) + " is not kept"
                                          : "rows " + std::to_string(line.first) + " to " +
                                                std::to_string(line.last) + " are not kept";
            EXPECT_NE(textOf(line.cells).find(names), std::string::npos) << textOf(line.cells);
            lines.push_back("[" + std::to_string(line.first) + "-" + std::to_string(line.last) +
                            "]");
        }
    }
    return lines;
}

std::vector<std::string> range(std::int64_t first, std::int64_t last) {
    std::vector<std::string> rows;
    for (std::int64_t row = first; row <= last; ++row) rows.push_back(std::to_string(row));
    return rows;
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(KeptRows, EveryRowUpToTheLimit) {
    KeptRows kept(1, 100);
    feed(kept, 80);
    EXPECT_EQ(kept.height(), 80);
    EXPECT_EQ(linesOf(kept), range(1, 80));
}

TEST(KeptRows, PastTheLimitTheFirstRowsAndTheLast25) {
    KeptRows kept(1, 40);
    feed(kept, 500);
    EXPECT_EQ(linesOf(kept), joined({range(1, 40), {"[41-475]"}, range(476, 500)}));
    EXPECT_EQ(textOf(kept.lines()[40].cells).find("rows 41 to 475 are not kept"), 6u);
    // Just past the limit: nothing let go but the rows between.
    KeptRows adjoining(1, 40);
    feed(adjoining, 65);
    EXPECT_EQ(linesOf(adjoining), range(1, 65));
    KeptRows oneLetGo(1, 40);
    feed(oneLetGo, 66);
    EXPECT_EQ(linesOf(oneLetGo), joined({range(1, 40), {"[41-41]"}, range(42, 66)}));
}

// A window further down than the limit reaches is kept whole, at the end
// of the rows kept.
TEST(KeptRows, AWindowFurtherDown) {
    EXPECT_EQ(firstKeptRow({}, 40), 1);
    EXPECT_EQ(firstKeptRow({16, 1, false}, 40), 1);
    EXPECT_EQ(firstKeptRow({17, 1, false}, 40), 2);
    const PictureChoice choice{300, 1, false};
    KeptRows kept(firstKeptRow(choice, 40), 40);
    feed(kept, 500);
    EXPECT_EQ(linesOf(kept),
              joined({{"[1-284]"}, range(285, 324), {"[325-475]"}, range(476, 500)}));
}

class View : public ::testing::Test {
protected:
    View() { feed(kept_, 100); }

    PictureView view(BoardWindow window = {76, 1, 25}, std::int64_t start = 1) {
        return PictureView(kept_.lines(), kept_.height(), window, start);
    }

    KeptRows kept_;
};

TEST_F(View, KeysMoveIt) {
    const TerminalSize size{24, 80};  // 23 lines of the picture
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::size_t first;
    };
    const Key down{KeyAction::Down, 0};
    const Key up{KeyAction::Up, 0};
    const Key pageDown{KeyAction::PageDown, 0};
    const Key pageUp{KeyAction::PageUp, 0};
    const Case cases[] = {
        {"down", {down, down}, 2},
        {"up at the top", {up}, 0},
        {"down then up", {down, down, up}, 1},
        {"page down", {pageDown}, 23},
        {"space", {typed(' ')}, 23},
        {"page down past the end", {pageDown, pageDown, pageDown, pageDown, pageDown}, 77},
        {"end", {Key{KeyAction::End, 0}}, 77},
        {"down at the end", {Key{KeyAction::End, 0}, down}, 77},
        {"end, page up", {Key{KeyAction::End, 0}, pageUp}, 54},
        {"page up past the top", {pageDown, down, pageUp, pageUp}, 0},
        {"home", {pageDown, Key{KeyAction::Home, 0}}, 0},
        {"other keys do nothing",
         {typed('x'), Key{KeyAction::Silent, 0}, Key{KeyAction::Tab, 0}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureView moved = view();
        for (const Key& key : c.keys) {
            EXPECT_EQ(moved.press(key, size), PictureView::Outcome::Going);
        }
        EXPECT_EQ(moved.firstLine(), c.first);
    }
}

TEST_F(View, KeysEndIt) {
    const std::pair<Key, PictureView::Outcome> cases[] = {
        {typed('q'), PictureView::Outcome::Ended},
        {typed('Q'), PictureView::Outcome::Ended},
        {Key{KeyAction::EraseLine, 0}, PictureView::Outcome::Ended},  // Esc
        {Key{KeyAction::Enter, 0}, PictureView::Outcome::Ended},
        {Key{KeyAction::Break, 0}, PictureView::Outcome::Interrupted},  // Ctrl-C
    };
    for (const auto& [key, outcome] : cases) {
        PictureView ended = view();
        EXPECT_EQ(ended.press(key, {}), outcome) << static_cast<int>(key.action);
    }
}

// The window's 60 x 25 cells as drawn, the others dim but for the line
// round the window on the cells just outside it.
TEST_F(View, TheWindowIsMarked) {
    const PictureView marked = view({40, 21, 25}, 39);
    const std::vector<ViewLine> lines = marked.frame({27, 80});
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[0].cells[0].character, '3');  // row 39, above the window
    EXPECT_EQ(lines[0].cells[19].character, 218);
    EXPECT_EQ(lines[0].cells[20].character, 196);
    EXPECT_EQ(lines[0].dim.count(), 19u);
    const ViewLine& first = lines[1];  // row 40
    EXPECT_TRUE(first.dim[18]);
    EXPECT_EQ(first.cells[19], (ScreenCell{179, 0x0E}));
    EXPECT_FALSE(first.dim[19]);
    EXPECT_FALSE(first.dim[20]);
    EXPECT_FALSE(first.dim[79]);
    EXPECT_EQ(first.dim.count(), 19u);
    const PictureView low = view({40, 21, 25}, 64);
    const std::vector<ViewLine> lower = low.frame({3, 80});
    ASSERT_EQ(lower.size(), 2u);
    EXPECT_EQ(lower[0].dim.count(), 19u);          // row 64, the window's last
    EXPECT_EQ(lower[1].cells[19].character, 192);  // row 65, below it
    EXPECT_EQ(lower[1].dim.count(), 19u);
    const PictureView far = view({40, 21, 25}, 70);
    EXPECT_TRUE(far.frame({3, 80})[0].dim.all());  // row 70
}

TEST_F(View, StatusLine) {
    EXPECT_EQ(view().status({24, 80}),
              " rows 1-23 of 100 | board: --top 76 | b board, m losses, q ends");
    EXPECT_EQ(view({40, 21, 25}, 40).status({27, 80}),
              " rows 40-65 of 100 | board: --top 40 --left 21 | b board, m losses, q ends");
    // The screen taken back after a scroll: a blank row before the last,
    // and why where it fits.
    EXPECT_EQ(view({77, 1, 24}, 90).status({27, 80}),
              " rows 75-100 of 100 | board: the last screen, rows 77-100 and a blank row 24");
    EXPECT_EQ(
        view({77, 6, 24}, 90).status({27, 200}),
        " rows 75-100 of 100 | board: the last screen, rows 77-100 and a blank row 24, "
        "--left 6 | b board, m losses, q ends | (the cursor ended on row 25, so taking the screen "
        "back scrolled it once)");
    // Where the line is too short, the keys' reminder is left out.
    EXPECT_EQ(view().status({24, 60}), " rows 1-23 of 100, columns 1-60 | board: --top 76");
}

// On 80 x 25 the window's 25 rows are all shown: the status stands in the
// columns beside it, one item a line, and the last line is the picture's.
TEST_F(View, TheStatusBesideTheWholeWindow) {
    const PictureView beside = view({40, 21, 25}, 40);
    EXPECT_EQ(beside.status({25, 80}), "");
    const std::vector<ViewLine> lines = beside.frame({25, 80});
    ASSERT_EQ(lines.size(), 25u);
    const auto text = [&lines](std::size_t line, std::size_t from, std::size_t count) {
        std::string said;
        for (std::size_t at = from; at < from + count; ++at) {
            said += static_cast<char>(lines[line].cells[at].character);
        }
        return said;
    };
    EXPECT_EQ(text(0, 0, 19), "rows 40-64 of 100  ");
    EXPECT_EQ(text(1, 0, 19), "board: --top 40    ");
    EXPECT_EQ(text(2, 0, 19), "--left 21          ");
    EXPECT_EQ(text(3, 0, 19), "b board, m losses, ");
    EXPECT_EQ(text(4, 0, 19), "q ends             ");
    EXPECT_EQ(lines[0].cells[0].attribute, 0x70);
    EXPECT_FALSE(lines[0].dim[0]);
    EXPECT_EQ(beside.firstLine(), 39u);  // row 40
    EXPECT_FALSE(lines[24].dim[20]);     // row 64, in the window
    // The window at column 1 leaves the right side: 19 columns from 62.
    const PictureView right = view({40, 1, 25}, 40);
    EXPECT_EQ(right.status({25, 80}), "");
    EXPECT_EQ(right.frame({25, 80})[0].cells[61].character, 'r');
    // A window of 24 rows fits above the status on 80 x 25.
    const PictureView scrolled = view({77, 1, 24}, 77);
    EXPECT_NE(scrolled.status({25, 80}), "");
    EXPECT_EQ(scrolled.frame({25, 80}).size(), 24u);
    // Nor is the status put beside the window where the last line hides
    // none of its rows.
    EXPECT_NE(beside.status({26, 80}), "");
}

// b shows the window's cells as the board's tiles, and b again as drawn.
TEST_F(View, TheBoardsTiles) {
    KeptRows kept;
    std::array<ScreenCell, kScreenColumns> row{};
    row[0] = {220, 0x04};  // a red lower half block: a character tile
    row[1] = {219, 0x0C};  // a full block keeps its colour
    row[59] = {219, 0x0C};
    for (std::int64_t number = 1; number <= 30; ++number) kept.pictureRow(number, row);
    PictureView tiled(kept.lines(), kept.height(), {1, 1, 25}, 1);
    EXPECT_EQ(tiled.frame({30, 80})[0].cells[0], (ScreenCell{220, 0x04}));
    tiled.press(typed('b'), {30, 80});
    EXPECT_TRUE(tiled.showsBoard());
    std::vector<ViewLine> lines = tiled.frame({30, 80});
    EXPECT_EQ(lines[0].cells[0], (ScreenCell{220, 0x07}));
    EXPECT_EQ(lines[0].cells[1], (ScreenCell{219, 0x0C}));
    EXPECT_EQ(lines[25].cells[0].character, 192 + 4);        // row 26, the line below
    EXPECT_EQ(lines[26].cells[0], (ScreenCell{220, 0x04}));  // row 27, off the board
    EXPECT_NE(tiled.status({30, 80}).find("b picture, m losses, q ends"), std::string::npos);
    // The board holds all but the last two cells of its last row: of the
    // window's last row.
    EXPECT_EQ(lines[23].cells[59], (ScreenCell{219, 0x0C}));
    EXPECT_EQ(lines[24].cells[59], ScreenCell{});
    tiled.press(typed('b'), {30, 80});
    EXPECT_EQ(tiled.frame({30, 80})[0].cells[0], (ScreenCell{220, 0x04}));
    EXPECT_EQ(tiled.frame({30, 80})[24].cells[59], (ScreenCell{219, 0x0C}));
}

// The board of a default window of 24 rows (the screen taken back after a
// scroll) is those rows' first 23, a blank row and their last: b shows
// the board's 25 rows, the blank one a line of its own, and b again the
// picture's rows.
TEST_F(View, TheDefaultWindowsBoardWithItsBlankRow) {
    KeptRows kept;
    for (std::int64_t number = 1; number <= 30; ++number) {
        std::array<ScreenCell, kScreenColumns> row{};
        const std::string text = std::to_string(number);
        for (std::size_t at = 0; at < text.size(); ++at) {
            row[at] = {static_cast<std::uint8_t>(text[at]), 0x07};
        }
        row[30] = {220, 0x04};
        row[59] = {219, 0x0C};
        kept.pictureRow(number, row);
    }
    PictureView scrolled(kept.lines(), kept.height(), {7, 1, 24}, 1);
    EXPECT_EQ(scrolled.frame({32, 80}).size(), 30u);
    scrolled.press(typed('b'), {32, 80});
    const std::vector<ViewLine> board = scrolled.frame({32, 80});
    ASSERT_EQ(board.size(), 31u);
    EXPECT_EQ(textOf(board[28].cells.data()).substr(0, 3), "29 ");
    EXPECT_EQ(board[28].cells[30], (ScreenCell{220, 0x07}));
    EXPECT_EQ(board[28].cells[59], (ScreenCell{219, 0x0C}));
    // The board's row 24: blank, in the window, the line round it beside it.
    for (int column = 0; column < 60; ++column) {
        EXPECT_EQ(board[29].cells[static_cast<std::size_t>(column)], ScreenCell{}) << column;
        EXPECT_FALSE(board[29].dim[static_cast<std::size_t>(column)]) << column;
    }
    EXPECT_EQ(board[29].cells[60].character, 179);
    // The board's row 25, the picture's row 30: all but its last two cells.
    EXPECT_EQ(textOf(board[30].cells.data()).substr(0, 2), "30");
    EXPECT_EQ(board[30].cells[30], (ScreenCell{220, 0x07}));
    EXPECT_EQ(board[30].cells[58], ScreenCell{});
    EXPECT_EQ(board[30].cells[59], ScreenCell{});
    EXPECT_EQ(scrolled.status({32, 80}).substr(0, 18), " rows 1-30 of 30 |");
    // End shows the board's last lines: its blank row before row 30.
    scrolled.press(Key{KeyAction::End, 0}, {10, 80});
    const std::vector<ViewLine> end = scrolled.frame({10, 80});
    ASSERT_EQ(end.size(), 9u);
    EXPECT_EQ(textOf(end[6].cells.data()).substr(0, 3), "29 ");
    EXPECT_EQ(end[7].cells[0], ScreenCell{});
    EXPECT_EQ(end[7].cells[30], ScreenCell{});
    EXPECT_EQ(textOf(end[8].cells.data()).substr(0, 2), "30");
    EXPECT_EQ(scrolled.status({10, 80}).substr(0, 18), " rows 23-30 of 30 ");
    scrolled.press(typed('b'), {32, 80});
    const std::vector<ViewLine> picture = scrolled.frame({32, 80});
    ASSERT_EQ(picture.size(), 30u);
    EXPECT_EQ(textOf(picture[29].cells.data()).substr(0, 2), "30");
    EXPECT_EQ(picture[29].cells[59], (ScreenCell{219, 0x0C}));
}

// m marks the window's cells that lose their colours as tiles, black on
// grey, on the picture or on the board, as --pick marks them; m again
// unmarks them.
TEST_F(View, TheMarkedLosses) {
    KeptRows kept;
    std::array<ScreenCell, kScreenColumns> row{};
    row[0] = {220, 0x04};   // a red lower half block: a character tile
    row[1] = {219, 0x0C};   // a full block keeps its colour
    row[70] = {220, 0x04};  // outside the window
    for (std::int64_t number = 1; number <= 30; ++number) kept.pictureRow(number, row);
    PictureView view(kept.lines(), kept.height(), {1, 1, 25}, 1);
    EXPECT_NE(view.status({30, 80}).find(" | b board, m losses, q ends"), std::string::npos);
    view.press(typed('m'), {30, 80});
    EXPECT_TRUE(view.marksLosses());
    EXPECT_NE(view.status({30, 80}).find(" | b board, m unmark, q ends"), std::string::npos);
    std::vector<ViewLine> lines = view.frame({30, 80});
    EXPECT_EQ(lines[0].cells[0], (ScreenCell{220, 0x70}));
    EXPECT_EQ(lines[0].cells[1], (ScreenCell{219, 0x0C}));
    EXPECT_EQ(lines[0].cells[70], (ScreenCell{220, 0x04}));
    EXPECT_EQ(lines[26].cells[0], (ScreenCell{220, 0x04}));  // row 27, off the board
    view.press(typed('b'), {30, 80});
    lines = view.frame({30, 80});
    EXPECT_EQ(lines[0].cells[0], (ScreenCell{220, 0x70}));
    EXPECT_EQ(lines[0].cells[1], (ScreenCell{219, 0x0C}));
    view.press(typed('M'), {30, 80});
    EXPECT_FALSE(view.marksLosses());
    EXPECT_EQ(view.frame({30, 80})[0].cells[0], (ScreenCell{220, 0x07}));
}

// The status keeps off the last line's last cell, which a terminal that
// wraps at once would scroll: the keys' reminder comes only where the whole
// line then ends before that cell.
TEST_F(View, TheStatusEndsBeforeTheLastCell) {
    const std::pair<int, bool> widths[] = {{76, false}, {77, false}, {78, true}, {79, true}};
    for (const auto& [columns, withKeys] : widths) {
        SCOPED_TRACE(columns);
        const std::string status = view().status({24, columns});
        EXPECT_LT(status.size(), static_cast<std::size_t>(columns));
        EXPECT_EQ(status.ends_with(" | b board, m losses, q ends"), withKeys) << status;
    }
    EXPECT_EQ(view().status({24, 78}),
              " rows 1-23 of 100, columns 1-78 | board: --top 76 | b board, m losses, q ends");
}

// The picture's credit comes after the keys' reminder, cut where the line
// ends, and left out where too little of it would fit.
TEST_F(View, TheCreditWhereItFits) {
    const PictureView credited(kept_.lines(), kept_.height(), {76, 1, 25}, 1,
                               "Castle by Artist (Group)");
    const std::string base = " rows 1-23 of 100 | board: --top 76 | b board, m losses, q ends";
    EXPECT_EQ(credited.status({24, 120}), base + " | Castle by Artist (Group)");
    EXPECT_EQ(credited.status({24, 80}), base + " | Castle by Art");
    EXPECT_EQ(credited.status({24, 80}).size(), 79u);
    // Without room for the keys' reminder, the credit still takes its place.
    EXPECT_EQ(credited.status({24, 64}), view().status({24, 64}) + " | Castle by A");
    EXPECT_EQ(credited.status({24, 61}), view().status({24, 61}) + " | Castle b");
    EXPECT_EQ(credited.status({24, 60}), view().status({24, 60}));
    EXPECT_EQ(view().status({24, 120}), base);
}

// A terminal narrower than the picture shows the columns that fit, and
// Left and Right move them.
TEST_F(View, ANarrowTerminal) {
    PictureView narrow = view();
    const TerminalSize size{10, 60};
    EXPECT_EQ(narrow.frame(size)[0].cells.size(), 60u);
    EXPECT_EQ(narrow.status(size).substr(0, 33), " rows 1-9 of 100, columns 1-60 | ");
    for (int i = 0; i < 30; ++i) narrow.press(Key{KeyAction::Right, 0}, size);
    EXPECT_EQ(narrow.firstColumn(), 21);
    narrow.press(Key{KeyAction::Left, 0}, size);
    EXPECT_EQ(narrow.firstColumn(), 20);
    // Made wider again, the view shows every column.
    EXPECT_EQ(narrow.frame({10, 100})[0].cells.size(), 80u);
    EXPECT_EQ(narrow.frame({10, 100})[0].cells[0].character, '1');
}

// A terminal taller than the picture shows every line; the view does not
// scroll.
TEST_F(View, ATallTerminal) {
    PictureView tall = view();
    EXPECT_EQ(tall.frame({200, 80}).size(), 100u);
    tall.press(Key{KeyAction::PageDown, 0}, {200, 80});
    EXPECT_EQ(tall.firstLine(), 0u);
}

}  // namespace
}  // namespace karvelo
