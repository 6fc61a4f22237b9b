#include "terminal/frame_painter.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "support/terminal_model.h"

namespace karvelo {
namespace {

using testing::TerminalModel;

std::string csi(const std::string& body) {
    return "\x1b[" + body;
}

// An xterm's strings, as its terminal description gives them.
TerminalStrings xtermStrings() {
    TerminalStrings s;
    s.moveTo = [](int row, int column) {
        return csi(std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
    };
    s.moveRight = [](int count) { return csi(std::to_string(count) + "C"); };
    s.moveToColumn = [](int column) { return csi(std::to_string(column + 1) + "G"); };
    s.home = csi("H");
    s.moveToRow = [](int row) { return csi(std::to_string(row + 1) + "d"); };
    s.carriageReturn = "\r";
    s.lineDown = "\n";
    s.lineUp = csi("A");
    s.scrollRegion = [](int top, int bottom) {
        return csi(std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r");
    };
    for (int colour = 0; colour < 16; ++colour) {
        const auto at = static_cast<std::size_t>(colour);
        s.foreground[at] = csi((colour < 8 ? "3" : "9") + std::to_string(colour % 8) + "m");
        s.background[at] = csi((colour < 8 ? "4" : "10") + std::to_string(colour % 8) + "m");
    }
    s.resetAttributes = "\x1b(B\x1b[m";
    s.bold = csi("1m");
    s.dim = csi("2m");
    s.blink = csi("5m");
    s.reverse = csi("7m");
    s.clearScreen = csi("H") + csi("2J");
    s.eraseToEndOfLine = csi("K");
    s.scrollUp = "\n";
    s.scrollUpBy = [](int count) { return csi(std::to_string(count) + "S"); };
    s.scrollDown = "\x1bM";
    s.scrollDownBy = [](int count) { return csi(std::to_string(count) + "T"); };
    s.deleteLine = csi("M");
    s.deleteLines = [](int count) { return csi(std::to_string(count) + "M"); };
    s.insertLine = csi("L");
    s.insertLines = [](int count) { return csi(std::to_string(count) + "L"); };
    s.insertCharacters = [](int count) { return csi(std::to_string(count) + "@"); };
    s.deleteCharacters = [](int count) { return csi(std::to_string(count) + "P"); };
    s.cursorHidden = csi("?25l");
    s.cursorNormal = csi("?12l") + csi("?25h");
    s.cursorVeryVisible = csi("?12;25h");
    s.backColourErase = true;
    s.autoMargins = true;
    s.newlineGlitch = true;
    s.appendGlyph = appendUtf8;
    return s;
}

// A terminal without colours, without erasing in the current background and
// with fewer ways to move, as a VT100 is.
TerminalStrings plainStrings() {
    TerminalStrings s = xtermStrings();
    s.foreground = {};
    s.background = {};
    // A missing move is a null function and a missing string an empty one; the painter has to do
    // without both.
    s.moveToColumn = nullptr;
    s.scrollUpBy = nullptr;
    s.dim.clear();
    s.cursorHidden.clear();
    s.cursorVeryVisible.clear();
    s.resetAttributes = csi("m");
    s.backColourErase = false;
    return s;
}

// A terminal that scrolls only by its scrolling region: no lines deleted
// or inserted.
TerminalStrings regionStrings() {
    TerminalStrings s = xtermStrings();
    s.deleteLine.clear();
    s.deleteLines = nullptr;
    s.insertLine.clear();
    s.insertLines = nullptr;
    return s;
}

// A terminal that wraps as soon as its last column is written, and has
// neither a scrolling region nor a clear.
TerminalStrings bareStrings() {
    TerminalStrings s = xtermStrings();
    // Without the waiting cursor, a glyph in the bottom right cell would scroll the screen.
    s.newlineGlitch = false;
    s.scrollRegion = nullptr;
    s.clearScreen.clear();
    s.eraseToEndOfLine.clear();
    s.backColourErase = false;
    return s;
}

CellStyle colours(short foreground, short background) {
    CellStyle style;
    style.foreground = foreground;
    style.background = background;
    return style;
}

const CellStyle kGrey = colours(7, 0);

// A frame of `rows` texts (padded with blanks), grey on black, the cursor
// hidden.
Frame frameOf(std::vector<std::string> rows, int columns = 10, CellStyle style = kGrey) {
    // The whole frame starts as grey blanks, and `style` goes to the cells that a text covers, its
    // blanks included. Text beyond `columns` is cut off.
    Frame frame(static_cast<int>(rows.size()), columns, FrameCell{U' ', kGrey});
    for (int row = 0; row < frame.rows(); ++row) {
        const std::string& text = rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < static_cast<int>(text.size()) && column < columns; ++column) {
            frame.at(row, column) = {static_cast<char32_t>(text[static_cast<std::size_t>(column)]),
                                     style};
        }
    }
    return frame;
}

// After a first frame, each second frame is sent as exactly these bytes.
TEST(FramePainter, SendsOnlyWhatChanged) {
    struct Row {
        const char* what;
        Frame before;
        Frame after;
        std::string bytes;
    };
    Frame withRed = frameOf({"ab", "", ""});
    withRed.at(0, 1).style = colours(1, 0);
    Frame boldOnBlue = frameOf({"ab", "", ""});
    boldOnBlue.at(0, 1).style = colours(1, 4);
    boldOnBlue.at(0, 1).style.bold = true;
    Frame withDim = boldOnBlue;
    withDim.at(0, 1).style.bold = false;
    withDim.at(0, 1).style.dim = true;
    Frame reversed = frameOf({"R", "", ""});
    reversed.at(0, 0).style.reverse = true;
    Frame withCursor = frameOf({"", "", ""});
    withCursor.cursor = {2, 5, CursorVisibility::Normal};
    const std::string full = "abcdefghij";
    // 25 blank rows, or an X on the first and `last` on row 21, column 7.
    const auto tall = [](const std::string& last) {
        std::vector<std::string> rows(25);
        rows[0] = last.empty() ? "" : "     X";
        rows[20] = last.empty() ? "" : "      " + last;
        return frameOf(rows);
    };
    const Frame blank = frameOf({"", "", ""});
    const Row rows[] = {
        {"nothing changed", frameOf({"ab", "", ""}), frameOf({"ab", "", ""}), ""},
        {"one cell: the shortest move there, the glyph", frameOf({"abc", "", ""}),
         frameOf({"aXc", "", ""}), csi("2G") + "X"},
        {"a run on one row: one move", blank, frameOf({"", "   hello", ""}),
         "\n" + csi("4G") + csi("37m") + "hello"},
        {"a move up a row and along it", frameOf({"", "", "abc"}), frameOf({"", "x", "abc"}),
         csi("A") + "\rx"},
        {"far down the same column: a move to the row alone", tall(""), tall("Y"),
         csi("6G") + csi("37m") + "X" + csi("21d") + "Y"},
        {"a short unchanged gap is written again rather than moved over", frameOf({"a b", "", ""}),
         frameOf({"x y", "", ""}), "\rx y"},
        {"a colour change sends that colour alone", frameOf({"ab", "", ""}), withRed,
         csi("2G") + csi("31m") + "b"},
        {"attributes and colours that change together go in one sequence", frameOf({"ab", "", ""}),
         boldOnBlue, csi("2G") + csi("1;31;44m") + "b"},
        {"a figure one digit longer: the rest of its row moved right by an inserted blank",
         frameOf({"at 9-32 of 96 | rows 73-95", "", ""}, 40),
         frameOf({"at 10-33 of 96 | rows 73-95", "", ""}, 40), csi("4G") + csi("1@") + "10-33"},
        {"a figure one digit shorter: the rest moved left by a deleted cell",
         frameOf({"at 10-33 of 96 | rows 73-95", "", ""}, 40),
         frameOf({"at 9-32 of 96 | rows 73-95", "", ""}, 40), csi("4G") + csi("1P") + "9-32"},
        {"a reversed cell in two colours goes as those colours the other way round", blank,
         reversed, csi("30;47m") + "R"},
        {"attributes turned off: reset, and what stays on set again, in one sequence", boldOnBlue,
         withDim, csi("2G") + "\x1b(B" + csi("0;2;31;44m") + "b"},
        {"blanks that differ only in their foreground look alike", blank,
         Frame(3, 10, FrameCell{U' ', colours(15, 0)}), ""},
        {"a blank end of a row is erased at once", frameOf({full, "", ""}), frameOf({"ab", "", ""}),
         csi("1;3H") + csi("K")},
        {"the cursor alone", blank, withCursor, csi("3;6H") + csi("?12l") + csi("?25h")},
        {"a frame mostly blank after a full one: cleared first", frameOf({full, full, full}),
         frameOf({"Done", "", ""}), csi("H") + csi("2J") + "Done"},
        {"rows moved up: scrolled", frameOf({"r1", "r2", "r3", "r4", "r5"}),
         frameOf({"r2", "r3", "r4", "r5", "r6"}), "\r\nr6"},
        {"a fixed bottom row stays: a line deleted above it and one inserted",
         frameOf({"1111111111", "2222222222", "3333333333", "4444444444", "fixed"}),
         frameOf({"2222222222", "3333333333", "4444444444", "5555555555", "fixed"}),
         csi("H") + csi("M") + "\n\n\n" + csi("L") + "5555555555"},
        {"rows moved down: scrolled down from the top", frameOf({"r1", "r2", "r3", "r4", "r5"}),
         frameOf({"r0", "r1", "r2", "r3", "r4"}), csi("H") + "\x1bMr0"},
        {"a status line stays, and only its changed figures are sent",
         frameOf({"1111111111", "2222222222", "3333333333", "4444444444", "rows 1-4/9"}),
         frameOf({"2222222222", "3333333333", "4444444444", "5555555555", "rows 2-5/9"}),
         csi("H") + csi("M") + "\n\n\n" + csi("L") + "5555555555" + csi("5;6H") + "2-5"},
    };
    for (const Row& row : rows) {
        FramePainter painter(xtermStrings());
        painter.paint(row.before);
        EXPECT_EQ(painter.paint(row.after), row.bytes) << row.what;
    }
}

// The painter tells which rows of a frame would change what the terminal
// shows, by the rule it paints by; it knows nothing before its first frame
// and after forget().
TEST(FramePainter, TellsTheRowsThatWouldChange) {
    FramePainter painter(xtermStrings());
    const Frame first = frameOf({"ab", "", "cd"});
    EXPECT_FALSE(painter.rowChanged(first, 0)) << "nothing shown yet";
    painter.paint(first);
    Frame next = frameOf({"ab", "x", "cd"});
    next.at(2, 5) = FrameCell{U' ', colours(15, 0)};  // a blank alike to the one shown
    const bool expected[] = {false, true, false};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(painter.rowChanged(next, row), expected[row]) << "row " << row;
    }
    EXPECT_FALSE(painter.rowChanged(frameOf({"zz", "", "", ""}), 0)) << "a frame of another size";
    painter.paint(next);
    EXPECT_FALSE(painter.rowChanged(next, 1)) << "what was painted is shown";
    painter.forget();
    EXPECT_FALSE(painter.rowChanged(first, 1));
}

// A terminal without lines to delete and insert keeps a fixed row out of
// the scroll by a scrolling region over the rows that move.
TEST(FramePainter, AFixedRowStaysOutOfTheScrollingRegion) {
    FramePainter painter(regionStrings());
    painter.paint(frameOf({"1111111111", "2222222222", "3333333333", "4444444444", "fixed"}));
    EXPECT_EQ(
        painter.paint(frameOf({"2222222222", "3333333333", "4444444444", "5555555555", "fixed"})),
        csi("1;4r") + csi("4;1H") + "\n" + csi("1;5r") + csi("4;1H") + "5555555555");
    EXPECT_EQ(
        painter.paint(frameOf({"1111111111", "2222222222", "3333333333", "4444444444", "fixed"})),
        csi("1;4r") + csi("H") + "\x1bM" + csi("1;5r") + csi("H") + "1111111111");
}

// The rest of a row moved by one to three cells either way is moved by
// inserting blanks or deleting cells, then the few cells that changed are
// written: the terminal shows the frame, for far fewer bytes than the row.
TEST(FramePainter, TheRestOfARowMovedByAFewCells) {
    const std::string status = " rows 9-32 of 96 | board: rows 73-95, columns 1-60 | q ends";
    for (const int shift : {1, 2, 3, -1, -2, -3}) {
        SCOPED_TRACE(shift);
        std::string moved = status;
        if (shift > 0) moved.insert(7, static_cast<std::size_t>(shift), '0');
        if (shift < 0) moved.erase(7, static_cast<std::size_t>(-shift));
        const Frame before = frameOf({"", "", status}, 80);
        const Frame after = frameOf({"", "", moved}, 80);
        FramePainter painter(xtermStrings());
        TerminalModel model(3, 80);
        model.feed(painter.paint(before));
        const std::string bytes = painter.paint(after);
        model.feed(bytes);
        EXPECT_EQ(model.differenceFrom(after), "");
        EXPECT_NE(
            bytes.find(csi(std::to_string(shift > 0 ? shift : -shift) + (shift > 0 ? "@" : "P"))),
            std::string::npos)
            << bytes;
        EXPECT_LE(bytes.size(), 16u) << bytes;
    }
}

// The first frame, and any frame after forget(), is drawn whole over a
// cleared screen, from a known state: the attributes reset and the
// scrolling region the whole screen.
TEST(FramePainter, TheFirstFrameIsDrawnWholeFromAKnownState) {
    FramePainter painter(xtermStrings());
    const Frame frame = frameOf({"hi", "", "yo"});
    const std::string drawn = painter.paint(frame);
    EXPECT_EQ(drawn.rfind(csi("1;3r") + "\x1b(B" + csi("0;40m") + csi("H") + csi("2J"), 0), 0u)
        << drawn;
    TerminalModel model(3, 10);
    model.feed("garbage everywhere");
    model.feed(drawn);
    EXPECT_EQ(model.differenceFrom(frame), "");
    EXPECT_EQ(painter.paint(frame), "");
    painter.forget();
    EXPECT_EQ(painter.paint(frame), drawn) << "forgotten, drawn the same way again";
}

struct Flavour {
    const char* name;
    std::function<TerminalStrings()> strings;
    // The three flags restate what the strings of this flavour can do, for the random styles, the
    // model and the comparison. They must agree with `strings`, or the test would expect something
    // the terminal cannot show.
    bool colours;
    bool backColourErase;
    bool lastCellWraps;
    // Without these strings the terminal can neither hide its cursor nor
    // dim a glyph.
    bool hidesCursorAndDims = true;
};

// Frames that change as the program's do: text in runs of one style, rows
// moving up, clears, the cursor moving and changing shape, now and then a new
// size. After each, the terminal shows the frame.
TEST(FramePainter, TheTerminalShowsEveryFrame) {
    const Flavour flavours[] = {
        {"xterm", xtermStrings, true, true, false},
        {"no colours, no erasing in colour", plainStrings, false, false, false, false},
        {"immediate wrap, no region, no clear", bareStrings, true, false, true},
        {"scrolling by a region alone", regionStrings, true, true, false},
    };
    for (const Flavour& flavour : flavours) {
        SCOPED_TRACE(flavour.name);
        std::mt19937 random(20240611);
        const auto pick = [&random](int below) {
            return std::uniform_int_distribution<int>(0, below - 1)(random);
        };
        const auto style = [&] {
            CellStyle s;
            if (flavour.colours) {
                s.foreground = static_cast<short>(pick(16));
                s.background = static_cast<short>(pick(3) == 0 ? pick(8) : 0);
            }
            s.bold = pick(5) == 0;
            s.blink = pick(9) == 0;
            s.reverse = pick(9) == 0;
            // A terminal without a dim attribute cannot show one.
            s.dim = flavour.hidesCursorAndDims && pick(11) == 0;
            return s;
        };
        const auto glyph = [&pick]() -> char32_t {
            static const char32_t kGlyphs[] = {U' ',      U'a',      U'Z',      U'#',     U'\u2588',
                                               U'\u2591', U'\u0192', U'\u2550', U'\u263A'};
            return kGlyphs[pick(9)];
        };
        FramePainter painter(flavour.strings());
        int rows = 25;
        int columns = 80;
        const FrameCell blank{U' ', flavour.colours ? kGrey : CellStyle{}};
        Frame frame(rows, columns, blank);
        TerminalModel model(rows, columns, flavour.backColourErase);
        for (int step = 0; step < 400; ++step) {
            switch (pick(13)) {
                case 0: frame = Frame(rows, columns, blank); break;
                case 1:
                case 2: {
                    // Rows move up, or down, over the rows `top` to `bottom`.
                    const int top = pick(2) == 0 ? 0 : pick(3);
                    const int bottom = pick(2) == 0 ? rows - 1 : rows - 2;
                    const int shift = (1 + pick(3)) * (pick(3) == 0 ? -1 : 1);
                    const Frame before = frame;
                    for (int row = top; row <= bottom; ++row) {
                        const int source = row + shift;
                        for (int column = 0; column < columns; ++column) {
                            frame.at(row, column) = source >= top && source <= bottom
                                                        ? before.at(source, column)
                                                        : blank;
                        }
                    }
                    break;
                }
                case 11: {
                    // The rest of a row moves right or left from a column,
                    // as after a figure in a status line grows or shrinks.
                    const int row = pick(rows);
                    const int from = pick(columns);
                    const int shift = (1 + pick(3)) * (pick(2) == 0 ? -1 : 1);
                    const Frame before = frame;
                    for (int column = from; column < columns; ++column) {
                        const int source = column - shift;
                        frame.at(row, column) = source >= from && source < columns
                                                    ? before.at(row, source)
                                                    : FrameCell{glyph(), style()};
                    }
                    break;
                }
                case 3:
                    frame.cursor = {pick(rows + 1), pick(columns),
                                    static_cast<CursorVisibility>(pick(3))};
                    break;
                case 4:
                    if (pick(8) == 0) {
                        rows = 5 + pick(30);
                        columns = 10 + pick(100);
                        frame = Frame(rows, columns, blank);
                        model = TerminalModel(rows, columns, flavour.backColourErase);
                        model.feed("what was there before");
                        painter.forget();
                    }
                    break;
                default: {
                    const int runs = 1 + pick(6);
                    for (int run = 0; run < runs; ++run) {
                        const int row = pick(rows);
                        const int from = pick(columns);
                        const int length = 1 + pick(columns - from);
                        const CellStyle runStyle = style();
                        for (int column = from; column < from + length; ++column) {
                            frame.at(row, column) = {glyph(), runStyle};
                        }
                    }
                    break;
                }
            }
            model.feed(painter.paint(frame));
            Frame expected = frame;
            if (flavour.lastCellWraps) {
                // Such a terminal's last cell is never written.
                expected.at(rows - 1, columns - 1) = model.screen().at(rows - 1, columns - 1);
            }
            ASSERT_EQ(model.differenceFrom(expected, flavour.hidesCursorAndDims), "")
                << "step " << step;
            ASSERT_EQ(painter.paint(frame), "") << "step " << step << ": drawn once";
        }
    }
}

// Drawn whole, a busy frame costs few bytes more than its glyphs: runs of
// one style need one colour change, and rows follow one another without
// cursor addressing.
TEST(FramePainter, AWholeFrameCostsLittleMoreThanItsGlyphs) {
    Frame frame(25, 80, FrameCell{U' ', kGrey});
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            // The letters change from cell to cell, while column / 20 + 1 gives four colours a
            // row: columns 0 to 19 are colour 1, columns 60 to 79 colour 4.
            frame.at(row, column) = {U'a' + static_cast<char32_t>((row + column) % 26),
                                     colours(static_cast<short>(column / 20 + 1), 0)};
        }
    }
    FramePainter painter(xtermStrings());
    // The limit is 2,000 + 500 + 200 + 40 = 2,740 bytes: one for each glyph, five for each colour
    // change such as "31m" with its two leading bytes, eight a row for getting to the next one,
    // and forty for the opening reset and clear.
    const std::string bytes = painter.paint(frame);
    // 2,000 glyphs, 4 colour changes a row.
    EXPECT_LT(bytes.size(), 2000u + 25u * 4u * 5u + 25u * 8u + 40u) << bytes.size();
}

}  // namespace
}  // namespace karvelo
