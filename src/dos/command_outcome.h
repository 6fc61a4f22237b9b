// What a command tells the program of how it went, and how the program
// takes the end of a command: a command is part of the run, and one that did
// not do its work fails the run.
//
// The interpreter's side (karvelo-command):
// - Its exit status is 0 when the command did its work, and otherwise the
//   run-time error code that says why (one of those isCommandFailureCode()
//   accepts: 53 a file that is missing, 76 its folder, 75 a file that cannot
//   be used so, 57 a device I/O error, 61 a full disk, 64 a refused name, 55
//   a file copied onto itself, 5 a command text it does not understand, ...).
// - When its environment holds KARVELO_COMMAND_FILES (descriptor numbers
//   separated by commas), the command's file names stand for those open
//   descriptors, in the order the names come in the command: it works on
//   them and opens none of those names itself.
// - When its environment holds KARVELO_COMMAND_REPORT (a descriptor number),
//   it writes one line there on a failure: the code, the host's error number
//   behind it (0 when none) and the position of the file name at fault in the
//   command (0 for the first, -1 for none), separated by blanks.
//
// The program's side: a command that ends with status 0 did its work. One
// that was interrupted (it ended by SIGINT, or the program got a SIGINT
// while it ran) ends the run as the break end. Any other end is a failure:
// the report's code where there is one; else the exit status, when it is a
// code the interpreter ends with; a command ended by SIGXFSZ is a full disk
// (61), as a write past the file size limit is; anything else (an
// interpreter of another kind that reports a failure, a command killed by a
// signal) is 5, the code of a command that could not be carried out. (The
// conversion also checks the board a copy that ended as done leaves, and
// fails the run with 5 when it lacks the template.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo {

inline constexpr std::string_view kCommandFilesVariable = "KARVELO_COMMAND_FILES";
inline constexpr std::string_view kCommandReportVariable = "KARVELO_COMMAND_REPORT";

// A command's failure as the interpreter reports it.
struct CommandReport {
    std::uint16_t code = 0;  // 0 when the command did its work
    int hostError = 0;
    int nameIndex = -1;  // the file name at fault, by its position in the command
    bool failed() const { return code != 0; }
};

// The codes an interpreter's exit status may carry.
bool isCommandFailureCode(int status);

// The report line, and what a report line says (nothing when it is none).
std::string formatCommandReport(const CommandReport& report);
std::optional<CommandReport> parseCommandReport(std::string_view text);

// The value of KARVELO_COMMAND_FILES for `count` descriptors from `first`
// on, and the descriptors such a value lists (none when it is malformed).
std::string formatCommandFiles(int first, int count);
std::vector<int> parseCommandFiles(std::string_view value);

enum class CommandEnd : std::uint8_t { Done, Failed, Interrupted };

struct CommandOutcome {
    CommandEnd end = CommandEnd::Done;
    CommandReport failure;  // when Failed
    bool reported = false;  // the failure came from the interpreter's report
    int exitStatus = -1;    // when the command exited
    int signal = 0;         // when a signal ended it
};

// How a command whose wait status is `waitStatus`, and which wrote `report`
// on its report channel, ended; `interrupted` when the program got a SIGINT
// while it ran.
CommandOutcome commandOutcome(int waitStatus, std::string_view report, bool interrupted);

}  // namespace karvelo
