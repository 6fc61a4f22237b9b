// The program's command line: the dialogue (no arguments), the conversion
// of two named files, the showing of a board or a picture, its image, and
// the help and version texts.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "convert/conversion.h"

namespace karvelo {

enum class Action : std::uint8_t { Dialogue, Convert, Show, Image, Help, Version, UsageError };

struct Arguments {
    Action action = Action::Dialogue;
    ConversionFiles files;    // Convert
    std::string showFile;     // Show, Image: the board or the picture
    std::string problem;      // UsageError: what is wrong, for the user
    std::string image;        // Image: the PNG to write, "-" for standard output
    bool markWindow = false;  // Image: the board's window marked
    bool nineDots = false;    // Image: 9-dot cells
};

// Reads the arguments after the program's name, in order: "--help" and
// "--version" as soon as they are met, each the only argument (with any
// other, a usage error); "--template FILE" (or
// "--template=FILE") and "--show FILE"; "--" ends the options; any other
// word beginning with '-' (but "-" itself) is an unknown option. Exactly two
// operands (picture, board) convert; "--show" takes no operands and no
// template; "--template" needs the two operands. "--png IMAGE" takes one
// operand, the file shown, and goes with "--mark" and "--nine-dot" (which
// go with nothing else).
Arguments parseArguments(std::span<const std::string_view> arguments);

// The text of --help, and the short usage that follows a usage error's line
// (ending in "Try 'karvelo --help'.").
extern const std::string_view kHelpText;
extern const std::string_view kShortUsage;

// Everything a usage error prints on standard error.
std::string usageErrorText(std::string_view problem);

// Exit statuses of the command-line forms.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace karvelo
