// Line input: a prompt, a line typed and edited on the text screen, and the
// answer taken from it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/console_output.h"
#include "console/terminal.h"

namespace karvelo {

// True when both texts hold the same bytes in the same order.
bool textEquals(std::string_view first, std::string_view second);

// The answer taken from a finished line: leading blanks (space, tab, 10)
// skipped; a quoted answer up to the closing quote (or the end); otherwise up
// to the first comma with trailing spaces removed. Nothing when the line
// holds more than the answer ("Redo from start").
std::optional<std::string> takeAnswer(std::string_view line);

struct LineInputPorts {
    // Keys when standard input is a terminal, and the screen's updates when
    // it is shown. Null when both standard streams are redirected.
    Terminal* terminal = nullptr;
    // Redirected standard input: the next byte, or -1 at its end. Empty when
    // standard input is the terminal.
    std::function<int()> readByte;
    // The break end (Ctrl-C, Ctrl-Break); never returns.
    std::function<void()> onBreak;
};

class LineInput {
public:
    LineInput(ConsoleOutput& output, LineInputPorts ports);

    // Shows the prompt at the cursor, reads and edits one line until Enter,
    // and stores the answer in `variable`. A line holding more than the
    // answer gets "Redo from start" and the prompt again. Redirected input
    // that ends before the line is finished raises error code 62.
    void readLine(std::string_view prompt, std::string& variable);

private:
    ConsoleOutput& output_;
    LineInputPorts ports_;
};

}  // namespace karvelo
