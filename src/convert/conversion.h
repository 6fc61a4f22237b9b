// The conversion driver: the program's whole control flow, one straight run
// from the start-up screen through the two prompts, the two commands and the
// tile data to the closing screen. The same steps, without the prompts and
// the screens, convert two files named on the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
    // Tells, once, that the run waits for another run that holds the board
    // named `name` (the command-line form's; the dialogue waits silently).
    std::function<void(const std::string& name)> noteWaiting = {};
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

// The files concerned that are standard streams, named so in failures:
// PICTURE "-" is standard input and BOARD "-" standard output in the
// command-line form.
inline constexpr std::string_view kStandardInputConcerned = "standard input";
inline constexpr std::string_view kStandardOutputConcerned = "standard output";

// Both forms run the same steps, from the clear of the screen before the
// picture to the close of the board file: the error trap is armed; the picture
// is opened and must be a regular file that can be read (53 when it is
// missing, 76 when its folder is, 75 for a folder or a device, and the other
// codes of opening a file), or in the command-line form also a stream, and "-"
// is standard input there; the template is opened (53 when there is none); a
// board whose name is the picture or the template is refused with 55 before
// anything is written, and so, in the command-line form, are names that look
// swapped: a picture that is a board or a PNG image, a BOARD there that is
// plainly no board (file_signatures.h). Then the display command is handed the
// picture, which it draws; a chosen window past the picture's last row is
// refused with 5 ("Illegal function call", as for a cell off the screen), its
// reason saying why, before the board is touched. Then the board is opened
// (the dialogue: in place, with the codes of opening a file, and locked
// against other runs, 70 when another run keeps it held; the command-line
// form: a new file beside BOARD, or for BOARD "-" a file with no name, written
// to standard output once complete, standard output having been checked not to
// be the picture or the template) and checked on its descriptor (55 for the
// picture or the template, 75 for a folder or a file that cannot be
// positioned); the copy command is handed the template and the board; the tile
// data (from the screen the picture leaves, or from the chosen window) goes
// into that same board, which must then hold the template's bytes wherever the
// tiles are not (else 5, naming the interpreter, for a copy that claimed work
// it did not do); all files are closed, and the command-line form's board is
// renamed over BOARD once no other run holds it (noteWaiting told of a wait).
// A command that fails fails the run with the code it reports
// (command_outcome.h); one that Ctrl-C typed at its terminal interrupted ends
// it as the break end. Each step's failure names the file of that step: the
// picture (standard input for "-"), the template, the board (standard output
// for "-", or the folder that refuses the command-line form's new board), the
// interpreter while it is started and for a copy that did no work, and the
// file that a failing command names.

// Runs the dialogue and the steps of a conversion and ends the program on
// every path.
[[noreturn]] void runConversion(Conversion& run);

// Converts `files` with no prompts and no screens and ends the program: a
// failure goes to `reportFailure` with its code and the file concerned (the
// file of the failing step, which its error names), before the program
// ends. Here names are used as the file system takes them (no DOS name
// rules), the board is made under a temporary name and renamed over BOARD
// only when complete, and the commands name the files they are handed
// rather than the user's names.
[[noreturn]] void runFileConversion(
    Conversion& run, const ConversionFiles& files,
    const std::function<void(std::uint16_t code, const std::string& concerned)>& reportFailure);

// The start-up screen (corner mark, banner, notice, an empty line) and the
// closing screen, on the screen as the run shows them.
void showStartUpScreen(ConsoleOutput& output);
void showClosingScreen(ConsoleOutput& output);

// The two command texts of a conversion. `templateArgument` is the template
// as the copy command names it: out.brd wherever the template lives, since
// the interpreter is handed it open. The command-line form's texts name the
// descriptors the interpreter is handed (handedFileName: /dev/fd/3 for the
// first), so that they hold none of the user's names.
std::string displayCommand(std::string_view sourceFileName);
std::string copyCommand(std::string_view boardFileName,
                        std::string_view templateArgument = "out.brd");
std::string handedFileName(int position);

}  // namespace karvelo
