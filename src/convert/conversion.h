// The conversion driver: the program's whole control flow, one straight run
// from the start-up screen through the two prompts, the two commands and the
// tile data to the closing screen.
#pragma once

#include <string>

#include "console/console_output.h"
#include "console/line_input.h"
#include "convert/byte_files.h"
#include "host/command_execution.h"
#include "host/runtime.h"

namespace karvelo {

struct Conversion {
    ConsoleOutput& output;
    LineInput& input;
    ByteFiles& files;
    Runtime& runtime;
    CommandConsole& commands;
    std::string interpreter;
};

// Runs the steps of a conversion and ends the program on every path.
[[noreturn]] void runConversion(Conversion& run);

// The start-up screen (corner mark, banner, notice, an empty line) and the
// closing screen, on the screen as the run shows them.
void showStartUpScreen(ConsoleOutput& output);
void showClosingScreen(ConsoleOutput& output);

// The two command texts of a conversion.
std::string displayCommand(std::string_view sourceFileName);
std::string copyCommand(std::string_view boardFileName);

}  // namespace karvelo
