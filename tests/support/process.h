// Running a built program as a user meets it, for tests.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace karvelo::testing {

struct ProgramRun {
    std::vector<std::string> arguments;  // arguments[0] is the program
    std::string input;                   // standard input, a pipe
    std::string folder;                  // working folder; empty for the current one
    std::vector<std::pair<std::string, std::string>> setEnvironment;
    std::vector<std::string> unsetEnvironment;
    bool asOtherUser = false;     // when root, run as "nobody"
    bool ownSession = false;      // in a session of its own, with no controlling terminal
    bool separateErrors = false;  // standard error to `errors` rather than `output`
    long fileSizeLimit = -1;      // bytes a file may grow to (ulimit -f); -1 for none
    // Called with the program's process id once all of the input is in its
    // pipe, while the program runs.
    std::function<void(pid_t)> whileRunning;
};

struct ProgramResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    int signal = 0;
    std::string output;  // standard output, and standard error unless separated
    std::string errors;  // standard error, when separated
};

// Runs the program to its end. It starts with SIGINT, SIGQUIT, SIGHUP and
// SIGTERM at their defaults, whatever the test's own caller left ignored.
ProgramResult runProgram(const ProgramRun& run);

// The built karvelo with `arguments`, in `folder`, with `input` on standard
// input, standard error kept apart and COMSPEC unset (our own interpreter).
ProgramResult runKarvelo(const std::vector<std::string>& arguments, const std::string& folder,
                         const std::string& input = {});

// True once the process is gone or has only its exit status left; false when
// it still runs after `milliseconds`.
bool processEnded(pid_t pid, int milliseconds = 5000);

}  // namespace karvelo::testing
