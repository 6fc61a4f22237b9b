// The line editor's decisions, apart from the screen: a line, its editing
// position and insert mode, and what each key does to them. Drawing the line
// on the screen is line input's job (line_input.h); it redraws from what
// these functions report as changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/keys.h"

namespace karvelo {

inline constexpr int kMaxLineLength = 255;
// Typed characters put into the line at once while further keys are waiting.
inline constexpr int kTypeaheadBatchSize = 16;

// One line being edited: 0 to 255 bytes, an editing position from 0 (before
// the first character) to the length (behind the last one), and insert mode
// (off, i.e. overwrite, at the start of every line).
struct LineState {
    std::string line;
    int position = 0;
    bool insertMode = false;
    friend bool operator==(const LineState&, const LineState&) = default;
};

// What one edit did, so that the screen can be brought up to date.
struct LineChange {
    // First position whose character changed; the line must be drawn again
    // from there to its end. Nothing when no character changed.
    std::optional<int> firstChanged;
    // Characters the line lost at its end: that many blanks are drawn behind
    // the line.
    int lost = 0;
    bool bell = false;
    // Enter: the line is finished.
    bool finished = false;
    // Ctrl-C, Ctrl-Break: the position has moved to the end of the line and
    // the program's break end follows.
    bool breakRequested = false;
    // Ctrl-T: the function-key line is to be switched.
    bool toggleFunctionKeyLine = false;
    friend bool operator==(const LineChange&, const LineChange&) = default;
};

struct LineEdit {
    LineState state;
    LineChange change;
};

// The characters 0-9, A-Z and a-z, of which words are made.
bool isWordCharacter(unsigned char c);

// Puts typed characters into the line at the editing position: inserted in
// insert mode, otherwise replacing the characters from the position on and
// lengthening the line where they reach past its end; the position moves
// behind them. A batch that would make the line longer than 255 characters
// is refused whole with the bell, and the line stays as it was.
LineEdit putCharacters(const LineState& state, std::string_view characters);

// Applies one key. Type puts its character as a batch of one. Enter, Left,
// Right, Home, End, the word moves, erasing and Nothing switch insert mode
// off; the other keys keep it. Break moves the position to the end (any
// batched characters must be put in first by the caller).
LineEdit applyKey(const LineState& state, Key key);

// The key that a byte of redirected standard input stands for. The control
// codes of the key table act as their keys; the typeable control characters
// and every byte from 32 to 255 (127 included) are typed; 0 types 254.
// On this host a line of piped input ends with LF, so 10 finishes the line
// like 13 (on DOS, 10 did nothing).
Key keyForInputByte(unsigned char byte);

}  // namespace karvelo
