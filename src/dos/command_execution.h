// Running one command through the command interpreter, as a child process
// whose console output is streamed into the console while it runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dos/command_outcome.h"
#include "dos/command_tail.h"

namespace karvelo {

// The screen's side of running a command: handed over just before the
// interpreter starts, fed with the child's output as it arrives, taken back
// as soon as the child has ended.
class CommandConsole {
public:
    virtual ~CommandConsole() = default;
    virtual void releaseScreen() = 0;
    virtual void commandOutput(std::span<const std::uint8_t> bytes) = 0;
    virtual void reclaimScreen() = 0;
    // How long the output may pause before outputPaused() is called, in
    // milliseconds; -1 waits for more output alone. Asked before each wait.
    virtual int outputPauseLimit() { return -1; }
    // The output paused for outputPauseLimit() milliseconds.
    virtual void outputPaused() {}
    // Whether the user's terminal is handed to the command while it runs,
    // so that Ctrl-C typed there reaches the command alone (the dialogue's
    // way); otherwise it reaches the program too, which passes it on.
    virtual bool handsTerminalOver() { return true; }
};

// The interpreter to start: the value of the first COMSPEC= entry of the
// environment (compared byte for byte, upper case), else, and when that
// value is empty, `defaultInterpreter`.
std::string interpreterPath(const char* const* environment, const std::string& defaultInterpreter);

// Our own interpreter and where it is looked for, relative to the folder of
// the program that starts it: beside it (the build tree), then in the folder
// it is installed to, off the PATH (/usr/lib/karvelo for /usr/bin/karvelo).
inline constexpr std::string_view kInterpreterName = "karvelo-command";
inline constexpr std::string_view kInstalledInterpreterFolder = "lib/karvelo";

// The first of those two places that holds an executable karvelo-command,
// for a program in `programFolder`; the one beside it when neither does
// (starting it then fails as for any missing interpreter); empty for an
// empty folder.
std::string interpreterFor(const std::string& programFolder);

// interpreterFor() the folder of the running executable.
std::string defaultInterpreter();

// Runs `commandText` with the interpreter as `interpreter /C commandText`
// (the text as one argument; no shell sees it), its standard output and
// standard error streamed to `console`, standard input and the environment
// inherited. `files` are open descriptors that stand for the command's file
// names, in their order, handed to the interpreter as command_outcome.h
// says, with a report channel. Returns, when the child has ended, how it
// ended; the caller decides what a failure means. Raises error code 5 when
// the text is longer than 124 characters (nothing runs) or the interpreter
// cannot be started, 7 when the host lacks the memory to start it, with the
// host's error. The child runs in a process group of its own; while it runs,
// Ctrl-C and Ctrl-\ reach the child alone, and fatal signals to the program
// reach it too (see command_signals.h).
CommandOutcome runCommand(std::string_view commandText, CommandConsole& console,
                          const std::string& interpreter, std::span<const int> files = {});

}  // namespace karvelo
