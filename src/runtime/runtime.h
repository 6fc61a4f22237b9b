// The run-time error machinery and the program's end.
//
// One Runtime exists for the whole run and holds the run's ErrorState. A
// raised error (RunError) abandons the statement in progress; execute()
// catches it at the program's top level and either runs the armed error trap
// (codes 1-255, handling flag clear) or prints the default error report and
// ends the run. Every end goes through the same steps: close all files (an
// error while closing gets the default report, and the end starts again from
// closing), the exit prompt where one is due, the display given back, exit
// status 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/run_error.h"

namespace karvelo {

struct ErrorState {
    std::uint16_t code = 0;
    ErrorLocation location{};
    int hostError = 0;      // the host's error behind the code, 0 when none
    std::string reason;     // what is wrong in the user's words, when no host error tells
    std::string concerned;  // the file the failing step works on, when one is named
    bool handling = false;
    std::function<void()> trap;
};

// What the end of the run needs from the layers above.
struct EndHooks {
    // Closes every open file; may raise (a refused close).
    std::function<void()> closeAllFiles;
    // Direct console output: the default report, the exit prompt and "*Break*",
    // at the screen's cursor through the console driver, or to standard
    // output when that is redirected.
    std::function<void(std::string_view)> writeConsole;
    // The default error report in a form of the caller's own; when unset,
    // defaultErrorReport goes to writeConsole.
    std::function<void(std::uint16_t code, ErrorLocation location)> report;
    // Discards the keys typed ahead.
    std::function<void()> flushKeys;
    // Waits for one key press, not echoed.
    std::function<void()> waitForKey;
    // Gives the display and the terminal back as they were taken at start.
    std::function<void()> giveBackDisplay;
    // Ends the process with the exit status; must not return.
    std::function<void(int)> terminate;
};

struct Redirection {
    bool standardInput = false;
    bool standardOutput = false;
};

// The redirection findings of the running process: a standard stream that is
// not a terminal counts as redirected.
Redirection findRedirection();

// The default error report for an error: CR LF, the text, the location for
// an ordinary or a located fatal error, CR LF.
std::string defaultErrorReport(std::uint16_t errorCode, ErrorLocation location);

inline constexpr std::string_view kModuleName = "KARVELO ";

class Runtime {
public:
    Runtime(EndHooks hooks, Redirection redirection);

    // Runs the program's body at the top level; every error it raises ends
    // up here, and storage that runs out (std::bad_alloc) is error 14. The
    // break value raised (code::kBreak) is the break end. Never returns: the
    // body ends the program, or an error does.
    [[noreturn]] void execute(const std::function<void()>& body);

    // Makes `trap` the error trap for codes 1-255.
    void armErrorTrap(std::function<void()> trap);
    // The code of the error being handled (0 when none).
    std::uint16_t currentErrorCode() const { return state_.code; }
    // The host's error behind that code (0 when it did not come from the
    // host), and what is wrong in the user's words when no host error tells.
    int currentHostError() const { return state_.hostError; }
    const std::string& currentReason() const { return state_.reason; }
    // The file that the failing step worked on, as the error named it
    // (RunError::concerned); empty when none was named.
    const std::string& currentConcerned() const { return state_.concerned; }

    // The program's end: error code 0, then the end's steps.
    [[noreturn]] void endProgram();
    // The break end: "*Break*" at the cursor, then the end with the exit prompt.
    [[noreturn]] void endOnBreak();

private:
    void record(const RunError& error);
    void reportDefault();
    [[noreturn]] void handle(const RunError& error);
    [[noreturn]] void endAfterReport();

    EndHooks hooks_;
    Redirection redirection_;
    ErrorState state_;
};

}  // namespace karvelo
