#include "console/text_screen.h"

#include <algorithm>
#include <cassert>

namespace karvelo {

TextScreen::TextScreen() {
    markAllDirty();
}

void TextScreen::checkInvariants() const {
    assert(cursorRow_ >= 1 && cursorRow_ <= kScreenRows);
    assert(cursorColumn_ >= 1 && cursorColumn_ <= kLineFullColumn);
    assert(displayCursor_.row >= 1 && displayCursor_.row <= kScreenRows);
    assert(displayCursor_.column >= 1 && displayCursor_.column <= kScreenColumns);
}

void TextScreen::setCell(int row, int column, ScreenCell value) {
    assert(row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns);
    cells_[index(row, column)] = value;
    markDirty(row);
}

void TextScreen::writeCells(int row, int column, std::string_view characters,
                            std::uint8_t attribute) {
    writeCells(
        row, column,
        std::span(reinterpret_cast<const std::uint8_t*>(characters.data()), characters.size()),
        attribute);
}

void TextScreen::fillRow(int row, int from, int to, std::uint8_t attribute) {
    assert(row >= 1 && row <= kScreenRows && from >= 1 && to <= kScreenColumns);
    if (from > to) return;
    std::fill(&cells_[index(row, from)], &cells_[index(row, to)] + 1, ScreenCell{32, attribute});
    markDirty(row);
}

void TextScreen::scrollUp(int top, int bottom, std::uint8_t attribute) {
    assert(top >= 1 && top <= bottom && bottom <= kScreenRows);
    std::rotate(&rowStart_[top - 1], &rowStart_[top], &rowStart_[bottom - 1] + 1);
    fillRow(bottom, 1, kScreenColumns, attribute);
    for (int row = top; row <= bottom; ++row) markDirty(row);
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
    setCursor(displayCursor_.row, displayCursor_.column);
    displayCursor_.shape = CursorShape::Hidden;
    if (cursorRow_ == kScreenRows) newLine();
}

}  // namespace karvelo
