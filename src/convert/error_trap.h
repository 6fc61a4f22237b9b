// The error trap: once armed, every error with a code of 1 to 255 ends the
// run with one line, "Error, aborting. [" the code "]", printed at the cursor
// wherever it stands, and the program's end.
#pragma once

#include <cstdint>

#include "console/console_output.h"

namespace karvelo {

// Prints the error line for `errorCode`. The caller ends the program.
void printErrorLine(ConsoleOutput& output, std::uint16_t errorCode);

}  // namespace karvelo
