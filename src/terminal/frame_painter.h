// The painter: keeps the frame that the terminal shows and turns each new
// frame into the bytes that bring the terminal there, sending only what
// differs. Pure: it knows the terminal only through the strings it is
// given (the front end takes them from the terminal's description) and
// returns bytes; it never writes.
//
// For each frame it works out the bytes of a few ways there and keeps the
// shortest: the changed cells alone; the screen cleared first (when most
// of the frame is blank); rows moved first by the terminal's own scrolling
// (when they moved up or down, as a scrolling picture's or a view's do),
// over the whole screen or over the rows that moved alone, which scroll in
// a scrolling region or as lines deleted and inserted, so that rows that
// stay (a status line) are not drawn again. Within a row it writes runs of changed
// cells, moves the cursor over unchanged ones by the shortest of the
// terminal's moves (or writes them again when that is shorter), erases a
// blank end of a row with one sequence, moves the rest of a row whose
// cells shifted by inserting or deleting a few, and sends an attribute or colour
// only when it changes. A blank cell shows only its background, so blanks
// that differ only in their foreground count as the same.
//
// The painter's idea of the screen holds as long as nothing else writes to
// the terminal; after a resize, or when its content is unknown for any
// other reason, forget() makes the next frame drawn whole.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "terminal/terminal_frame.h"

namespace karvelo {

// The terminal's strings, from its description; an empty string, or an
// empty function, for what the terminal lacks. Rows and columns count
// from 0; regions are inclusive.
struct TerminalStrings {
    std::function<std::string(int row, int column)> moveTo;  // required
    std::string home;                                        // to row 0, column 0
    std::function<std::string(int count)> moveRight;
    std::function<std::string(int column)> moveToColumn;
    std::function<std::string(int row)> moveToRow;
    std::string carriageReturn;
    // One row down or up, keeping the column; never used at the edges of
    // the scrolling region.
    std::string lineDown;
    std::string lineUp;
    std::function<std::string(int top, int bottom)> scrollRegion;
    // The colours 0-15, from setaf and setab; empty on a terminal without
    // colours.
    std::array<std::string, 16> foreground;
    std::array<std::string, 16> background;
    std::string resetAttributes;
    std::string bold;
    std::string dim;
    std::string blink;
    std::string reverse;
    // Blanks the whole screen and puts the cursor home.
    std::string clearScreen;
    std::string eraseToEndOfLine;
    // On the bottom row of the scrolling region, scroll it up one row, or
    // `count` rows; on its top row, scroll it down.
    std::string scrollUp;
    std::function<std::string(int count)> scrollUpBy;
    std::string scrollDown;
    std::function<std::string(int count)> scrollDownBy;
    // Delete or insert one line, or `count` lines, at the cursor's row: the
    // rows below it move up, or down, within the scrolling region.
    std::string deleteLine;
    std::function<std::string(int count)> deleteLines;
    std::string insertLine;
    std::function<std::string(int count)> insertLines;
    // Insert `count` blanks at the cursor, or delete `count` cells there:
    // the rest of the row moves right, or left, within it.
    std::function<std::string(int count)> insertCharacters;
    std::function<std::string(int count)> deleteCharacters;
    std::string cursorHidden;
    std::string cursorNormal;
    std::string cursorVeryVisible;
    // Erasing and scrolling fill with the current background colour (else
    // with the terminal's own).
    bool backColourErase = false;
    // Writing the last column wraps (am), unless the terminal waits for the
    // next character to do so (xenl).
    bool autoMargins = false;
    bool newlineGlitch = false;
    // Appends a glyph as the terminal's character set encodes it.
    std::function<void(std::string&, char32_t)> appendGlyph;
};

class FramePainter {
public:
    explicit FramePainter(TerminalStrings strings);

    // The terminal's content, attributes and cursor are unknown: the next
    // paint() clears the screen and draws the whole frame.
    void forget();

    // The bytes that bring the terminal from the frame it shows to `wanted`;
    // from then on it shows `wanted`. Nothing when they are the same.
    std::string paint(const Frame& wanted);

    // The frame the terminal shows (empty before the first paint and after
    // forget()), a reversed cell in two colours kept as those colours the
    // other way round.
    const Frame& shown() const { return shown_; }

    // Whether row `row` (from 0) of `wanted` would change what the terminal
    // shows (cells that look alike count as the same); false when what it
    // shows is unknown (before the first paint, after forget(), or a frame
    // of another size).
    bool rowChanged(const Frame& wanted, int row) const;

private:
    struct Pen {
        std::optional<CellStyle> style;  // unknown at first
        int row = -1;                    // -1: the cursor's place is unknown
        int column = -1;
    };
    struct Painting;

    Frame withoutReverse(const Frame& wanted) const;
    Painting changedCells(const Frame& wanted) const;
    Painting clearedFirst(const Frame& wanted) const;
    struct Scroll;
    std::optional<Painting> scrolledFirst(const Frame& wanted) const;
    std::optional<Painting> scrolled(const Frame& wanted, const Scroll& scroll, bool byLines) const;
    void drawDifference(Painting& painting, const Frame& wanted) const;
    void drawRow(Painting& painting, const Frame& wanted, int row) const;
    void drawCells(Painting& painting, const Frame& wanted, int row) const;
    void moveTo(Painting& painting, int row, int column) const;
    void usePen(Painting& painting, const CellStyle& style, bool backgroundOnly) const;
    void writeCell(Painting& painting, int row, int column, const FrameCell& cell) const;
    void placeCursor(Painting& painting, const Frame& wanted) const;
    std::string cheapestMove(const Pen& pen, int row, int column) const;
    bool canRewrite(const Painting& painting, const Frame& wanted, int row, int from, int to) const;
    FrameCell erasedCell(const Pen& pen) const;

    TerminalStrings strings_;
    Frame shown_;
    Pen pen_;
    std::optional<CursorVisibility> visibility_;
};

// True when two cells look the same on the terminal: the same glyph in the
// same style, or two blanks on the same background (a blank shows no
// foreground unless it is reversed).
bool looksAlike(const FrameCell& a, const FrameCell& b);

}  // namespace karvelo
