// Console output: the program's own texts, printed straight into the text
// screen's cells (never through the console driver, so escape sequences in a
// printed text are stored as characters).
//
// When standard output is redirected, every printed byte goes to the
// redirected sink instead and the screen is left alone; codes 10 and 13 are
// each written as CR LF. The bytes are handed to the sink a line at a time:
// whatever is pending goes at the end of a line, at flush() (before a
// command runs, before input is read, before the program's end reports and
// ends) and when the object goes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_screen.h"

namespace karvelo {

class ConsoleOutput {
public:
    using Sink = std::function<void(std::string_view)>;

    // `redirected`, when given, receives every printed byte; write failures
    // are the sink's to ignore.
    explicit ConsoleOutput(TextScreen& screen, Sink redirected = {});
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // Hands the pending redirected bytes to the sink.
    void flush();

    // Foreground 0-31 (16-31 blink), background 0-15; a value not given keeps
    // its last number. At least one must be given; anything out of range
    // raises error code 5 and changes nothing.
    void setColor(std::optional<int> foreground, std::optional<int> background = std::nullopt);
    // Row 1-25, column 1-80; a value not given keeps the cursor's. Error code
    // 5 otherwise, with nothing changed.
    void locateCursor(std::optional<int> row, std::optional<int> column);

    // Prints a text; a text longer than the room left on the line, printed
    // when the cursor is not in column 1, starts on a new line first (the fit
    // rule). With `endLine` a new line follows.
    void printText(std::string_view text, bool endLine);
    // Sign place (blank or "-"), the decimal digits, one trailing blank.
    void printInteger(std::int16_t value);
    // One byte at the cursor, with the control codes of the console.
    void putChar(std::uint8_t code);
    // Prints without the fit rule, as a prompt is shown.
    void printUnfitted(std::string_view text);
    // Starts a new line (CR LF when redirected).
    void newLine();

    bool redirected() const { return static_cast<bool>(redirected_); }
    TextScreen& screen() { return screen_; }

private:
    int roomOnLine() const;
    void emit(std::string_view bytes);
    void storePrintable(std::uint8_t code);

    TextScreen& screen_;
    Sink redirected_;
    int foreground_ = 7;
    int background_ = 0;
    int redirectedColumn_ = 1;
    std::string pending_;
};

// The integer text: " 53 ", "-1 ", " 0 ", "-32768 ".
std::string integerText(std::int16_t value);

}  // namespace karvelo
