/*
 * Reads cells of a text screen back into strings for assertions. Rows and columns count from 1,
 * and the other row text builds on rowText, which yields one printable character per cell.
 */
#include "support/screen_text.h"

#include <cstdio>

namespace karvelo::testing {

std::string rowText(const TextScreen& screen, int row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) {
        const unsigned char c = screen.cell(row, column).character;
        text += c == 0 ? ' ' : (c < 32 || c > 126) ? '?' : static_cast<char>(c);
    }
    return text;
}

std::string rowTrimmed(const TextScreen& screen, int row) {
    std::string text = rowText(screen, row);
    // In a row of blanks find_last_not_of gives npos; adding 1 wraps it to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string rowAttributes(const TextScreen& screen, int row, int from, int to) {
    std::string text;
    // Two hex digits and the terminating zero that snprintf writes.
    char hex[3];
    for (int column = from; column <= to; ++column) {
        std::snprintf(hex, sizeof hex, "%02X", screen.cell(row, column).attribute);
        text += hex;
    }
    return text;
}

std::string dump(const TextScreen& screen) {
    std::string text;
    char number[8];
    for (int row = 1; row <= kScreenRows; ++row) {
        std::snprintf(number, sizeof number, "%02d|", row);
        text += number + rowTrimmed(screen, row) + "\n";
    }
    return text;
}

std::uint8_t driverAttribute(ConsoleDriver& driver, TextScreen& screen) {
    driver.writeDirect("\x1b[2J");
    return screen.cell(kScreenRows, kScreenColumns).attribute;
}

}  // namespace karvelo::testing
