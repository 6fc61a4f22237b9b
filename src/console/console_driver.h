// The console driver: the DOS console output path that carries out the
// escape sequences of ANSI art on the text screen, as MS-DOS with ANSI.SYS
// did. It draws at the screen's display cursor, which it moves, scrolls the
// whole 25-row screen, and keeps its own attribute, wrap switch, saved
// position and parser state for the whole run.
//
// Printable bytes are drawn in the current attribute with an immediate wrap
// after column 80 (while wrap is on; off, the cursor stays on column 80 and
// further bytes overwrite it). An LF on row 25, or a wrap off it, scrolls
// all 25 rows up and blanks row 25 in the current attribute. CR, LF (down
// only, the column kept), BS (non-destructive, never to the previous row)
// and BEL (rings the screen's bell) act; every other byte, NUL and TAB
// included, is drawn as its code page 437 glyph. console_driver_sequences.md
// lists what each escape sequence does. Nothing written ever becomes
// keyboard input: the status report and key reassignment are consumed and
// ignored. Every input is bounded: no byte stream makes the driver grow,
// fail or move the cursor off the screen; it raises no errors.
//
// For speed, the long writes of a picture take a fast path that classifies
// their bytes in 64-byte blocks and stores glyph runs straight into the
// screen's rows, with each sequence's effect kept in a cache of the thread;
// whatever it cannot carry out goes through the parser, and both paths give
// the same screen (console_driver.cpp says why).
//
// Two settings serve the pictures drawn for the command-line forms: the rows
// that the driver's scrolling moves off the top of the screen can be handed
// to a receiver as they leave, and a line feed can be made to return to
// column 1 (for text written on Linux, where DOS would draw a staircase).
// Both stay out of the common run: they act only on a scroll and on a line
// feed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "console/text_screen.h"

namespace karvelo {

// Receives each row that the driver's scrolling of the whole screen moves
// off its top, as it leaves: its 80 cells as they were drawn.
class ScrolledRows {
public:
    virtual void rowScrolledOff(std::span<const ScreenCell, kScreenColumns> cells) = 0;

protected:
    ~ScrolledRows() = default;
};

class ConsoleDriver {
public:
    explicit ConsoleDriver(TextScreen& screen);
    ~ConsoleDriver();
    ConsoleDriver(const ConsoleDriver&) = delete;
    ConsoleDriver& operator=(const ConsoleDriver&) = delete;

    // What a command writes to the console: the kernel's cooked write (the
    // rest of this write dropped at the first Ctrl-Z, TAB expanded into
    // 8 - (counter mod 8) spaces with the kernel's one-byte carriage-position
    // counter, which every byte from 20h up but 7Fh advances, escape
    // sequences included, CR zeroes and BS steps back; it starts at 0 and
    // lasts for the run), then the driver. True when the write held a
    // Ctrl-Z.
    bool writeCooked(std::span<const std::uint8_t> bytes);
    bool writeCooked(std::string_view bytes);

    // Direct console output (DOS function 06h): straight to the driver, so
    // Ctrl-Z and TAB are drawn as glyphs (the default error report, the exit
    // prompt, "*Break*").
    void writeDirect(std::span<const std::uint8_t> bytes);
    void writeDirect(std::string_view bytes);

    // From now on the rows that scroll off the top go to `rows` (none are
    // handed over with null, as at the start). Only the scroll of the whole
    // screen by a line feed or a wrap on row 25 hands a row over: clearing
    // the screen, erasing and a mode set hand over nothing.
    void setScrolledRows(ScrolledRows* rows);

    // On, the cooked write puts a carriage return before every line feed
    // that does not follow one, so that each line feed also returns to
    // column 1 (and zeroes the carriage-position counter, as a CR does).
    // "Follows" looks at the byte before in the cooked input, across writes.
    // Off at the start, as DOS had it: a line feed keeps the column.
    void setLineFeedReturns(bool on);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace karvelo
