// Choosing the board's window by looking (`karvelo --pick PICTURE BOARD`):
// the picture is drawn whole, then shown on the terminal with the window on
// it (pick_view.h) while the keys move it (window_pick.h). The board is not
// written here: the choice made is handed back, for the argument form's
// conversion to write with the options that give it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "convert/board_window.h"
#include "os/file_services.h"

namespace karvelo {

struct PickPorts {
    // The picture is read through these.
    FileServices& files;
    // Takes the terminal once the picture is drawn; null when it cannot be
    // set up.
    std::function<Terminal*()> openTerminal;
    // Standard error.
    std::function<void(std::string_view)> writeError;
};

struct Picked {
    enum class End { Write, Quit, Interrupted, Failed };
    End end = End::Failed;
    // Write: the choice that reads the board from the window chosen.
    PictureChoice choice;
};

// Draws the picture named `picture` with the window `start` gives, then
// lets the keys choose the window, the terminal given back clear at every
// end. Failed after one line on standard error: a picture that cannot be
// drawn, a window past it (told before the terminal is touched), a terminal
// that cannot be set up.
Picked pickWindow(std::string_view picture, const PictureChoice& start, PickPorts& ports);

// The command line that writes the board chosen: "karvelo --top 40 --left 6
// PICTURE BOARD", with --template and --lf where given, the names quoted as
// a shell needs them, "--" before a name that looks like an option; LF at
// the end.
std::string pickedCommandLine(const PictureChoice& choice, std::string_view picture,
                              std::string_view board,
                              const std::optional<std::string>& templateBoard);

}  // namespace karvelo
