// One run of the program, wired together: the screen, the console driver,
// console output and line input, the open files, the run-time machinery and
// the commands, around the host's file services and the user's terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "convert/conversion.h"
#include "os/file_services.h"
#include "runtime/runtime.h"

namespace karvelo {

struct SessionPorts {
    FileServices& fileServices;
    // The user's terminal: keys when standard input is one, the screen when
    // standard output is one. Null when both are redirected.
    Terminal* terminal = nullptr;
    Redirection redirection;
    // Standard output is a terminal that cannot place its cursor: the
    // dialogue goes to it as a byte stream, as to redirected output, but it
    // stays a terminal, so the exit prompt is shown and waits for a key.
    bool streamDisplay = false;
    // Redirected standard output: receives every byte the program prints;
    // failures are ignored.
    std::function<void(std::string_view)> writeStandardOutput;
    // Redirected standard input: the next byte, or -1 at its end.
    std::function<int()> readStandardInput;
    // Ends the process; must not return.
    std::function<void(int)> terminate;
    // Ends the process as the signal ends it (the status a shell sees is
    // 128 + the signal's number); must not return.
    std::function<void(int signal)> endBySignal;
    // The command interpreter to use when the environment names none.
    std::string defaultInterpreter;
    // The environment that COMSPEC is looked up in.
    const char* const* environment = nullptr;
    // The template board installed with the program, used when the current
    // folder holds no out.brd; empty when there is none.
    std::string installedTemplate;
    // Files named on the command line: converted with no dialogue and no
    // screen; nothing is printed on success, a failure is one line on
    // standard error and exit status 1, and an interrupt ends the run by
    // SIGINT, with BOARD as it was. Without them, the dialogue runs.
    std::optional<ConversionFiles> fileArguments;
    // The command-line form's one line for a failure: the file that the
    // failing step worked on, the error code, and the host's error and the
    // reason given with it, for the words of the line.
    std::function<void(std::string_view name, std::uint16_t errorCode, int hostError,
                       std::string_view reason)>
        reportFileFailure;
    // The command-line form's one line when it waits for another run that
    // holds BOARD.
    std::function<void(std::string_view name)> noteWaiting = {};
};

[[noreturn]] void runSession(SessionPorts& ports);

}  // namespace karvelo
