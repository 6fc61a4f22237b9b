/*
 * Prints the trap's one line in three pieces.
 */
#include "convert/error_trap.h"

namespace karvelo {

void printErrorLine(ConsoleOutput& output, std::uint16_t errorCode) {
    output.printText("Error, aborting. [", false);
    // The cast keeps codes up to 32767 unchanged.
    output.printInteger(static_cast<std::int16_t>(errorCode));
    output.printText("]", true);
}

}  // namespace karvelo
