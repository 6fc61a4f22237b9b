// The choice of the board's window by keys (`karvelo --pick PICTURE BOARD`):
// what each key does to the window, kept apart from the drawing of it.
//
// The window starts where the options put it: at --top's row, or, without
// --top, on the screen the picture leaves (the default window, as the
// conversion reads it). Up and Down move it a row, Page Up and Page Down 25
// rows, Home and End to the first and the last window (--top 1 and the
// height less 24), Left and Right a column (columns 1 to 21). Any move of
// its rows makes it a --top window of 25 rows; Left and Right keep the
// default window a default one. A row is typed as a number (digits, or g
// then digits), Backspace takes a digit back, Enter goes to that row (a row
// past the last window goes to the last), Esc drops the number. b switches
// between the picture and the board the window gives, m marks the cells
// whose colours the board loses, or no longer. Enter writes the
// board, q and Esc end with nothing written, Ctrl-C interrupts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/keys.h"
#include "convert/board_window.h"

namespace karvelo {

class WindowPick {
public:
    // A picture `height` rows high whose screen at the end gives
    // `lastScreen` (its left column ignored), the window starting where
    // `choice` puts it. A --top past the last window starts on the last.
    WindowPick(std::int64_t height, BoardWindow lastScreen, const PictureChoice& choice);

    enum class Outcome { Going, Write, Quit, Interrupted };
    Outcome press(Key key);

    // The window as it stands, and the choice that reads the board from it
    // (no --top for the default window).
    BoardWindow window() const;
    PictureChoice choice() const;
    // The options that give the window ("--top 40 --left 6"; "" for the
    // default window from column 1).
    std::string options() const;

    std::int64_t height() const { return height_; }
    std::int64_t lastTop() const;
    bool showsBoard() const { return board_; }
    bool marksLosses() const { return marks_; }
    // The row typed so far, while one is typed.
    const std::optional<std::string>& typedRow() const { return typed_; }
    // Which of its edges the last move of the window went towards: a view
    // too small for the window shows that edge.
    bool leansDown() const { return leansDown_; }

private:
    void moveTo(std::int64_t top);
    Outcome typing(Key key);

    std::int64_t height_;
    BoardWindow lastScreen_;
    std::optional<std::int64_t> top_;
    int left_;
    bool lineFeedReturns_;
    bool board_ = false;
    bool marks_ = false;
    bool leansDown_ = false;
    std::optional<std::string> typed_;
};

}  // namespace karvelo
