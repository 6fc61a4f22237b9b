// The command-line forms' lines for a failure, written as Linux tools write
// theirs: "karvelo: NAME: MESSAGE", the name quoted as GNU tools quote file
// names, so that no byte of it can act on the terminal, and the message in
// the system's own words where the system gave the failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/quoted_name.h"
#include "runtime/run_error.h"

namespace karvelo {

// "karvelo: TEXT" and LF.
std::string programLine(std::string_view text);

// The name of standard output in a failure line.
inline constexpr std::string_view kStandardOutput = "standard output";

// "karvelo: STREAM: MESSAGE" and LF for a standard stream (kStandardOutput),
// which is no file name and is not quoted.
std::string streamFailureLine(std::string_view stream, std::string_view message);

// What a run says, once, when it waits for another run that holds its file.
inline constexpr std::string_view kWaitingForAnotherRun =
    "waiting for another run to finish with it";

// "karvelo: NAME: MESSAGE" and LF, NAME as quotedName() gives it.
std::string failureLine(std::string_view name, std::string_view message);
// The same, the message being the error code's text.
std::string failureLine(std::string_view name, std::uint16_t errorCode);

// The message of a failure: the host's own words for `hostError` when there
// is one ("No such file or directory"), else `reason` when it says
// something, else the error code's text.
std::string failureMessage(std::uint16_t errorCode, int hostError, std::string_view reason);

// "karvelo: NAME: MESSAGE" and LF for a raised error, its message as
// failureMessage() gives it.
std::string failureLine(std::string_view name, const RunError& error);

}  // namespace karvelo
