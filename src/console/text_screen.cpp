/*
 * Holds the out-of-line half of the screen model: cell stores, blanking, scrolling and cursor
 * movement, all done in memory. Rows reach storage through index(), which adds the ring offset
 * topRow_, so a scroll of the whole screen moves that offset while a partial scroll copies rows.
 * Printing, clearing and scrolling share the current attribute_. Around a command, releaseScreen()
 * comes first and reclaimScreen() after it, the position passing through displayCursor_.
 */
#include "console/text_screen.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace karvelo {

TextScreen::TextScreen() = default;

void TextScreen::checkInvariants() const {
    assert(cursorRow_ >= 1 && cursorRow_ <= kScreenRows);
    assert(cursorColumn_ >= 1 && cursorColumn_ <= kLineFullColumn);
    assert(displayCursor_.row >= 1 && displayCursor_.row <= kScreenRows);
    assert(displayCursor_.column >= 1 && displayCursor_.column <= kScreenColumns);
}

void TextScreen::setCell(int row, int column, ScreenCell value) {
    assert(row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns);
    cells_[index(row, column)] = value;
}

void TextScreen::writeCells(int row, int column, std::string_view characters,
                            std::uint8_t attribute) {
    writeCells(
        row, column,
        std::span(reinterpret_cast<const std::uint8_t*>(characters.data()), characters.size()),
        attribute);
}

// Both ends are inclusive. An empty range such as 81 to 80 passes the assertion and returns before
// a cell address is formed.
void TextScreen::fillRow(int row, int from, int to, std::uint8_t attribute) {
    assert(row >= 1 && row <= kScreenRows && from >= 1 && to <= kScreenColumns);
    if (from > to) return;
    blank(&cells_[index(row, from)], to - from + 1, attribute);
}

void TextScreen::fillScreen(std::uint8_t attribute) {
    // One row of blanks, then the blanks so far copied onto the next cells,
    // doubling each time: few large copies.
    constexpr int kCells = kScreenRows * kScreenColumns;
    blank(cells_.data(), kScreenColumns, attribute);
    // Works on storage order, ignoring topRow_, which is harmless because every cell gets the same
    // value. With 2,000 cells, done runs 80, 160, 320, 640, 1280, and the last copy is cut to 720.
    for (int done = kScreenColumns; done < kCells; done *= 2) {
        std::memcpy(cells_.data() + done, cells_.data(),
                    sizeof(ScreenCell) * static_cast<std::size_t>(std::min(done, kCells - done)));
    }
}

// Eight blanks at a time (one 16-byte store each): a row is blanked on
// every scroll and erase.
void TextScreen::blank(ScreenCell* out, int count, std::uint8_t attribute) {
    std::array<ScreenCell, 8> blanks;
    blanks.fill(ScreenCell{32, attribute});
    int done = 0;
    for (; done + 8 <= count; done += 8) std::memcpy(out + done, blanks.data(), sizeof blanks);
    // Finishes a count that is not a multiple of 8: 13 cells take one block and five single
    // stores.
    for (; done < count; ++done) out[done] = blanks[0];
}

void TextScreen::copyRow(int from, int to) {
    std::copy_n(&cells_[index(from, 1)], kScreenColumns, &cells_[index(to, 1)]);
}

void TextScreen::scrollUp(int top, int bottom, std::uint8_t attribute) {
    assert(top >= 1 && top <= bottom && bottom <= kScreenRows);
    if (top == 1 && bottom == kScreenRows) {
        // The old top row becomes the new bottom row.
        topRow_ = topRow_ + 1 == kScreenRows ? 0 : topRow_ + 1;
    } else {
        // Goes downwards so that each row is read before it is overwritten; the other direction
        // would spread the bottom row over the region.
        for (int row = top; row < bottom; ++row) copyRow(row + 1, row);
    }
    // Must follow the ring step, since index() now maps row 25 to the old top row: with topRow_
    // gone from 0 to 1, row 25 is stored row 0.
    fillRow(bottom, 1, kScreenColumns, attribute);
}

void TextScreen::setCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
    checkInvariants();
}

void TextScreen::scrollTextRegion() {
    scrollUp(1, kScrollRegionBottom, attribute_);
}

void TextScreen::newLine() {
    cursorColumn_ = 1;
    // From row 25 the cursor is put on row 24 first, so the next test scrolls the region and row
    // 25 keeps its contents.
    if (cursorRow_ == kScreenRows) cursorRow_ = kScrollRegionBottom;
    if (cursorRow_ == kScrollRegionBottom) {
        scrollTextRegion();
    } else {
        ++cursorRow_;
    }
    checkInvariants();
}

void TextScreen::drawFunctionKeyLabels() {
    fillRow(kScreenRows, 1, kScreenColumns, attribute_);
    for (int label = 1; label <= 10; ++label) {
        // Labels stand 8 columns apart, at 1, 9 and so on to 73; the tenth needs two cells, 73 and
        // 74.
        const int column = (label - 1) * 8 + 1;
        if (label < 10) {
            setCell(kScreenRows, column, {static_cast<std::uint8_t>('0' + label), attribute_});
        } else {
            setCell(kScreenRows, column, {'1', attribute_});
            setCell(kScreenRows, column + 1, {'0', attribute_});
        }
    }
}

void TextScreen::clearScreen() {
    for (int row = 1; row <= kScrollRegionBottom; ++row) {
        fillRow(row, 1, kScreenColumns, attribute_);
    }
    if (functionKeyLine_) {
        drawFunctionKeyLabels();
    } else {
        fillRow(kScreenRows, 1, kScreenColumns, attribute_);
    }
    setCursor(1, 1);
}

void TextScreen::setFunctionKeyLine(bool on) {
    functionKeyLine_ = on;
    if (on) {
        drawFunctionKeyLabels();
    } else {
        fillRow(kScreenRows, 1, kScreenColumns, attribute_);
    }
}

void TextScreen::placeDisplayCursor() {
    displayCursor_.row = cursorRow_;
    displayCursor_.column = std::min(cursorColumn_, kScreenColumns);
}

void TextScreen::releaseScreen() {
    placeDisplayCursor();
    displayCursor_.shape = CursorShape::Normal;
}

void TextScreen::reclaimScreen() {
    // Column 81 does not survive the hand-over: it was placed as 80 and comes back as 80.
    setCursor(displayCursor_.row, displayCursor_.column);
    displayCursor_.shape = CursorShape::Hidden;
    if (cursorRow_ == kScreenRows) newLine();
}

}  // namespace karvelo
