// The console driver as first written, kept as the reference for the
// program's own driver: the same interface and, for every byte stream, the
// same screen, cursor and bells.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "console/console_driver.h"
#include "console/text_screen.h"

namespace karvelo::testing {

class ReferenceConsoleDriver {
public:
    explicit ReferenceConsoleDriver(TextScreen& screen);
    ~ReferenceConsoleDriver();
    ReferenceConsoleDriver(const ReferenceConsoleDriver&) = delete;
    ReferenceConsoleDriver& operator=(const ReferenceConsoleDriver&) = delete;

    // As ConsoleDriver::writeCooked and writeDirect.
    void writeCooked(std::span<const std::uint8_t> bytes);
    void writeDirect(std::span<const std::uint8_t> bytes);
    // As ConsoleDriver::setScrolledRows and setLineFeedReturns.
    void setScrolledRows(ScrolledRows* rows);
    void setLineFeedReturns(bool on);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace karvelo::testing
