// The terminal's modes and the bytes that give it back: pure helpers of the
// front end, no curses.
#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace karvelo {

// The start-up modes as the drawing needs them: no echo, no CR and NL
// mapping on either side.
termios drawingModes(const termios& start);

// The modes while a command runs: the start-up modes, so that Ctrl-C is a
// signal for the command, but without echo (its keys must not appear over
// the screen) and with the program's output side, since only the front end
// writes to the terminal meanwhile.
termios commandModes(const termios& start, const termios& program);

// The program's modes for a terminal that no key is read from: the
// interrupt and quit characters stay signals as in the start-up modes, so
// that the run can be ended as a redirected one, but the suspend character
// is off, since a run stopped there would come back to the modes its shell
// left.
termios modesWithoutKeys(const termios& start, const termios& program);

// The keys that typed `queued`, bytes that were waiting when the program
// took the terminal over: the terminal's line discipline handled them under
// the modes `start`, which (with ICRNL, as usual) turned each Enter into a
// line feed, and (with INLCR) each line feed into a carriage return. Those
// are turned back, so that an Enter typed ahead is Enter.
std::string keysTypedAhead(std::string_view queued, const termios& start);

// A terminfo string without its padding marks ("$<5>"): bytes written
// straight to the terminal, not through tputs, which would act on them.
std::string withoutPadding(std::string_view text);

// The bytes that give the terminal back from a signal handler, prepared
// beforehand in ordinary code: two buffers, the one in use named by an
// atomic index, so that a signal never sees one half-written. A text too
// long for a buffer is kept as no bytes at all.
class RestoreBytes {
public:
    void set(std::string_view text);
    // The bytes in use; async-signal-safe.
    std::string_view get() const noexcept;

private:
    std::array<std::array<char, 160>, 2> bytes_{};
    std::array<std::size_t, 2> length_{};
    std::atomic<int> active_{0};
};

// What gives the terminal back at an end: the attributes reset, the keypad
// in local mode, the cursor placed and in its normal shape. The bytes a
// fatal signal writes are kept ready for the place the cursor is to be
// left at, and made again whenever that place changes, its column as well
// as its row. Rows and columns count from 0.
class TerminalRestore {
public:
    // `reset`: the attributes and keypad reset; `moveTo` the cursor
    // addressing; `cursorNormal` the normal cursor.
    TerminalRestore(std::string reset, std::function<std::string(int row, int column)> moveTo,
                    std::string cursorNormal);

    // The bytes that give the terminal back with the cursor at `row`,
    // `column`.
    std::string bytesAt(int row, int column) const;
    // The bytes without a cursor move, for a cursor already in place.
    const std::string& resetBytes() const { return reset_; }

    // From now on a fatal signal leaves the cursor at `row`, `column`.
    void leaveCursorAt(int row, int column);
    // The bytes for a fatal signal; async-signal-safe.
    std::string_view forSignal() const noexcept { return prepared_.get(); }

private:
    std::string reset_;
    std::function<std::string(int, int)> moveTo_;
    std::string cursorNormal_;
    int row_ = -1;
    int column_ = -1;
    RestoreBytes prepared_;
};

}  // namespace karvelo
