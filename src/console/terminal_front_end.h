// The ncurses front end: shows the text screen on the user's terminal and
// decodes the terminal's keys. It is the only code that talks to the
// terminal; nothing else includes curses.
#pragma once

#include <memory>
#include <optional>

#include "console/terminal.h"

namespace karvelo {

class TerminalFrontEnd : public Terminal {
public:
    // `inputFd` and `outputFd` are the terminal's; a test passes the two
    // sides of a pseudo-terminal. With `showScreen` false (standard output
    // redirected) nothing is drawn and only keys are read from `inputFd`.
    // Returns nothing when the terminal cannot be set up.
    static std::unique_ptr<TerminalFrontEnd> open(int inputFd, int outputFd, bool showScreen);

    // Restores the terminal's own modes from a signal handler: only
    // async-signal-safe calls. Does nothing when no front end is open.
    static void restoreFromSignal() noexcept;

    ~TerminalFrontEnd() override;
};

}  // namespace karvelo
