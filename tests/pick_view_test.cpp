// The board's window drawn on the picture's view while it is chosen: the
// lines shown for each terminal size, the line round the window, the status
// beside it or below it, the board's tiles and the marked losses.
#include "forms/pick_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvelo {
namespace {

// A picture of `height` rows, row N holding "row N" from column 21 (inside
// every window), cell 30 a red lower half block, cell 31 a light red full
// block, as a drawing hands
// them over; the last screen as a drawing that left the cursor on row 25.
class Picture {
public:
    explicit Picture(std::int64_t height) : height_(height) {
        for (std::int64_t number = 1; number <= height; ++number) {
            std::array<ScreenCell, kScreenColumns> row{};
            const std::string text = "row " + std::to_string(number);
            for (std::size_t at = 0; at < text.size(); ++at) {
                row[20 + at].character = static_cast<std::uint8_t>(text[at]);
            }
            row[30] = {220, 0x04};
            row[31] = {219, 0x0C};
            kept_.pictureRow(number, row);
        }
    }
    std::span<const KeptRows::Line> lines() { return kept_.lines(); }
    BoardWindow lastScreen() const { return {height_ - 23, 1, 24}; }

private:
    std::int64_t height_;
    KeptRows kept_;
};

std::string textOf(const ViewLine& line, std::size_t from = 0, std::size_t count = 80) {
    std::string text;
    for (std::size_t at = from; at < line.cells.size() && at < from + count; ++at) {
        text += static_cast<char>(line.cells[at].character);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string rowText(const ViewLine& line) {
    return textOf(line, 20, 8);
}

std::vector<Key> keys(std::initializer_list<KeyAction> actions) {
    std::vector<Key> all;
    for (const KeyAction action : actions) all.push_back(Key{action});
    return all;
}

// On 80 x 25 the window's 25 rows are all shown and the status stands
// beside it, on the side it leaves free; on 80 x 26 and more it goes on the
// last line and the line round the window is shown too.
TEST(PickView, TheWholeWindowAtEachSize) {
    Picture picture(117);
    const struct {
        TerminalSize size;
        int left;
        std::size_t lines;
        std::string firstRow;
        bool statusBeside;
        std::size_t panelColumn;  // where the panel's text starts
    } rows[] = {
        {{25, 80}, 6, 25, "row 40", true, 66}, {{25, 80}, 1, 25, "row 40", true, 61},
        {{25, 80}, 2, 25, "row 40", true, 62}, {{25, 80}, 21, 25, "row 40", true, 0},
        {{25, 80}, 11, 25, "row 40", true, 0}, {{26, 80}, 1, 26, "row 40", true, 61},
        {{27, 80}, 1, 26, "row 40", false, 0}, {{30, 80}, 1, 29, "row 38", false, 0},
        {{24, 80}, 1, 23, "row 40", false, 0}, {{25, 79}, 1, 24, "row 40", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.size.lines) + "x" + std::to_string(row.size.columns) +
                     " --left " + std::to_string(row.left));
        WindowPick pick(117, picture.lastScreen(), PictureChoice{40, row.left, false});
        PickView view(picture.lines());
        view.layOut(pick, row.size);
        ASSERT_EQ(view.lines().size(), row.lines);
        EXPECT_EQ(rowText(view.lines()[0]), row.firstRow);
        EXPECT_EQ(view.status().empty(), row.statusBeside) << view.status();
        if (row.statusBeside) {
            EXPECT_EQ(textOf(view.lines()[0], row.panelColumn, 19).substr(0, 8), "--top 40");
            EXPECT_EQ(rowText(view.lines()[24]), "row 64");
        } else {
            EXPECT_EQ(view.status().substr(0, 9), " --top 40") << view.status();
        }
    }
}

// The line round the window, on the cells just outside it, not dim; the
// cells outside it dim, those inside as drawn.
TEST(PickView, TheLineRoundTheWindow) {
    Picture picture(117);
    WindowPick pick(117, picture.lastScreen(), PictureChoice{40, 6, false});
    PickView view(picture.lines());
    view.layOut(pick, {28, 80});
    // Rows 39 to 65: the edge above on row 39's line, below on row 65's.
    const std::span<const ViewLine> lines = view.lines();
    ASSERT_EQ(rowText(lines[1]), "row 40");
    const ViewLine& above = lines[0];
    EXPECT_EQ(above.cells[4].character, 218);
    EXPECT_EQ(above.cells[5].character, 196);
    EXPECT_EQ(above.cells[65].character, 191);
    EXPECT_FALSE(above.dim[5]);
    const ViewLine& inside = lines[1];
    EXPECT_EQ(inside.cells[4].character, 179);
    EXPECT_EQ(inside.cells[65].character, 179);
    EXPECT_EQ(inside.cells[4].attribute, 0x0E);
    EXPECT_TRUE(inside.dim[0]);
    EXPECT_FALSE(inside.dim[4]);
    EXPECT_FALSE(inside.dim[30]);
    EXPECT_TRUE(inside.dim[66]);
    const ViewLine& below = lines[26];
    EXPECT_EQ(below.cells[4].character, 192);
    EXPECT_EQ(below.cells[65].character, 217);
}

// Showing the board: the window's cells as their tiles, a half block a
// character tile drawn in the tile's colours (grey on black), a full block
// in its own; with the losses marked, the half block in black on grey.
TEST(PickView, TheBoardsTilesInTheWindow) {
    Picture picture(117);
    WindowPick pick(117, picture.lastScreen(), PictureChoice{40, 1, false});
    PickView view(picture.lines());
    pick.press(typed('b'));
    view.layOut(pick, {25, 80});
    const ViewLine& line = view.lines()[0];
    EXPECT_EQ(line.cells[30], (ScreenCell{220, 0x07}));
    EXPECT_EQ(line.cells[31], (ScreenCell{219, 0x0C}));
    EXPECT_EQ(line.cells[20], (ScreenCell{'r', 0x07}));
    EXPECT_EQ(line.cells[0], (ScreenCell{' ', 0x07}));
    pick.press(typed('m'));
    view.layOut(pick, {25, 80});
    EXPECT_EQ(view.lines()[0].cells[30], (ScreenCell{220, 0x70}));
    EXPECT_EQ(view.lines()[0].cells[31], (ScreenCell{219, 0x0C}));
    // Marked on the picture, the losses keep their glyph, the others their colours.
    pick.press(typed('b'));
    view.layOut(pick, {25, 80});
    EXPECT_EQ(view.lines()[0].cells[30], (ScreenCell{220, 0x70}));
    EXPECT_EQ(view.lines()[0].cells[31], (ScreenCell{219, 0x0C}));
    pick.press(typed('m'));
    view.layOut(pick, {25, 80});
    EXPECT_EQ(view.lines()[0].cells[30], (ScreenCell{220, 0x04}));
    // The board's last row stops two cells short.
    pick.press(typed('b'));
    view.layOut(pick, {25, 80});
    EXPECT_EQ(view.lines()[24].cells[58], ScreenCell{});
    EXPECT_EQ(view.lines()[24].cells[57], ScreenCell{});
    EXPECT_EQ(view.lines()[24].cells[30], (ScreenCell{220, 0x07}));
}

// The default window of a picture that left its cursor on row 25 is 24 of
// its rows; its board has a blank row before the last, which the board's
// view shows, the status moving beside it on 25 lines.
TEST(PickView, TheDefaultWindowsBlankRow) {
    Picture picture(117);
    WindowPick pick(117, picture.lastScreen(), PictureChoice{});
    PickView view(picture.lines());
    view.layOut(pick, {27, 80});
    EXPECT_FALSE(view.status().empty());
    ASSERT_EQ(view.lines().size(), 26u);
    EXPECT_EQ(rowText(view.lines()[2]), "row 94");
    EXPECT_NE(view.status().find(" no --top | the last screen: rows 94-117 of 117 | "),
              std::string::npos)
        << view.status();
    EXPECT_NE(view.status().find(" | and a blank row before row 117: the cursor ended on row 25"),
              std::string::npos)
        << view.status();
    // On 80 x 24 its 24 rows are all shown, the status beside them.
    view.layOut(pick, {24, 80});
    EXPECT_TRUE(view.status().empty());
    EXPECT_EQ(rowText(view.lines()[0]), "row 94");
    EXPECT_EQ(rowText(view.lines()[23]), "row 117");
    pick.press(typed('b'));
    view.layOut(pick, {25, 80});
    EXPECT_TRUE(view.status().empty());
    ASSERT_EQ(view.lines().size(), 25u);
    EXPECT_EQ(rowText(view.lines()[22]), "row 116");
    EXPECT_EQ(view.lines()[22].cells[30], (ScreenCell{220, 0x07}));
    EXPECT_EQ(textOf(view.lines()[23], 0, 60), "");
    EXPECT_EQ(rowText(view.lines()[24]), "row 117");
}

// A terminal too small for the window shows the edge the window last
// moved towards; a larger one follows the window only as far as it must.
TEST(PickView, TheViewFollowsTheWindow) {
    Picture picture(117);
    WindowPick pick(117, picture.lastScreen(), PictureChoice{40, 1, false});
    PickView view(picture.lines());
    const auto firstRowAfter = [&](std::vector<Key> pressed, TerminalSize size) {
        for (const Key key : pressed) pick.press(key);
        view.layOut(pick, size);
        return rowText(view.lines()[0]);
    };
    EXPECT_EQ(firstRowAfter({}, {24, 80}), "row 40");
    EXPECT_EQ(firstRowAfter(keys({KeyAction::Down}), {24, 80}), "row 43");  // rows 43-65
    EXPECT_EQ(firstRowAfter(keys({KeyAction::Up}), {24, 80}), "row 40");
    EXPECT_EQ(firstRowAfter(keys({KeyAction::Home}), {40, 80}), "row 1");
    EXPECT_EQ(firstRowAfter(keys({KeyAction::Down, KeyAction::Down}), {40, 80}), "row 1");
    EXPECT_EQ(firstRowAfter(keys({KeyAction::PageDown}), {40, 80}), "row 15");  // to 53
    EXPECT_EQ(firstRowAfter(keys({KeyAction::End}), {40, 80}), "row 79");       // to 117
}

TEST(PickView, TheStatusSaysTheWindowAndThePicture) {
    Picture picture(117);
    WindowPick pick(117, picture.lastScreen(), PictureChoice{40, 6, false});
    const PictureLabels labels{"Castle", "Ann", "Blocktronics"};
    std::vector<std::string> items = pickStatusItems(pick, labels);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], "--top 40 --left 6");
    EXPECT_EQ(items[1], "rows 40-64 of 117");
    EXPECT_EQ(items[2], "Enter writes, q quits, b board, m losses");
    EXPECT_EQ(items[3], "Castle");
    EXPECT_EQ(items[4], "by Ann / Blocktronics");
    pick.press(typed('g'));
    pick.press(typed('7'));
    EXPECT_EQ(pickStatusItems(pick, labels)[0], "go to row: 7_");
}

// A terminal narrower than the window and its edge shows the window from
// its first column, and says so counting columns from 1, as the picture's
// view does.
TEST(PickView, ANarrowTerminalStartsAtTheWindowsFirstColumn) {
    Picture picture(117);
    const struct {
        TerminalSize size;
        int left;
        int firstColumn;
        std::size_t rowTextAt;  // where "row 40" stands on the line
    } rows[] = {{{25, 40}, 21, 21, 0}, {{25, 40}, 11, 11, 10}, {{25, 70}, 1, 1, 20}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.size.columns) + " columns, --left " +
                     std::to_string(row.left));
        WindowPick pick(117, picture.lastScreen(), PictureChoice{40, row.left, false});
        PickView view(picture.lines());
        view.layOut(pick, row.size);
        EXPECT_EQ(view.firstColumn(), row.firstColumn);
        EXPECT_EQ(textOf(view.lines()[0], row.rowTextAt, 6), "row 40");
    }
}

// --show's view draws the window as this view does, for the same keys: the
// picture, the board (a default window's blank row included) and the
// marked losses, cell for cell and dim for dim.
TEST(PickView, DrawsTheWindowAsTheShowsView) {
    Picture picture(60);
    for (const bool chosen : {false, true}) {
        const PictureChoice choice = chosen ? PictureChoice{20, 11, false} : PictureChoice{};
        WindowPick pick(60, picture.lastScreen(), choice);
        PickView view(picture.lines());
        PictureView shown(picture.lines(), 60, pick.window(), 1);
        for (const char key : {' ', 'b', 'm', 'b'}) {
            SCOPED_TRACE(std::string(chosen ? "--top 20 --left 11" : "the last screen") +
                         ", after " + key);
            if (key != ' ') {
                pick.press(typed(static_cast<std::uint8_t>(key)));
                shown.press(typed(static_cast<std::uint8_t>(key)), {70, 80});
            }
            view.layOut(pick, {70, 80});
            const std::vector<ViewLine> frame = shown.frame({70, 80});
            ASSERT_EQ(view.lines().size(), frame.size());
            for (std::size_t at = 0; at < frame.size(); ++at) {
                SCOPED_TRACE(at);
                EXPECT_EQ(view.lines()[at].dim, frame[at].dim);
                EXPECT_TRUE(std::equal(frame[at].cells.begin(), frame[at].cells.end(),
                                       view.lines()[at].cells.begin()));
            }
        }
    }
}

}  // namespace
}  // namespace karvelo
