// Line input: a prompt, a line typed and edited on the text screen, and the
// answer taken from it.
//
// The line occupies consecutive cells from the cell where it starts, wrapping
// from column 80 to column 1 of the next row and scrolling rows 1-24 when it
// passes the end of row 24. Control characters in the line are shown as
// their glyphs, never carried out. Keys come from the terminal (typed
// characters put in up to 16 at a time while further keys are waiting) or,
// when standard input is redirected, one byte at a time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/console_output.h"
#include "console/line_editor.h"
#include "console/terminal.h"

namespace karvelo {

// The answer taken from a finished line: leading blanks (space, tab, 10)
// skipped; a quoted answer up to the closing quote (or the end); otherwise up
// to the first comma with trailing spaces removed. Nothing when the line
// holds more than the answer ("Redo from start").
std::optional<std::string> takeAnswer(std::string_view line);

struct LineInputPorts {
    // Keys when standard input is a terminal, and the screen's updates when
    // it is shown. Null when both standard streams are redirected. A
    // terminal that has no more keys to give (readKey(true) gives nothing)
    // ends the input like redirected input does.
    Terminal* terminal = nullptr;
    // Redirected standard input: the next byte, or -1 at its end. Empty when
    // standard input is the terminal.
    std::function<int()> readByte;
    // The break end (Ctrl-C, Ctrl-Break); never returns. Should it return,
    // the line is abandoned with code::kBreak.
    std::function<void()> onBreak;
    // Keys come from a terminal that shows printed texts as a byte stream (it
    // cannot place its cursor): the line is echoed there while it is edited,
    // moving back with backspaces, rather than printed once when it ends.
    bool echoWhileEditing = false;
};

class LineInput {
public:
    LineInput(ConsoleOutput& output, LineInputPorts ports);

    // Shows the prompt at the cursor (without the fit rule), reads and edits
    // one line until Enter, starts a new line from the row of the editing
    // position, and stores the answer in `variable`. A line holding more
    // than the answer gets "Redo from start" and the prompt again; the
    // variable keeps its value until an answer is stored.
    //
    // The display cursor is shown at the editing position (insert shape in
    // insert mode) only while waiting for a key, with the terminal brought
    // up to date first; it is hidden otherwise and when the call returns.
    //
    // Redirected standard input: each byte acts as the key of its code (see
    // keyForInputByte); an LF directly behind a CR is skipped, so lines may
    // end in CR, LF or CR LF. Input that ends before the line is finished
    // moves to the end of the line and raises error code 62.
    //
    // Standard output redirected: with redirected input too, each change is
    // echoed as its byte is handled, as the screen would be redrawn (the
    // line from the first changed position, then a blank for each character
    // lost; cursor moves write nothing). With keys from a terminal nothing
    // is echoed while editing; the line is printed once as typed when it
    // ends (unless `echoWhileEditing` echoed it already), followed by a new
    // line after Enter, alone before the break end or error 62. The bell is
    // code 7 through console output, written when its key is handled, so
    // with standard output redirected it is written there.
    //
    // The variable receives the answer as the host names files: a line
    // typed at the keyboard holds code page 437 characters (as the screen
    // shows them), and the answer is stored in their UTF-8 form (see
    // cp437ToUtf8), since every name the program hands on (to the commands
    // and to the board file's opening) reaches the file system. Redirected
    // bytes are stored as they came, as they already are the host's.
    void readLine(std::string_view prompt, std::string& variable);

private:
    std::string editLine();

    ConsoleOutput& output_;
    LineInputPorts ports_;
    // The last byte of redirected input was a CR: an LF next is skipped.
    bool skipLineFeed_ = false;
};

}  // namespace karvelo
