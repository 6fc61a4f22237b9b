/*
 * Builds failure lines in layers: the overloads settle the message and how the name is written,
 * and programLine() adds the prefix and line end, so all of them share one frame.
 */
#include "forms/failure_line.h"

#include <cstring>

#include "runtime/run_error.h"

namespace karvelo {

std::string programLine(std::string_view text) {
    std::string line = "karvelo: ";
    line.append(text);
    line += '\n';
    return line;
}

std::string streamFailureLine(std::string_view stream, std::string_view message) {
    return programLine(std::string(stream) + ": " + std::string(message));
}

std::string failureLine(std::string_view name, std::string_view message) {
    return programLine(quotedName(name) + ": " + std::string(message));
}

std::string failureLine(std::string_view name, std::uint16_t errorCode) {
    return failureLine(name, errorText(errorCode));
}

// A non-zero hostError wins even when reason has text. A later strerror() call may reuse its
// buffer, so the words are copied into the returned string at once.
std::string failureMessage(std::uint16_t errorCode, int hostError, std::string_view reason) {
    if (hostError != 0) return std::strerror(hostError);
    if (!reason.empty()) return std::string(reason);
    return std::string(errorText(errorCode));
}

std::string failureLine(std::string_view name, const RunError& error) {
    return failureLine(name, failureMessage(error.code, error.hostError, error.reason));
}

}  // namespace karvelo
