// The console driver: the DOS console output path that carries out the
// escape sequences of ANSI art on the text screen, as MS-DOS with ANSI.SYS
// did. It draws at the screen's display cursor, which it moves, scrolls the
// whole 25-row screen, and keeps its own attribute, wrap switch, saved
// position and parser state for the whole run.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/text_screen.h"

namespace karvelo {

class ConsoleDriver {
public:
    explicit ConsoleDriver(TextScreen& screen);
    ~ConsoleDriver();
    ConsoleDriver(const ConsoleDriver&) = delete;
    ConsoleDriver& operator=(const ConsoleDriver&) = delete;

    // What a command writes to the console: the kernel's cooked write (the
    // rest of this write dropped at the first Ctrl-Z, TAB expanded with the
    // kernel's carriage-position counter), then the driver.
    void writeCooked(std::span<const std::uint8_t> bytes);
    void writeCooked(std::string_view bytes);

    // Direct console output: straight to the driver (the default error
    // report, the exit prompt, "*Break*").
    void writeDirect(std::span<const std::uint8_t> bytes);
    void writeDirect(std::string_view bytes);

    std::uint8_t attribute() const;

private:
    struct State;
    State* state_;
};

}  // namespace karvelo
