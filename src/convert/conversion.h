// The conversion driver: the program's whole control flow, one straight run
// from the start-up screen through the two prompts, the two commands and the
// tile data to the closing screen. The same steps, without the prompts and
// the screens, convert two files named on the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "console/console_driver.h"
#include "console/console_output.h"
#include "console/line_input.h"
#include "convert/board_window.h"
#include "convert/byte_files.h"
#include "dos/command_execution.h"
#include "runtime/runtime.h"

namespace karvelo {

struct Conversion {
    ConsoleOutput& output;
    LineInput& input;
    ByteFiles& files;
    Runtime& runtime;
    CommandConsole& commands;
    // The console driver that draws the commands' output on the screen.
    ConsoleDriver& driver;
    std::string interpreter;
    // The template board installed with the program, used when the current
    // folder holds no out.brd; empty when there is none to look for.
    std::string installedTemplate;
    // The file that the step in progress works on: the picture, the
    // template, the board, or the interpreter while it is being started.
    std::string concerned;
    // What went wrong when no error code's text says it (a window past the
    // picture's last row), for the command-line form's line; empty
    // otherwise.
    std::string problem;
};

// The files of one conversion. Without a template named, it is out.brd in
// the current folder, else the installed one. The choice of the window and
// of the line feeds is the command-line form's; the dialogue's is none.
struct ConversionFiles {
    std::string picture;
    std::string board;
    std::optional<std::string> templateBoard;
    PictureChoice choice{};
};

// Runs the dialogue and the steps of a conversion and ends the program on
// every path.
[[noreturn]] void runConversion(Conversion& run);

// Converts `files` with no prompts and no screens and ends the program: a
// failure goes to `reportFailure` with its code and the file concerned,
// before the program ends.
[[noreturn]] void runFileConversion(
    Conversion& run, const ConversionFiles& files,
    const std::function<void(std::uint16_t code, const std::string& concerned)>& reportFailure);

// The steps shared by both forms, from the clear of the screen before the
// picture to the close of the board file: the error trap is armed with
// `trap`; the picture must be a regular file that can be read (53 when it is
// missing, 76 when its folder is, 75 for a folder or a device, and the other
// codes of opening a file); the template is looked up (53 when there is
// none); a board that is the same file as the picture or the template is
// refused with 55 before anything is written; then the display command,
// which draws the picture; a chosen window past the picture's last row is
// refused with 5 ("Illegal function call", as for a cell off the screen),
// `problem` saying why, before the board is touched; then the copy
// command, the tile data (from the screen the picture leaves, or from the
// chosen window) and the close of all files.
void convertFiles(Conversion& run, const ConversionFiles& files, std::function<void()> trap);

// The start-up screen (corner mark, banner, notice, an empty line) and the
// closing screen, on the screen as the run shows them.
void showStartUpScreen(ConsoleOutput& output);
void showClosingScreen(ConsoleOutput& output);

// The two command texts of a conversion. `templateArgument` is the template
// as the copy command names it: out.brd, or a quoted path.
std::string displayCommand(std::string_view sourceFileName);
std::string copyCommand(std::string_view boardFileName,
                        std::string_view templateArgument = "out.brd");

// One line of a command-line form's failure: "karvelo: NAME: MESSAGE" and
// LF, the message being the error code's text.
std::string failureLine(std::string_view name, std::string_view message);
std::string failureLine(std::string_view name, std::uint16_t errorCode);

}  // namespace karvelo
