// Reading the text screen back as text, for tests.
#pragma once

#include <cstdint>
#include <string>

#include "console/console_driver.h"
#include "console/text_screen.h"

namespace karvelo::testing {

// Row `row` as 80 characters; character 0 shows as a blank, other codes below
// 32 or above 126 as '?' (use rowCodes for those).
std::string rowText(const TextScreen& screen, int row);
// Row `row` with trailing blanks removed.
std::string rowTrimmed(const TextScreen& screen, int row);
// The attributes of columns `from` to `to` of a row, two hex digits each.
std::string rowAttributes(const TextScreen& screen, int row, int from = 1, int to = 80);
// Every row that holds anything but blanks, as "NN|text" lines, for failure
// messages.
std::string dump(const TextScreen& screen);

// The console driver's attribute, as the screen shows it: ESC[2J, written
// directly, clears every cell to it. The screen is cleared and the cursor
// homed, so this comes last; the driver must not be inside a sequence.
std::uint8_t driverAttribute(ConsoleDriver& driver, TextScreen& screen);

}  // namespace karvelo::testing
