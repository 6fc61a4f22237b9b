// The program's command line: the dialogue (no arguments), the conversion
// of two named files, the showing of a board or a picture, its image, and
// the help and version texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/board_window.h"
#include "convert/conversion.h"

namespace karvelo {

enum class Action : std::uint8_t {
    Dialogue,
    Convert,
    Pick,
    Show,
    Image,
    Info,
    Help,
    Version,
    UsageError
};

// --color=WHEN: colour sequences in the text form of --show.
enum class ColourWhen : std::uint8_t { Auto, Always, Never };

struct ShowRequest {
    std::string file;
    PictureChoice choice;
    ColourWhen colour = ColourWhen::Auto;
};

struct Arguments {
    Action action = Action::Dialogue;
    ConversionFiles files;    // Convert, Pick: with the choice of --top, --left, --lf
    ShowRequest show;         // Show, Image, Info: the board or the picture, its choice
    std::string image;        // Image: the PNG to write, "-" for standard output
    bool markWindow = false;  // Image, Show: the board's window marked
    bool nineDots = false;    // Image: 9-dot cells
    std::string problem;      // UsageError: what is wrong, for the user
};

// Reads the arguments after the program's name, in order: "--help" and
// "--version" as soon as they are met, each the only argument (with any
// other, a usage error); the options of the table in arguments.cpp, each at
// most once, its value as the next word or after '=' ("--top 40",
// "--top=40"); "--" ends the options; any other word beginning with '-'
// (but "-" itself) is an unknown option. Exactly two operands (picture,
// board) convert; "--show FILE" takes no operands, but "--show" followed by
// an option takes the one operand as its file ("--show --top 40 pic.ans");
// "--png IMAGE" takes one, the file shown, and not --show; "--info PICTURE"
// takes none, and neither --show nor --png; "--pick" takes the two operands
// of a conversion. Each option goes with the forms its table entry names,
// and is a usage error with any other: --template with a conversion or
// --pick; --top and --left with a conversion, --pick, or --show or --png of
// a picture; --lf with those and --info; --color with --show;
// --mark and --nine-dot with --png. ROW is a number from 1 up, COLUMN one
// from 1 to 21 (whether ROW lies on the picture is known only once it is
// drawn).
Arguments parseArguments(std::span<const std::string_view> arguments);

// The text of --help, and the short usage that follows a usage error's line
// (ending in "Try 'karvelo --help'.").
extern const std::string_view kHelpText;
extern const std::string_view kShortUsage;

// Everything a usage error prints on standard error.
std::string usageErrorText(std::string_view problem);

// Whether the text form of --show carries colour sequences: always, never,
// or (auto) when the program would use them anyway and NO_COLOR is not set
// to a non-empty value.
bool showsColours(ColourWhen when, bool otherwise, const char* noColor);

}  // namespace karvelo
