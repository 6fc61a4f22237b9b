/*
 * Printed text goes one of two ways, chosen by whether a sink was given: into the text screen's
 * cells at its cursor, or as bytes into pending_, which reaches the sink when a line ends or on
 * flush(). printText applies the fit rule and passes the text to printUnfitted, which writes a
 * plain run in one step or hands it byte by byte to putChar, where control codes act. The screen
 * keeps its own cursor, while emit counts redirectedColumn_ so that the fit rule works for both.
 */
#include "console/console_output.h"

#include <cstdlib>
#include <string>

#include "console/control_codes.h"
#include "runtime/run_error.h"

namespace karvelo {

namespace {

// The display's other control codes for printed text: home, the clear of
// rows 1 to 24, and the four cursor moves.
constexpr std::uint8_t kHome = 0x0B;
constexpr std::uint8_t kClear = 0x0C;
constexpr std::uint8_t kCursorRight = 0x1C;
constexpr std::uint8_t kCursorLeft = 0x1D;
constexpr std::uint8_t kCursorUp = 0x1E;
constexpr std::uint8_t kCursorDown = 0x1F;

// The cast keeps codes 128 to 255 from turning negative, and so counting as control codes, where
// char is signed.
bool holdsControlCode(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 32) return true;
    }
    return false;
}

bool isTabStop(int column) {
    return column % 8 == 1;
}

}  // namespace

std::string integerText(std::int16_t value) {
    const int wide = value;
    std::string text(1, wide < 0 ? '-' : ' ');
    // The magnitude is taken as an int, so -32768 gives the digits 32768, which a std::int16_t
    // could not hold.
    text += std::to_string(std::abs(wide));
    text += ' ';
    return text;
}

ConsoleOutput::ConsoleOutput(TextScreen& screen, Sink redirected)
    : screen_(screen), redirected_(std::move(redirected)) {}

ConsoleOutput::~ConsoleOutput() {
    flush();
}

// pending_ grows only in emit, which runs only when there is a sink, so without one this returns
// before the empty function could be called.
void ConsoleOutput::flush() {
    if (pending_.empty()) return;
    // Cleared first: a sink that throws does not get the bytes twice.
    const std::string bytes = std::move(pending_);
    pending_.clear();
    redirected_(bytes);
}

void ConsoleOutput::setColor(std::optional<int> foreground, std::optional<int> background) {
    if (!foreground && !background) raiseError(code::kIllegalFunctionCall);
    if (foreground && (*foreground < 0 || *foreground > 31)) raiseError(code::kIllegalFunctionCall);
    if (background && (*background < 0 || *background > 15)) raiseError(code::kIllegalFunctionCall);
    if (foreground) foreground_ = *foreground;
    if (background) background_ = *background;
    // Bits 0-3 take the foreground, bits 4-6 the background modulo 8 and bit 7 the blink:
    // foreground 20 on background 9 gives 16 + 4 + 128 = 148.
    int attribute = (background_ % 8) * 16 + foreground_ % 16;
    if (foreground_ >= 16) attribute += 128;
    screen_.setAttribute(static_cast<std::uint8_t>(attribute));
}

void ConsoleOutput::locateCursor(std::optional<int> row, std::optional<int> column) {
    if (row && (*row < 1 || *row > kScreenRows)) raiseError(code::kIllegalFunctionCall);
    if (column && (*column < 1 || *column > kScreenColumns)) raiseError(code::kIllegalFunctionCall);
    screen_.setCursor(row.value_or(screen_.cursorRow()), column.value_or(screen_.cursorColumn()));
}

int ConsoleOutput::roomOnLine() const {
    const int column = redirected() ? redirectedColumn_ : screen_.cursorColumn();
    return kLineFullColumn - column;
}

void ConsoleOutput::emit(std::string_view bytes) {
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code == kTab) {
            // A tab moves to the next stop even from a stop: columns 1 to 8 lead to 9, column 9 to
            // 17.
            redirectedColumn_ = ((redirectedColumn_ - 1) / 8 + 1) * 8 + 1;
        } else if (code >= kLineFeed && code <= kCarriageReturn) {
            redirectedColumn_ = 1;
        } else {
            ++redirectedColumn_;
        }
    }
    pending_.append(bytes);
    if (bytes.find('\n') != std::string_view::npos) flush();
}

void ConsoleOutput::newLine() {
    if (redirected()) {
        emit("\r\n");
    } else {
        screen_.newLine();
    }
}

void ConsoleOutput::printText(std::string_view text, bool endLine) {
    const int column = redirected() ? redirectedColumn_ : screen_.cursorColumn();
    // A text that fits exactly stays on the line. In column 1 a new line would gain no room, so a
    // longer text starts there and wraps.
    if (static_cast<int>(text.size()) > roomOnLine() && column != 1) newLine();
    printUnfitted(text);
    if (endLine) newLine();
}

void ConsoleOutput::printUnfitted(std::string_view text) {
    if (text.empty()) return;
    // The one-step write needs a run that ends by column 80: from column 71, 10 characters fit (70
    // + 10) and leave the cursor one past the last column, while 11 go byte by byte so that
    // storePrintable can wrap them.
    if (!redirected() && !holdsControlCode(text) &&
        screen_.cursorColumn() - 1 + static_cast<int>(text.size()) <= kScreenColumns) {
        const int column = screen_.cursorColumn();
        screen_.writeCells(screen_.cursorRow(), column, text, screen_.attribute());
        screen_.setCursor(screen_.cursorRow(), column + static_cast<int>(text.size()));
        return;
    }
    for (const char c : text) putChar(static_cast<unsigned char>(c));
}

void ConsoleOutput::printInteger(std::int16_t value) {
    printText(integerText(value), false);
}

void ConsoleOutput::storePrintable(std::uint8_t code) {
    // The wrap waits for the next printable character, so a text that ends in column 80 does not
    // start a new row by itself.
    if (screen_.cursorColumn() == kLineFullColumn) screen_.newLine();
    const int column = screen_.cursorColumn();
    screen_.setCell(screen_.cursorRow(), column, {code, screen_.attribute()});
    screen_.setCursor(screen_.cursorRow(), column + 1);
}

void ConsoleOutput::putChar(std::uint8_t code) {
    if (redirected()) {
        if (code == kLineFeed || code == kCarriageReturn) {
            emit("\r\n");
        } else {
            const char byte = static_cast<char>(code);
            emit(std::string_view(&byte, 1));
        }
        return;
    }
    const int row = screen_.cursorRow();
    const int column = screen_.cursorColumn();
    switch (code) {
        case kBell: screen_.ringBell(); return;
        // At least one blank is stored, so a tab at column 9 runs to 17. From columns 73 to 80 it
        // stops at 81, which also counts as a stop, and does not spill into the next row.
        case kTab: do { storePrintable(' ');
            } while (!isTabStop(screen_.cursorColumn()));
            return;
        case kLineFeed:
        case kCarriageReturn: screen_.newLine(); return;
        case kHome: screen_.setCursor(1, 1); return;
        case kClear:
            for (int r = 1; r <= kScrollRegionBottom; ++r) {
                screen_.fillRow(r, 1, kScreenColumns, screen_.attribute());
            }
            screen_.setCursor(1, 1);
            return;
        case kCursorRight:
            if (column < kScreenColumns) {
                screen_.setCursor(row, column + 1);
            } else if (row < kScrollRegionBottom) {
                screen_.setCursor(row + 1, 1);
            }
            return;
        case kCursorLeft:
            if (column > 1) {
                // The min makes a cursor behind a full line step back from just past its end.
                screen_.setCursor(row, std::min(column, kLineFullColumn) - 1);
            } else if (row > 1 && row < kScreenRows) {
                screen_.setCursor(row - 1, kScreenColumns);
            }
            return;
        case kCursorUp:
            if (row > 1 && row < kScreenRows) screen_.setCursor(row - 1, column);
            return;
        case kCursorDown:
            if (row < kScrollRegionBottom) screen_.setCursor(row + 1, column);
            return;
        default: storePrintable(code); return;
    }
}

}  // namespace karvelo
