// One run of the program, wired together: the screen, the console driver,
// console output and line input, the open files, the run-time machinery and
// the commands, around the host's file services and the user's terminal.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/terminal.h"
#include "host/file_services.h"
#include "host/runtime.h"

namespace karvelo {

struct SessionPorts {
    FileServices& fileServices;
    // The user's terminal: keys when standard input is one, the screen when
    // standard output is one. Null when both are redirected.
    Terminal* terminal = nullptr;
    Redirection redirection;
    // Redirected standard output: receives every byte the program prints;
    // failures are ignored.
    std::function<void(std::string_view)> writeStandardOutput;
    // Redirected standard input: the next byte, or -1 at its end.
    std::function<int()> readStandardInput;
    // Ends the process; must not return.
    std::function<void(int)> terminate;
    // The command interpreter to use when the environment names none.
    std::string defaultInterpreter;
    // The environment that COMSPEC is looked up in.
    const char* const* environment = nullptr;
};

[[noreturn]] void runSession(SessionPorts& ports);

}  // namespace karvelo
