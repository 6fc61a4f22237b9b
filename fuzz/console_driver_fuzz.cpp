// Bytes in, screen out: the console driver and its parser under arbitrary
// input. The first byte chooses how the rest is cut into writes (piece
// length, and which pieces go the cooked way and which direct). Checked:
// the parser's events stay inside the input and its parameters inside their
// slots; the display cursor stays on the screen; the same bytes written
// directly in one piece or in many draw the same screen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "console/ansi_parser.h"
#include "console/console_driver.h"
#include "console/text_screen.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

// Checks every event against the write it came from.
struct CheckingHandler {
    std::span<const std::uint8_t> write;

    void text(std::span<const std::uint8_t> run) {
        check(!run.empty());
        check(run.data() >= write.data() && run.data() + run.size() <= write.data() + write.size());
    }
    void control(std::uint8_t code) {
        check(code == karvelo::kBell || code == karvelo::kBackspace || code == karvelo::kLineFeed ||
              code == karvelo::kCarriageReturn);
    }
    void sequence(std::uint8_t final, const karvelo::AnsiParser& parameters) {
        check(karvelo::kCommandFinals.find(static_cast<char>(final)) != std::string_view::npos);
        check(parameters.parameterCount() >= 1 &&
              parameters.parameterCount() <= karvelo::AnsiParser::kParameterSlots);
    }
};

void checkParser(std::span<const std::uint8_t> bytes, std::size_t piece) {
    karvelo::AnsiParser parser;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        CheckingHandler handler{bytes.subspan(at, std::min(piece, bytes.size() - at))};
        parser.parse(handler.write, handler);
    }
}

void checkCursor(const karvelo::TextScreen& screen) {
    const karvelo::DisplayCursor& cursor = screen.displayCursor();
    check(cursor.row >= 1 && cursor.row <= karvelo::kScreenRows);
    check(cursor.column >= 1 && cursor.column <= karvelo::kScreenColumns);
}

bool sameScreen(const karvelo::TextScreen& a, const karvelo::TextScreen& b) {
    // Each row's cells lie together: rows are compared whole.
    for (int row = 1; row <= karvelo::kScreenRows; ++row) {
        if (std::memcmp(&a.cell(row, 1), &b.cell(row, 1),
                        sizeof(karvelo::ScreenCell) * karvelo::kScreenColumns) != 0) {
            return false;
        }
    }
    return a.displayCursor().row == b.displayCursor().row &&
           a.displayCursor().column == b.displayCursor().column && a.bellCount() == b.bellCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    // Pieces of 1 to 16 bytes, or 64 KiB as a pipe would bring them.
    const std::size_t piece = (mode & 15) == 15 ? 65536 : (mode & 15) + 1u;
    // Bits 4-7 say, in turn for each piece, whether it is written cooked.
    const unsigned cookedPattern = mode >> 4;

    checkParser(bytes, piece);

    karvelo::TextScreen mixed;
    karvelo::ConsoleDriver mixedDriver(mixed);
    unsigned index = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece, ++index) {
        const auto write = bytes.subspan(at, std::min(piece, bytes.size() - at));
        if (cookedPattern & (1u << (index % 4))) {
            mixedDriver.writeCooked(write);
        } else {
            mixedDriver.writeDirect(write);
        }
        checkCursor(mixed);
    }

    karvelo::TextScreen whole;
    karvelo::ConsoleDriver wholeDriver(whole);
    wholeDriver.writeDirect(bytes);
    checkCursor(whole);

    karvelo::TextScreen pieces;
    karvelo::ConsoleDriver piecesDriver(pieces);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        piecesDriver.writeDirect(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    }
    check(sameScreen(whole, pieces));
    // The attributes the two drivers end with, where they show: in the
    // screen that ESC[2J clears to it (or in the ESC it draws, when a
    // sequence was left open).
    wholeDriver.writeDirect("\x1b[2J");
    piecesDriver.writeDirect("\x1b[2J");
    check(sameScreen(whole, pieces));
    return 0;
}
