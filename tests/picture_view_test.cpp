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

// The window's 60 x 25 cells as drawn, the others dim.
TEST_F(View, TheWindowIsMarked) {
    const PictureView marked = view({40, 21, 25}, 39);
    const std::vector<ViewLine> lines = marked.frame({26, 80});
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0].cells[0].character, '3');  // row 39
    EXPECT_TRUE(lines[0].dim.all());
    const ViewLine& first = lines[1];  // row 40
    EXPECT_TRUE(first.dim[19]);
    EXPECT_FALSE(first.dim[20]);
    EXPECT_FALSE(first.dim[79]);
    EXPECT_EQ(first.dim.count(), 20u);
    const std::vector<ViewLine> lower = view({40, 21, 25}, 64).frame({3, 80});
    ASSERT_EQ(lower.size(), 2u);
    EXPECT_EQ(lower[0].dim.count(), 20u);  // row 64, the window's last
    EXPECT_TRUE(lower[1].dim.all());       // row 65
}

TEST_F(View, StatusLine) {
    EXPECT_EQ(view().status({24, 80}),
              " rows 1-23 of 100 | board: rows 76-100, columns 1-60 | q ends");
    EXPECT_EQ(view({40, 21, 25}, 40).status({26, 80}),
              " rows 40-64 of 100 | board: rows 40-64, columns 21-80 | q ends");
    // The screen taken back after a scroll: a blank row before the last.
    EXPECT_EQ(view({77, 1, 24}, 90).status({24, 80}),
              " rows 78-100 of 100 | board: rows 77-99 + blank + 100, columns 1-60 | q ends");
    // Where the line is too short, the keys' reminder is left out.
    EXPECT_EQ(view().status({24, 60}),
              " rows 1-23 of 100, columns 1-60 | board: rows 76-100, columns 1-60");
}

// The status keeps off the last line's last cell, which a terminal that
// wraps at once would scroll: the keys' reminder comes only where the whole
// line then ends before that cell.
TEST_F(View, TheStatusEndsBeforeTheLastCell) {
    const std::pair<int, bool> widths[] = {{74, false}, {75, false}, {76, true}, {77, true}};
    for (const auto& [columns, withKeys] : widths) {
        SCOPED_TRACE(columns);
        const std::string status = view().status({24, columns});
        EXPECT_LT(status.size(), static_cast<std::size_t>(columns));
        EXPECT_EQ(status.ends_with(" | q ends"), withKeys) << status;
    }
    EXPECT_EQ(view().status({24, 76}),
              " rows 1-23 of 100, columns 1-76 | board: rows 76-100, "
              "columns 1-60 | q ends");
}

// The picture's credit comes after the keys' reminder, cut where the line
// ends, and left out where too little of it would fit.
TEST_F(View, TheCreditWhereItFits) {
    const PictureView credited(kept_.lines(), kept_.height(), {76, 1, 25}, 1,
                               "Castle by Artist (Group)");
    const std::string base = " rows 1-23 of 100 | board: rows 76-100, columns 1-60 | q ends";
    EXPECT_EQ(credited.status({24, 120}), base + " | Castle by Artist (Group)");
    EXPECT_EQ(credited.status({24, 80}), base + " | Castle by Artis");
    EXPECT_EQ(credited.status({24, 80}).size(), 79u);
    EXPECT_EQ(credited.status({24, 79}), view().status({24, 79}));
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
