// A terminal for tests, written from the xterm control sequences: it takes
// the bytes a program writes and keeps the screen they make, so that a test
// can check what a user would see. It knows what the front end sends on a
// terminal of the xterm kind: text in UTF-8 with deferred wrapping at the
// right margin; CR, LF, BS and BEL; cursor addressing (CSI H, G, d, A-D),
// erasing (CSI K, J) with the current background, scrolling regions (CSI r),
// scrolling (CSI S and T, ESC M), lines and characters inserted and
// deleted (CSI L, M, @, P);
// SGR (colours 0-15 and 256-colour forms, bold, dim, blink, reverse, and
// their resets); cursor visibility (CSI ? 25 h/l). Anything else (the
// keypad modes, character sets, cursor shapes) is taken and ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_frame.h"

namespace karvelo::testing {

class TerminalModel {
public:
    // `backColourErase` false: erasing and scrolling fill with the
    // terminal's own colours instead of the current background.
    TerminalModel(int rows, int columns, bool backColourErase = true);

    void feed(std::string_view bytes);

    // The screen, its cursor (visibility Normal when shown) included.
    Frame screen() const;
    unsigned bells() const { return bells_; }

    // "" when the screen looks like `wanted` (blanks compared by their
    // background alone, a reversed cell in two colours like those colours
    // the other way round), else the first cell that differs.
    std::string differenceFrom(const Frame& wanted, bool withCursor = true) const;

private:
    void put(char32_t glyph);
    void lineFeed();
    void reverseIndex();
    void scrollUp(int count);
    void scrollDown(int count);
    void shiftRows(int from, int count);
    void csi(char final);
    void sgr();
    void eraseCells(int row, int from, int to);
    FrameCell erased() const;
    int parameter(std::size_t index, int fallback) const;

    Frame cells_;
    int row_ = 0;
    int column_ = 0;
    bool wrapPending_ = false;
    bool cursorShown_ = true;
    CellStyle pen_;
    int top_ = 0;
    int bottom_;
    bool backColourErase_;
    unsigned bells_ = 0;

    enum class State { Ground, Escape, Charset, Csi } state_ = State::Ground;
    std::vector<int> parameters_;
    bool privateMarker_ = false;
    std::string utf8_;
    int utf8Left_ = 0;
};

}  // namespace karvelo::testing
