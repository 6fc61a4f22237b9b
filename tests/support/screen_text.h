// Reading the text screen back as text, for tests.
#pragma once

#include <string>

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

}  // namespace karvelo::testing
